/*
 * Changes a sprite's picture at the moment the action starts; until then only the path is stored,
 * so creating or copying the action loads no image.
 */
#include "widgets/action_change_texture.h"

#include "engine/nodes/sprite.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

ActionChangeTexture* ActionChangeTexture::actionWithFile(const std::string& path) {
    auto* a = new ActionChangeTexture();
    a->initWithFile(path);
    a->autorelease();
    return a;
}

bool ActionChangeTexture::initWithFile(const std::string& path) {
    m_path = path;
    return true;
}

void ActionChangeTexture::startWithTarget(ve::Node* target) {
    ve::ActionInstant::startWithTarget(target);
    ve::Texture2D* texture = ve::TextureCache::getInstance()->addImage(m_path);
    if (!texture) return;
    auto* sprite = dynamic_cast<ve::Sprite*>(target);
    if (!sprite) return;
    const ve::Size size = texture->getContentSize();
    sprite->setTexture(texture);
    // The sprite's earlier rectangle belonged to the old picture, so it is reset to the full size
    // of the new one.
    sprite->setTextureRect(ve::Rect(0, 0, size.width, size.height));
}

ActionChangeTexture* ActionChangeTexture::copy() const {
    ActionChangeTexture* a = actionWithFile(m_path);
    a->setTag(getTag());
    a->setDuration(getDuration());
    return a;
}
