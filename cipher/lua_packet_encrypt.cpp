#include "cipher/lua_packet_encrypt.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>

#include "cipher/packet_encrypter.h"

namespace {

// A Lua number to the 32-bit key state, wrapping like a signed 32-bit conversion. A plain
// cast of a double outside the int range is undefined, and script literals such as
// 0xDEADBEEF are larger than INT32_MAX.
uint32_t keyFromNumber(lua_Number n) {
    if (!std::isfinite(n)) return 0;
    double wrapped = std::fmod(std::trunc(n), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

}  // namespace

int PacketEncryptLua(lua_State* L) {
    if (!lua_isnumber(L, 1) || !lua_isstring(L, 2)) return 0;
    uint32_t key = keyFromNumber(lua_tonumber(L, 1));
    size_t len = 0;
    const char* text = lua_tolstring(L, 2, &len);
    // Scratch space owned by Lua: nothing leaks if pushing the result raises a memory error.
    auto* out = static_cast<uint8_t*>(lua_newuserdata(L, len));
    PacketEncrypter::encrypt(out, reinterpret_cast<const uint8_t*>(text), len, &key);
    const int64_t asSigned = key >= 0x80000000u ? static_cast<int64_t>(key) - 0x100000000LL : key;
    lua_pushnumber(L, static_cast<lua_Number>(asSigned));
    lua_pushlstring(L, reinterpret_cast<const char*>(out), len);
    return 2;
}
