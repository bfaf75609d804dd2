#include "bridge/lua_fiverocks.h"

#include <cmath>
#include <cstdint>

#include "platform/fiverocks/fiverocks_bridge.h"

using fiverocks::FiveRocksBridge;

namespace {

// Lua numbers to the library's 32-bit values: truncated toward zero, saturated out of range
// (as ARM's conversion does), NaN as 0. A plain cast would be undefined for those.
int64_t TruncateToInt32(lua_Number n) {
    if (std::isnan(n)) return 0;
    if (n >= 2147483647.0) return INT32_MAX;
    if (n <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(n);
}

int getVersion(lua_State* L) {
    lua_pushstring(L, FiveRocksBridge::getVersion());
    return 1;
}
int setDebugEnabled(lua_State* L) {
    FiveRocksBridge::setDebugEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}
int setSecureTransportEnabled(lua_State* L) {
    FiveRocksBridge::setSecureTransportEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}
int setAppDataVersion(lua_State* L) {
    FiveRocksBridge::setAppDataVersion(luaL_checkstring(L, 1));
    return 0;
}
int setUserId(lua_State* L) {
    FiveRocksBridge::setUserId(luaL_checkstring(L, 1));
    return 0;
}
int setUserLevel(lua_State* L) {
    FiveRocksBridge::setUserLevel(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}
int setUserFriendCount(lua_State* L) {
    FiveRocksBridge::setUserFriendCount(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}
int setUserCohortVariable(lua_State* L) {
    FiveRocksBridge::setUserCohortVariable(static_cast<int>(luaL_checkinteger(L, 1)), luaL_checkstring(L, 2));
    return 0;
}
int startSession(lua_State* L) {
    FiveRocksBridge::startSession(luaL_checkstring(L, 1), luaL_checkstring(L, 2));
    return 0;
}
int endSession(lua_State*) {
    FiveRocksBridge::endSession();
    return 0;
}

int trackEvent(lua_State* L) {
    const char* t1 = luaL_optstring(L, 1, nullptr);
    const char* t2 = luaL_checkstring(L, 2);
    const char* t3 = luaL_optstring(L, 3, nullptr);
    const char* t4 = luaL_optstring(L, 4, nullptr);
    if (lua_isnoneornil(L, 5)) {
        FiveRocksBridge::trackEvent(t1, t2, t3, t4);
    } else if (lua_isnumber(L, 5)) {  // numbers and numeric strings
        // Lua's integer conversion (32 bits on the device), sign-extended.
        FiveRocksBridge::trackEvent(t1, t2, t3, t4, TruncateToInt32(lua_tonumber(L, 5)));
    } else if (lua_istable(L, 5)) {
        const char* names[3] = {nullptr, nullptr, nullptr};
        int64_t values[3] = {0, 0, 0};
        int count = 0;
        lua_pushnil(L);
        while (lua_next(L, 5) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING) luaL_argerror(L, 5, "should have only string keys");
            if (lua_type(L, -1) != LUA_TNUMBER) luaL_argerror(L, 5, "should have only number values");
            names[count] = lua_tostring(L, -2);  // the key stays in the table: the text lives on
            values[count] = TruncateToInt32(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (++count == 3) {
                lua_pop(L, 1);
                break;
            }
        }
        FiveRocksBridge::trackEvent(t1, t2, t3, t4, names[0], values[0], names[1], values[1], names[2], values[2]);
    }
    return 0;
}

int trackPurchase(lua_State* L) {
    FiveRocksBridge::trackPurchase(luaL_checkstring(L, 1), luaL_checkstring(L, 2), luaL_checknumber(L, 3),
                                   luaL_optstring(L, 4, nullptr));
    return 0;
}
int trackException(lua_State* L) {
    FiveRocksBridge::trackException(luaL_checkstring(L, 1));
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"getVersion", getVersion},
    {"setDebugEnabled", setDebugEnabled},
    {"setSecureTransportEnabled", setSecureTransportEnabled},
    {"setAppDataVersion", setAppDataVersion},
    {"setUserId", setUserId},
    {"setUserLevel", setUserLevel},
    {"setUserFriendCount", setUserFriendCount},
    {"setUserCohortVariable", setUserCohortVariable},
    {"startSession", startSession},
    {"endSession", endSession},
    {"trackEvent", trackEvent},
    {"trackPurchase", trackPurchase},
    {"trackException", trackException},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_fiverocks(lua_State* L) {
    luaL_register(L, "fiverocks", kFunctions);
    return 1;
}
