// The bridge's identity store, as the native side and as the scripts see it.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <lua.hpp>

#include <string>

#include "bridge/vorn_friends.h"
#include "bridge/vorn_friends_lua.h"
#include "tests/support/script_runner.h"

namespace {

double Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// The store is set once per process, so one test walks through its whole life.
TEST(IdentityStore, IsSetOnceWithTextsCutToTheirFields) {
    EXPECT_FALSE(VornFriendsInit(0, "GOOG", "68932")) << "game id 0 is no id";
    EXPECT_STREQ(VornGetMarketName(), "");

    EXPECT_TRUE(VornFriendsInit(1, "MARKET-OF-20-CHARS!!", "1234567890123456789"));
    EXPECT_STREQ(VornGetMarketName(), "MARKET-OF-20-CH");
    EXPECT_STREQ(VornGetAppRevision(), "123456789012345");

    EXPECT_FALSE(VornFriendsInit(1, "GOOG", "68932")) << "a second set-up is refused";
    EXPECT_FALSE(VornFriendsInit(2, "GOOG", "68932"));
    EXPECT_STREQ(VornGetMarketName(), "MARKET-OF-20-CH");

    EXPECT_STREQ(VornGetPlatformId(), "");
    VornSetPlatformId("player-1");
    VornSetPlatformId(nullptr);
    EXPECT_STREQ(VornGetPlatformId(), "player-1");
    VornSetPlatformId(std::string(40, 'p').c_str());
    EXPECT_EQ(std::string(VornGetPlatformId()), std::string(31, 'p'));

    // The scripts read the same store and set the platform id with Lua's conversions.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, nullptr);
    EXPECT_EQ(vorn::test::evalLua(L, "VornFriends.GetMarketName()"), "MARKET-OF-20-CH");
    EXPECT_EQ(vorn::test::evalLua(L, "VornFriends.GetAppRevision()"), "123456789012345");
    EXPECT_EQ(vorn::test::evalLua(L, "select('#', VornFriends.SetPlatformId('from-script'))"), "0");
    EXPECT_STREQ(VornGetPlatformId(), "from-script");
    vorn::test::evalLua(L, "VornFriends.SetPlatformId({})");
    EXPECT_STREQ(VornGetPlatformId(), "from-script") << "a table is a null text, which changes nothing";
    vorn::test::evalLua(L, "VornFriends.SetPlatformId(42)");
    EXPECT_STREQ(VornGetPlatformId(), "42") << "a number is its text";
    lua_close(L);
}

TEST(TimeOfDay, IsTheWallClockWithMicroseconds) {
    double before = Now();
    double t = VornGetTimeOfDay();
    double after = Now();
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

}  // namespace
