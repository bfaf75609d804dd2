// Lua face of Glow and Mask.
#include "engine/script/binding.h"
#include "vfx/glow.h"
#include "vfx/mask.h"
#include "vfx/vfx_bindings.h"

namespace {

using namespace ve::lua;

// glowWithSize(node, size [, fullOpacity = false]): nil when the node has nothing to glow.
int glowWithSize(lua_State* L) {
    ve::Node* node = checkObject<ve::Node>(L, 1);
    const float size = static_cast<float>(checkNumber(L, 2));
    const bool full = optional(L, 3, false);
    pushObject(L, Glow::glowWithSize(node, size, full));
    return 1;
}

// glow:initWithSize(node, size [, fullOpacity = false]) -> boolean: renders the glow again.
int initWithSize(lua_State* L) {
    Glow* glow = checkObject<Glow>(L, 1);
    ve::Node* node = checkObject<ve::Node>(L, 2);
    const float size = static_cast<float>(checkNumber(L, 3));
    const bool full = optional(L, 4, false);
    lua_pushboolean(L, glow->initWithSize(node, size, full));
    return 1;
}

// maskedSprite(node, mask [, premultiplied = false]): nil for an empty node.
int maskedSprite(lua_State* L) {
    ve::Node* node = checkObject<ve::Node>(L, 1);
    ve::Sprite* mask = checkObject<ve::Sprite>(L, 2);
    const bool premultiplied = optional(L, 3, false);
    pushObject(L, Mask::maskedSprite(node, mask, premultiplied));
    return 1;
}

}  // namespace

void openGlowBindings(lua_State* L) {
    Class<Glow, ve::Sprite>(L, "Glow")
        .staticFunction("glowWithSize", glowWithSize)
        .method("initWithSize", initWithSize);
    Class<Mask>(L, "Mask").staticFunction("maskedSprite", maskedSprite);
}
