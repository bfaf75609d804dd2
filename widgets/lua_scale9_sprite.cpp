// Lua face of Scale9Sprite.
#include "engine/script/binding.h"
#include "widgets/scale9_sprite.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// spriteWithFile(file, x, y, w, h [, stretch = true]): nil when the file does not load.
int spriteWithFile(lua_State* L) {
    // The file and the four numbers are required.
    const char* file = check<const char*>(L, 1);
    // Lua numbers are doubles by default, so the coordinates and sizes are narrowed to the float
    // that Scale9Sprite takes.
    const float x = static_cast<float>(checkNumber(L, 2)), y = static_cast<float>(checkNumber(L, 3));
    const float w = static_cast<float>(checkNumber(L, 4)), h = static_cast<float>(checkNumber(L, 5));
    // Leaving out the sixth argument means true; a script has to pass false to turn stretching
    // off.
    const bool stretch = optional(L, 6, true);
    pushObject(L, Scale9Sprite::spriteWithFile(file, x, y, w, h, stretch));
    return 1;
}

}  // namespace

// Opacity and blend function are bound on the class itself, next to the two protocol parts that
// are exposed under their own names.
void openScale9SpriteBindings(lua_State* L) {
    Class<Scale9Sprite, TouchNode>(L, "Scale9Sprite")
        .staticFunction("spriteWithFile", spriteWithFile)
        .method<&Scale9Sprite::getOpacity>("getOpacity")
        .method<&Scale9Sprite::setOpacity>("setOpacity")
        .method<&Scale9Sprite::getBlendFunc>("getBlendFunc")
        .method<&Scale9Sprite::setBlendFunc>("setBlendFunc")
        .part<ve::BlendProtocol>("__BlendProtocol__")
        .part<ve::RGBAProtocol>("__RGBAProtocol__");
}
