// Lua face of the character system and the character node.
//
// Data buffers (layer lists, ad hoc layer lists) are Lua strings; a length, when given, is
// clamped to the string's, so no call reads past the bytes the script handed over.
#include "character/lua_character.h"

#include <string>

#include "character/character_atlas.h"
#include "character/character_node.h"
#include "character/character_part.h"
#include "character/character_system.h"
#include "character/motion.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "engine/textures/texture2d.h"

namespace ve::lua {

// {cx=, cy=, x=, y=, w=, h=}; a missing field reads as 0, like the fields of points.
template <>
struct Value<VornImageInfo> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static VornImageInfo get(lua_State* L, int idx) {
        VornImageInfo info;
        info.cx = static_cast<float>(rawNumberField(L, idx, "cx"));
        info.cy = static_cast<float>(rawNumberField(L, idx, "cy"));
        info.x = static_cast<float>(rawNumberField(L, idx, "x"));
        info.y = static_cast<float>(rawNumberField(L, idx, "y"));
        info.w = static_cast<float>(rawNumberField(L, idx, "w"));
        info.h = static_cast<float>(rawNumberField(L, idx, "h"));
        return info;
    }
    static const char* expected() { return "VornImageInfo table"; }
};

}  // namespace ve::lua

namespace {

using ve::lua::checkObject;

// The bytes of a string argument.
const char* checkData(lua_State* L, int idx, size_t* size) {
    if (!lua_isstring(L, idx)) ve::lua::argError(L, idx, "string");
    return lua_tolstring(L, idx, size);
}

// An optional length: absent or nil means the whole string; a negative one (or NaN) none of
// it; one beyond the string stops at its end.
size_t clampedLength(lua_State* L, int idx, size_t available) {
    if (lua_isnoneornil(L, idx)) return available;
    const lua_Number n = ve::lua::checkNumber(L, idx);
    if (!(n > 0)) return 0;
    if (n >= static_cast<lua_Number>(available)) return available;
    return static_cast<size_t>(n);
}

// loadLayerListBuffer(data [, length]) -> boolean
int loadLayerListBuffer(lua_State* L) {
    VornCharacterSystem* system = checkObject<VornCharacterSystem>(L, 1);
    size_t size = 0;
    const char* data = checkData(L, 2, &size);
    const size_t length = clampedLength(L, 3, size);
    lua_pushboolean(L, system->loadLayerListBuffer(data, length));
    return 1;
}

// loadLayerListCompressedBuffer(data [, length]) -> boolean: a zlib or gzip stream.
int loadLayerListCompressedBuffer(lua_State* L) {
    VornCharacterSystem* system = checkObject<VornCharacterSystem>(L, 1);
    size_t size = 0;
    const char* data = checkData(L, 2, &size);
    const size_t length = clampedLength(L, 3, size);
    lua_pushboolean(L, system->loadLayerListCompressedBuffer(reinterpret_cast<const unsigned char*>(data), length));
    return 1;
}

constexpr const char* kDefaultAdhocChunkName = "adhoc";

// loadAdhocLayerList(path) or loadAdhocLayerList(data, length [, chunkName]) -> boolean.
// One argument (the others nil) is the path form; a length or a chunk name makes it the
// buffer form, where a nil length means the whole string.
int loadAdhocLayerList(lua_State* L) {
    VornCharacterSystem* system = checkObject<VornCharacterSystem>(L, 1);
    if (lua_isnoneornil(L, 3) && lua_isnoneornil(L, 4)) {
        const char* path = ve::lua::check<const char*>(L, 2);
        lua_pushboolean(L, system->loadAdhocLayerList(std::string(path)));
        return 1;
    }
    size_t size = 0;
    const char* data = checkData(L, 2, &size);
    const size_t length = clampedLength(L, 3, size);
    const char* chunkName = lua_isnoneornil(L, 4) ? kDefaultAdhocChunkName : ve::lua::check<const char*>(L, 4);
    lua_pushboolean(L, system->loadAdhocLayerList(data, length, chunkName));
    return 1;
}

// GetIndexBuffer() -> light userdata: the shared index table, opaque to scripts.
int getIndexBuffer(lua_State* L) {
    const VornCharacterSystem* system = checkObject<VornCharacterSystem>(L, 1);
    lua_pushlightuserdata(L, const_cast<void*>(system->GetIndexBuffer()));
    return 1;
}

void openCharacterBindings(lua_State* L) {
    using ve::lua::Class;
    Class<VornCharacterPart>(L, "VornCharacterPart");
    Class<MotionInfo>(L, "MotionInfo");

    Class<VornCharacterSystem>(L, "VornCharacterSystem")
        .staticFunction<&VornCharacterSystem::sharedSystem>("sharedSystem")
        .method<&VornCharacterSystem::loadLayerList>("loadLayerList")
        .method("loadLayerListBuffer", loadLayerListBuffer)
        .method("loadLayerListCompressedBuffer", loadLayerListCompressedBuffer)
        .method("loadAdhocLayerList", loadAdhocLayerList)
        .method<&VornCharacterSystem::getVornCharacterPart>("getVornCharacterPart")
        .method<&VornCharacterSystem::getDanceInfo>("getDanceInfo")
        .method<&VornCharacterSystem::getLayerIdFromName>("getLayerIdFromName")
        .method<&VornCharacterSystem::getLayerName>("getLayerName")
        .method("GetIndexBuffer", getIndexBuffer)
        .method<&VornCharacterSystem::removeUnusedParts>("removeUnusedParts");

    Class<VornCharacter, ve::Node>(L, "VornCharacter")
        .staticFunction<&VornCharacter::character>("character")
        .method<&VornCharacter::setMotion>("setMotion")
        .method<&VornCharacter::getMotionPlayedCount>("getMotionPlayedCount")
        .method<&VornCharacter::resetMotion>("resetMotion")
        .method<&VornCharacter::setParts>("setParts")
        .method<&VornCharacter::createAtlas>("createAtlas")
        .method<&VornCharacter::setAnimSpeed>("setAnimSpeed")
        .method<&VornCharacter::setFlip>("setFlip")
        .method<&VornCharacter::setImage>("setImage")
        .method<&VornCharacter::setQuad>("setQuad")
        .method<&VornCharacter::clearImagesAndQuads>("clearImagesAndQuads")
        .method<&VornCharacter::hitTest>("hitTest")
        .method<&VornCharacter::setColor>("setColor");
}

}  // namespace

void RegisterCharacterBindings() { ve::ScriptEngine::addBindings(&openCharacterBindings); }
