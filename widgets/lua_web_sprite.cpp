// Lua face of LazySprite and WebSprite.
#include "engine/script/binding.h"
#include "widgets/lazy_sprite.h"
#include "widgets/web_sprite.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// lazySpriteWithFile(path): nil for an empty path.
LazySprite* lazySpriteWithFile(const std::string& path) { return LazySprite::lazySpriteWithFile(path); }

// webSpriteWithURL(url, dir, maxAge): nil for a URL that is not http or https or a directory
// outside the writable directory.
WebSprite* webSpriteWithURL(const std::string& url, const std::string& dir, double maxAge) {
    return WebSprite::webSpriteWithURL(url, dir, maxAge);
}

}  // namespace

void openWebSpriteBindings(lua_State* L) {
    Class<LazySprite, ve::Sprite>(L, "LazySprite")
        .staticFunction<&lazySpriteWithFile>("lazySpriteWithFile")
        .method<&LazySprite::getPath>("getPath")
        .method<&LazySprite::getState>("getState");
    Class<WebSprite, LazySprite>(L, "WebSprite")
        .staticFunction<&webSpriteWithURL>("webSpriteWithURL")
        .method<&WebSprite::getURL>("getURL")
        .method<&WebSprite::IsDownloading>("IsDownloading");
}
