// Lua face of RenderTexture.
#include "engine/nodes/render_texture.h"
#include "engine/nodes/sprite.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

namespace {

// create(width, height [, format]): nil when the framebuffer cannot be made (an A8 picture
// cannot be drawn into). Formats are the kPixelFormat* constants of Texture2D.
int createRenderTexture(lua_State* L) {
    int width = static_cast<int>(checkNumber(L, 1));
    int height = static_cast<int>(checkNumber(L, 2));
    PixelFormat format = PixelFormat::kRGBA8888;
    if (!lua_isnoneornil(L, 3)) {
        lua_Number n = checkNumber(L, 3);
        if (n < static_cast<int>(PixelFormat::kRGBA8888) || n > static_cast<int>(PixelFormat::kA8))
            argError(L, 3, "pixel format");
        format = static_cast<PixelFormat>(static_cast<int>(n));
    }
    pushObject(L, RenderTexture::create(width, height, format));
    return 1;
}

}  // namespace

void openRenderTextureBindings(lua_State* L) {
    Class<RenderTexture, Node>(L, "RenderTexture")
        .staticFunction("create", createRenderTexture)
        .method<&RenderTexture::begin>("begin")
        .method<&RenderTexture::beginWithClear>("beginWithClear")
        // "end" is a Lua keyword: rt["end"](rt), or rt:endDrawing().
        .method<&RenderTexture::end>("end")
        .method<&RenderTexture::end>("endDrawing")
        .method<&RenderTexture::clear>("clear")
        .method<&RenderTexture::getSprite>("getSprite")
        .method<&RenderTexture::getTexture>("getTexture");
}

}  // namespace ve::lua
