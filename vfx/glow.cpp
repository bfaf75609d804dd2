/*
 * Works in two off-screen passes. The first draws the node into a texture holding its white shape,
 * and the second draws copies of that texture through one sprite batch into the larger halo. The
 * sprite then initialises itself from the halo's texture and places itself from the offset that
 * drawNodeInPlace returned. Each pass depends on the one before, so a step that fails ends the
 * method with false before the sprite's own state is touched.
 */
#include "vfx/glow.h"

#include <GLES/gl.h>

#include <cmath>

#include "engine/nodes/sprite_batch_node.h"
#include "engine/textures/texture2d.h"
#include "vfx/bounding_box.h"

Glow* Glow::glowWithSize(ve::Node* node, float size, bool fullOpacity) {
    auto* glow = new Glow();
    return ve::autoreleasedIfInit(glow, glow->initWithSize(node, size, fullOpacity));
}

bool Glow::initWithSize(ve::Node* node, float size, bool fullOpacity) {
    // Infinite, NaN and negative sizes stop here, before size takes part in a conversion to int.
    // Zero passes, and then all the copies land on one spot.
    if (!node || !std::isfinite(size) || size < 0) return false;
    const ve::Rect box = makeBoundingBox(node);
    if (box.size.width == 0 || box.size.height == 0) return false;

    // The silhouette: the node in white, with its own alpha.
    ve::RenderTexture* shape =
        ve::RenderTexture::create(static_cast<int>(box.size.width), static_cast<int>(box.size.height));
    if (!shape) return false;
    shape->beginWithClear(1, 1, 1, 0);
    const GLfloat white[4] = {1, 1, 1, 1};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
    // The combiner takes the colour from the white constant and the alpha from texture alpha times
    // vertex alpha: 0.5 and 0.5 give white at 0.25.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
    const ve::Vec2 offset = drawNodeInPlace(node, box);
    // The texture environment is GL state that outlives this method, so normal modulation comes
    // back before anything else is drawn; otherwise later sprites would turn white too.
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    shape->end();

    // Three rings of copies: 18 faint ones far out, 12, then 6 full ones close in.
    ve::Texture2D* shapeTexture = shape->getTexture();
    const ve::Size w = shapeTexture->getContentSize();
    ve::SpriteBatchNode* batch = ve::SpriteBatchNode::createWithTexture(shapeTexture, 36);
    if (!batch) return false;
    for (int n = 3; n >= 1; --n) {
        const int step = 60 / n;
        // The integer divisions give opacities of 28, 63 and 255 for n = 3, 2 and 1.
        const auto ringOpacity = static_cast<uint8_t>(255 / (n * n));
        for (int a = 0; a < 360; a += step) {
            ve::Sprite* copy = ve::Sprite::createWithTexture(shapeTexture, ve::Rect(0, 0, w.width, w.height));
            copy->setAnchorPoint(ve::Vec2(0, 0));
            copy->setFlipY(true);
            const float radians = static_cast<float>(a) * 0.017453292f;
            // For size 9 the rings have radii 9, 6 and 3. They are centred on (size, size), so
            // copies start between 0 and 2 * size and fit the halo's extra width and height.
            const double reach = static_cast<double>(size) / 3 * n;
            copy->setPosition(ve::Vec2(static_cast<float>(size + std::sin(static_cast<double>(radians)) * reach),
                                       static_cast<float>(size + std::cos(static_cast<double>(radians)) * reach)));
            if (!fullOpacity) copy->setOpacity(ringOpacity);
            batch->addChild(copy);
        }
    }
    batch->setBlendFunc(ve::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});

    ve::RenderTexture* halo =
        ve::RenderTexture::create(static_cast<int>(w.width + 2 * size), static_cast<int>(w.height + 2 * size));
    if (!halo) return false;
    halo->beginWithClear(1, 1, 1, 0);
    batch->visit();
    halo->end();
    halo->keepContentsForReload();

    if (!initWithTexture(halo->getTexture())) return false;
    // Held so that the render texture lives as long as the glow.
    m_renderTexture = halo;
    setFlipY(true);
    setBlendFunc(ve::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    // The picture is white with straight alpha: fading the glow keeps it white.
    setOpacityModifyRGB(false);
    // With the anchor at the corner, the position names the picture's corner: offset (-5, 0) and
    // size 10 give (-15, -10).
    setAnchorPoint(ve::Vec2(0, 0));
    setPosition(ve::Vec2(offset.x - size, offset.y - size));
    return true;
}
