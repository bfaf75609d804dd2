/*
 * Draws the node and then the mask into one off-screen texture and returns a sprite of it, where
 * the premultiplied choice governs both the drawing and the sprite's blending, so the two must
 * stay in step.
 */
#include "vfx/mask.h"

#include <GLES/gl.h>

#include "engine/nodes/render_texture.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/texture2d.h"
#include "vfx/bounding_box.h"

ve::Sprite* Mask::maskedSprite(ve::Node* node, ve::Sprite* mask, bool premultiplied) {
    if (!node || !mask) return nullptr;
    const ve::Rect box = makeBoundingBox(node);
    if (box.size.width == 0 || box.size.height == 0) return nullptr;
    // The mask's own colours drop out and what is already drawn is scaled by its alpha: node alpha
    // 0.8 under mask alpha 0.5 leaves 0.4.
    mask->setBlendFunc(ve::BlendFunc{GL_ZERO, GL_SRC_ALPHA});

    ve::RenderTexture* target =
        ve::RenderTexture::create(static_cast<int>(box.size.width), static_cast<int>(box.size.height));
    if (!target) return nullptr;
    target->beginWithClear(0, 0, 0, 0);
    drawNodeInPlace(node, box);
    // The mask then scales only the stored alpha. Colour writes are GL state and must be on again
    // before anything else draws.
    if (!premultiplied) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    mask->visit();
    if (!premultiplied) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    target->end();
    target->keepContentsForReload();

    ve::Sprite* sprite = ve::Sprite::createWithTexture(target->getTexture());
    if (!sprite) return nullptr;
    sprite->setFlipY(true);
    if (premultiplied) {
        // These colours already carry the mask's alpha, so GL_SRC_ALPHA would apply it a second
        // time.
        sprite->setBlendFunc(ve::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
        sprite->setOpacityModifyRGB(true);
    } else {
        sprite->setBlendFunc(ve::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
        sprite->setOpacityModifyRGB(false);
    }
    target->getTexture()->setAntiAliasTexParameters();
    return sprite;
}
