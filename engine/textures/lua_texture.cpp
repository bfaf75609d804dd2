// Lua face of Texture2D and TextureCache.
#include <memory>

#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/script_engine.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

namespace ve::lua {

namespace {

// Pairs a TextureCache member with getInstance, so the cache methods registered below through this
// alias act on the singleton.
template <auto M>
using OnCache = OnInstance<&TextureCache::getInstance, M>;

// addImageAsync(path [, function(texture)]): the function runs in a later frame with the
// texture, or with nil when the file does not load.
int addImageAsync(lua_State* L) {
    // The result is dropped because argument 1 is only checked: the load itself goes to the
    // singleton. It also fixes the numbering, with the path at 2 and the function at 3.
    checkObject<TextureCache>(L, 1);
    const char* path = check<const char*>(L, 2);
    // A missing third argument and an explicit nil both count as no function, and any other value
    // that is not a function is reported as an argument error.
    if (!lua_isnoneornil(L, 3) && !lua_isfunction(L, 3)) argError(L, 3, "function");
    // Shared: the cache's callbacks are copyable, a handler reference is not.
    auto handler = std::make_shared<ScriptHandler>(ScriptHandler::fromStack(L, 3));
    // The lambda holds the shared pointer by value, so the handler lives until the last copy of
    // the callback is gone, long after this call's Lua stack.
    TextureCache::getInstance()->addImageAsync(path, [handler](Texture2D* texture) {
        if (*handler) handler->call(0, texture);
    });
    // No Lua results: a script gets the texture only through its function.
    return 0;
}

}  // namespace

// The Texture2D methods are bound directly and run on the object the script holds. Neither create
// nor the init methods are bound, so with these bindings a script has to get its textures from
// elsewhere, such as addImage.
void openTextureBindings(lua_State* L) {
    Class<Texture2D>(L, "Texture2D")
        .method<&Texture2D::getContentSize>("getContentSize")
        .method<&Texture2D::getContentSizeInPixels>("getContentSizeInPixels")
        .method<&Texture2D::getPixelsWide>("getPixelsWide")
        .method<&Texture2D::getPixelsHigh>("getPixelsHigh")
        .method<&Texture2D::getMaxS>("getMaxS")
        .method<&Texture2D::getMaxT>("getMaxT")
        .method<&Texture2D::getPixelFormat>("getPixelFormat")
        .method<&Texture2D::hasPremultipliedAlpha>("hasPremultipliedAlpha")
        .method<&Texture2D::setTexParameters>("setTexParameters")
        .method<&Texture2D::setAntiAliasTexParameters>("setAntiAliasTexParameters")
        .method<&Texture2D::setAliasTexParameters>("setAliasTexParameters")
        .constant("kPixelFormatRGBA8888", static_cast<int>(PixelFormat::kRGBA8888))
        .constant("kPixelFormatRGBA4444", static_cast<int>(PixelFormat::kRGBA4444))
        .constant("kPixelFormatRGB888", static_cast<int>(PixelFormat::kRGB888))
        .constant("kPixelFormatA8", static_cast<int>(PixelFormat::kA8));

    // Both getInstance and sharedTextureCache lead to the same function. addImageAsync is
    // registered as a raw Lua function because it has to take an optional function from the stack
    // itself.
    Class<TextureCache>(L, "TextureCache")
        .staticFunction<&TextureCache::getInstance>("getInstance")
        .staticFunction<&TextureCache::getInstance>("sharedTextureCache")
        .method<&OnCache<&TextureCache::addImage>::method>("addImage")
        .method("addImageAsync", addImageAsync)
        .method<&OnCache<&TextureCache::textureForKey>::method>("textureForKey")
        .method<&OnCache<&TextureCache::removeTexture>::method>("removeTexture")
        .method<&OnCache<&TextureCache::removeTextureForKey>::method>("removeTextureForKey")
        .method<&OnCache<&TextureCache::removeUnusedTextures>::method>("removeUnusedTextures")
        .method<&OnCache<&TextureCache::removeAllTextures>::method>("removeAllTextures");
}

}  // namespace ve::lua
