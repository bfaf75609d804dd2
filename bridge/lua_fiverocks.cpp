#include "bridge/lua_fiverocks.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/script/functions.h"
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

using ve::lua::AnyValue;
using OptionalText = std::optional<const char*>;

// Any value, taken by its truth.
void setDebugEnabled(AnyValue enabled) { FiveRocksBridge::setDebugEnabled(enabled.get<bool>()); }
void setSecureTransportEnabled(AnyValue enabled) { FiveRocksBridge::setSecureTransportEnabled(enabled.get<bool>()); }

// The fifth argument picks the call: none, one value, or up to three named values from a table.
void trackEvent(OptionalText category, const char* name, OptionalText p1, OptionalText p2, AnyValue value) {
    const char* t1 = category.value_or(nullptr);
    const char* t3 = p1.value_or(nullptr);
    const char* t4 = p2.value_or(nullptr);
    lua_State* L = value.L;
    const int v = value.index;
    if (value.type() == LUA_TNONE || value.type() == LUA_TNIL) {
        FiveRocksBridge::trackEvent(t1, name, t3, t4);
    } else if (value.is<double>()) {  // numbers and numeric strings
        // Lua's integer conversion (32 bits on the device), sign-extended.
        FiveRocksBridge::trackEvent(t1, name, t3, t4, TruncateToInt32(value.get<double>()));
    } else if (value.type() == LUA_TTABLE) {
        const char* names[3] = {nullptr, nullptr, nullptr};
        int64_t values[3] = {0, 0, 0};
        int count = 0;
        lua_pushnil(L);
        while (lua_next(L, v) != 0) {
            if (lua_type(L, -2) != LUA_TSTRING) luaL_argerror(L, v, "should have only string keys");
            if (lua_type(L, -1) != LUA_TNUMBER) luaL_argerror(L, v, "should have only number values");
            names[count] = lua_tostring(L, -2);  // the key stays in the table: the text lives on
            values[count] = TruncateToInt32(lua_tonumber(L, -1));
            lua_pop(L, 1);
            if (++count == 3) {
                lua_pop(L, 1);
                break;
            }
        }
        FiveRocksBridge::trackEvent(t1, name, t3, t4, names[0], values[0], names[1], values[1], names[2], values[2]);
    }
}

void trackPurchase(const char* productId, const char* currency, double price, OptionalText campaign) {
    FiveRocksBridge::trackPurchase(productId, currency, price, campaign.value_or(nullptr));
}

}  // namespace

extern "C" int luaopen_fiverocks(lua_State* L) {
    ve::lua::Functions::module(L, "fiverocks", ve::lua::Arguments::kRaise)
        .function<&FiveRocksBridge::getVersion>("getVersion")
        .function<&setDebugEnabled>("setDebugEnabled")
        .function<&setSecureTransportEnabled>("setSecureTransportEnabled")
        .function<&FiveRocksBridge::setAppDataVersion>("setAppDataVersion")
        .function<&FiveRocksBridge::setUserId>("setUserId")
        .function<&FiveRocksBridge::setUserLevel>("setUserLevel")
        .function<&FiveRocksBridge::setUserFriendCount>("setUserFriendCount")
        .function<&FiveRocksBridge::setUserCohortVariable>("setUserCohortVariable")
        .function<&FiveRocksBridge::startSession>("startSession")
        .function<&FiveRocksBridge::endSession>("endSession")
        .function<&trackEvent>("trackEvent")
        .function<&trackPurchase>("trackPurchase")
        .function<&FiveRocksBridge::trackException>("trackException");
    return 1;  // the module's table
}
