#include "character/adhoc_layer_list.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "engine/base/log.h"

namespace {

constexpr size_t kReservedEntries = 128;

// First byte of a precompiled Lua chunk.
constexpr int kBinaryChunkMark = 0x1B;

// The first byte Lua's file loader would parse: it skips a first line that starts with '#'.
bool fileHoldsBinaryChunk(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;  // the loader reports the file itself
    int c = std::fgetc(f);
    if (c == '#') {
        while (c != EOF && c != '\n') c = std::fgetc(f);
        if (c == '\n') c = std::fgetc(f);
    }
    std::fclose(f);
    return c == kBinaryChunkMark;
}

void logBinaryRefused(const std::string& chunkName) {
    ve::log("[CharacterSystem] ad hoc layer list %s: precompiled chunks are not accepted", chunkName.c_str());
}

// Raises "<chunk>:<line>: layer: ..." so the message points at the caller's line.
[[noreturn]] void raiseFieldError(lua_State* L, const char* key, const char* expected) {
    const char* got = luaL_typename(L, -1);
    luaL_where(L, 1);
    lua_pushfstring(L, "layer: field '%s' must be %s (got %s)", key, expected, got);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

// Leaves the field's string on the stack, which keeps the returned text alive;
// numbers are turned into strings.
const char* checkStringField(lua_State* L, int table, const char* key, size_t* length) {
    lua_getfield(L, table, key);
    if (!lua_isstring(L, -1)) raiseFieldError(L, key, "a string");
    return lua_tolstring(L, -1, length);
}

// Numbers and numeric strings, truncated toward zero; values no int can hold are refused.
int checkIntegerElement(lua_State* L, int table, int index) {
    const char* key = index == 1 ? "offset[1]" : "offset[2]";
    lua_rawgeti(L, table, index);
    if (!lua_isnumber(L, -1)) raiseFieldError(L, key, "a number");
    double v = std::trunc(lua_tonumber(L, -1));
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
        raiseFieldError(L, key, "an integer in range");
    lua_pop(L, 1);
    return static_cast<int>(v);
}

}  // namespace

// Lua errors unwind with longjmp: every check runs before a C++ object is made.
int VornCharacterAdhocLayerList::layerFunction(lua_State* L) {
    auto* list = static_cast<VornCharacterAdhocLayerList*>(lua_touserdata(L, lua_upvalueindex(1)));
    int table = lua_gettop(L) > 0 ? lua_gettop(L) : 1;
    luaL_checktype(L, table, LUA_TTABLE);

    size_t nameLength = 0;
    const char* name = checkStringField(L, table, "name", &nameLength);
    size_t canvasLength = 0;
    const char* canvas = checkStringField(L, table, "canvas", &canvasLength);

    lua_getfield(L, table, "offset");
    if (!lua_istable(L, -1)) raiseFieldError(L, "offset", "a table");
    int offsetTable = lua_gettop(L);
    int x = checkIntegerElement(L, offsetTable, 1);
    int y = checkIntegerElement(L, offsetTable, 2);

    lua_getfield(L, table, "rotated");
    if (!lua_isboolean(L, -1)) raiseFieldError(L, "rotated", "a boolean");
    bool rotated = lua_toboolean(L, -1) != 0;

    bool stored = false;
    try {
        list->m_layers.push_back({std::string(name, nameLength), std::string(canvas, canvasLength),
                                  ve::Vec2(static_cast<float>(x), static_cast<float>(y)), rotated});
        stored = true;
    } catch (const std::bad_alloc&) {
    }
    if (!stored) return luaL_error(L, "layer: out of memory");
    return 0;
}

bool VornCharacterAdhocLayerList::load(const char* data, size_t length, const std::string& chunkName) {
    if (!data || length == 0) return false;
    return run(data, length, chunkName, nullptr);
}

bool VornCharacterAdhocLayerList::load(const std::string& path) { return run(nullptr, 0, path, &path); }

bool VornCharacterAdhocLayerList::run(const char* data, size_t length, const std::string& chunkName,
                                      const std::string* path) {
    m_layers.clear();
    m_layers.reserve(kReservedEntries);

    bool binary = path ? fileHoldsBinaryChunk(*path) : static_cast<unsigned char>(data[0]) == kBinaryChunkMark;
    if (binary) {
        logBinaryRefused(chunkName);
        return false;
    }

    lua_State* L = luaL_newstate();
    if (!L) {
        ve::log("[CharacterSystem] ad hoc layer list %s: out of memory", chunkName.c_str());
        return false;
    }
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &VornCharacterAdhocLayerList::layerFunction, 1);
    lua_setglobal(L, "layer");

    int rc = path ? luaL_loadfile(L, path->c_str()) : luaL_loadbuffer(L, data, length, chunkName.c_str());
    if (rc == 0) rc = lua_pcall(L, 0, LUA_MULTRET, 0);
    bool ok = rc == 0;
    if (!ok) {
        const char* message = lua_tostring(L, -1);
        ve::logText(message ? message : "(error object is not a string)");
        m_layers.clear();
    }
    lua_close(L);
    return ok;
}
