// Lua face of StretchedSprite.
#include "engine/script/binding.h"
#include "engine/textures/texture2d.h"
#include "widgets/stretched_sprite.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// spriteWithFile(file [, size]): nil when the file does not load.
int spriteWithFile(lua_State* L) {
    const char* file = check<const char*>(L, 1);
    // True for both a missing argument and an explicit nil, so spriteWithFile(f) and
    // spriteWithFile(f, nil) take the same path and pass no size.
    if (lua_isnoneornil(L, 2)) {
        pushObject(L, StretchedSprite::spriteWithFile(file));
        return 1;
    }
    const ve::Size size = check<ve::Size>(L, 2);  // before the file name becomes a std::string
    pushObject(L, StretchedSprite::spriteWithFile(file, size));
    return 1;
}

// setTexture(texture or nil)
int setTexture(lua_State* L) {
    StretchedSprite* sprite = checkObject<StretchedSprite>(L, 1);
    // Nil or nothing passes a null texture on; another value has to be a Texture2D.
    sprite->setTexture(lua_isnoneornil(L, 2) ? nullptr : checkObject<ve::Texture2D>(L, 2));
    return 0;
}

// Leaves exactly one new table on top of the stack, which getQuad relies on when it stores the
// result under a corner name.
void pushVertex(lua_State* L, const ve::TexturedVertex& v) {
    lua_createtable(L, 0, 9);
    // Colour channels go out as stored, without scaling to the range 0 to 1.
    const std::pair<const char*, lua_Number> fields[] = {
        {"x", v.x},       {"y", v.y},       {"z", v.z}, {"r", v.color.r}, {"g", v.color.g},
        {"b", v.color.b}, {"a", v.color.a}, {"u", v.u}, {"v", v.v},
    };
    for (const auto& [name, value] : fields) {
        lua_pushnumber(L, value);
        // The number just pushed is on top, so the table sits at -2. Setting the field pops the
        // number and leaves the table on top for the next turn.
        lua_setfield(L, -2, name);
    }
}

// getQuad() -> {tl=, bl=, tr=, br=}, each {x=, y=, z=, r=, g=, b=, a=, u=, v=}
int getQuad(lua_State* L) {
    // Lua receives copies of the numbers, so changing the returned table does not move the
    // sprite's corners.
    const ve::TexturedQuad& q = checkObject<StretchedSprite>(L, 1)->getQuad();
    lua_createtable(L, 0, 4);
    const std::pair<const char*, const ve::TexturedVertex*> corners[] = {
        {"tl", &q.tl}, {"bl", &q.bl}, {"tr", &q.tr}, {"br", &q.br}};
    for (const auto& [name, vertex] : corners) {
        pushVertex(L, *vertex);
        // Pops the vertex table into the outer one, so only the outer table remains as the single
        // result.
        lua_setfield(L, -2, name);
    }
    return 1;
}

}  // namespace

// getQuad and setTexture use wrappers, since one builds tables and the other accepts nil; the
// remaining methods bind directly.
void openStretchedSpriteBindings(lua_State* L) {
    Class<StretchedSprite, ve::Node>(L, "StretchedSprite")
        .staticFunction("spriteWithFile", spriteWithFile)
        .method("getQuad", getQuad)
        .method<&StretchedSprite::setBlendFunc>("setBlendFunc")
        .method<&StretchedSprite::getBlendFunc>("getBlendFunc")
        .method<&StretchedSprite::setFlipX>("setFlipX")
        .method<&StretchedSprite::isFlipX>("isFlipX")
        .method<&StretchedSprite::isFlipY>("isFlipY")
        .method<&StretchedSprite::updateColor>("updateColor")
        .method<&StretchedSprite::setOpacity>("setOpacity")
        .method<&StretchedSprite::getOpacity>("getOpacity")
        .method<&StretchedSprite::getColor>("getColor")
        .method<&StretchedSprite::setIsOpacityModifyRGB>("setIsOpacityModifyRGB")
        .method<&StretchedSprite::getIsOpacityModifyRGB>("getIsOpacityModifyRGB")
        .method("setTexture", setTexture)
        .method<&StretchedSprite::getTexture>("getTexture");
}
