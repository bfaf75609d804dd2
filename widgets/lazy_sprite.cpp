/*
 * Puts off decoding an image until the sprite is first visited while visible. m_state guards the
 * request: visit asks only in kReady, and LoadCallback ends in kLoaded.
 */
#include "widgets/lazy_sprite.h"

#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

LazySprite* LazySprite::lazySpriteWithFile(const std::string& path) {
    auto* sprite = new LazySprite();
    return ve::autoreleasedIfInit(sprite, sprite->initWithFile(path));
}

bool LazySprite::initWithFile(const std::string& path) {
    if (path.empty()) return false;
    m_path = path;
    return initWithTexture(ve::TextureCache::getInstance()->getEmptyTexture(), ve::Rect());
}

void LazySprite::visit() {
    if (isVisible() && m_state == kReady) {
        // Set before the request, so later frames do not ask again and a callback that ran at once
        // would keep its kLoaded.
        m_state = kLoading;
        // The sprite stays alive until the answer comes, whatever the scene does meanwhile.
        ve::RefPtr<LazySprite> self(this);
        ve::TextureCache::getInstance()->addImageAsync(m_path,
                                                       [self](ve::Texture2D* texture) { self->LoadCallback(texture); });
    }
    Sprite::visit();
}

void LazySprite::LoadCallback(ve::Texture2D* texture) {
    m_state = kLoaded;
    // A failed decode keeps the empty texture and is not retried, since the state has already left
    // kReady.
    if (!texture) return;
    setTexture(texture);
    const ve::Size size = texture->getContentSize();
    setTextureRect(ve::Rect(0, 0, size.width, size.height));
}
