/*
 * Runs small Lua chunks against the VornFriends and fiverocks tables and checks both directions:
 * what a script gets from native functions, and what a native callback does to the script and its
 * stack. The LuaState fixture gives a test its own interpreter, and the bridge is set up on it
 * before a chunk adds handlers to the VornFriends table. FiveRocks builds on that fixture and
 * compares the text of the calls the fiverocks bridge recorded. Script errors come back as text,
 * so a chunk that must succeed is compared with "".
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/lua_fiverocks.h"
#include "bridge/vorn_friends_lua.h"
#include "engine/script/script_engine.h"
#include "platform/fiverocks/fiverocks_bridge.h"
#include "tests/support/script_runner.h"

namespace {

// Edition flags come from the package name and system flags from the OS text. In these rows vorn
// is the remainder: it is set when kakao, line, cn360 and gsp are all clear, so it can stand
// beside china. The OS text counts by its beginning and its case: "iOSAndroid" is iOS alone, and
// "android" is neither system.
TEST(EditionFlags, FollowThePackageNameAndOs) {
    struct Case {
        const char* pkg;
        const char* os;
        bool kakao, line, cn360, gsp, vorn, china, android, iOS;
    };
    // The 360 row sets china as well as cn360, so the two do not exclude each other, while vorn
    // goes off.
    const Case cases[] = {
        {"com.vorn.game4kakao", "Android 4.4", true, false, false, false, false, false, true, false},
        {"com.vorn.game4china", "Android 4.4", false, false, false, false, true, true, true, false},
        {"com.vorn.gamegsp", "iOS 7", false, false, false, true, false, false, false, true},
        {"com.vorn.gameXKLNMARBLE", "", false, true, false, false, false, false, false, false},
        {"com.vorn.game4china360", "Android", false, false, true, false, false, true, true, false},
        {"sp", "android", false, false, false, false, true, false, false, false},  // shorter than the suffix
        {"", "iOSAndroid", false, false, false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        EditionFlags f = ComputeEditionFlags(c.pkg, c.os);
        SCOPED_TRACE(c.pkg);
        EXPECT_EQ(f.kakao, c.kakao);
        EXPECT_EQ(f.line, c.line);
        EXPECT_EQ(f.cn360, c.cn360);
        EXPECT_EQ(f.gsp, c.gsp);
        EXPECT_EQ(f.vorn, c.vorn);
        EXPECT_EQ(f.china, c.china);
        EXPECT_EQ(f.android, c.android);
        EXPECT_EQ(f.iOS, c.iOS);
    }
}

// A new interpreter with the standard libraries for each test, so globals and handlers defined by
// one chunk cannot reach another test. A bridge declared in a test body is destroyed before
// TearDown closes the state.
class LuaState : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }
    // Runs a chunk; returns the error text or "".
    std::string run(const std::string& chunk) { return vorn::test::luaErrorOf(L, chunk); }
    // The value comes back as text, so the tests compare with "nil", "true" or "3" whatever the
    // Lua type was.
    std::string eval(const std::string& expression) { return vorn::test::evalLua(L, expression); }
    lua_State* L = nullptr;
};

// A lua_CFunction is a plain function pointer with no room for a context, so the count is a
// global. It runs on across tests; a test that reads it must set it to 0 first.
int g_handlerCalls = 0;
int CountingHandler(lua_State*) {
    ++g_handlerCalls;
    return 1;  // keep the message
}

TEST_F(LuaState, CallbacksPassNilForEmptyTextsAndLeaveTheStackAsItWas) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    // The handler takes "..." and counts with select('#'), which includes nils. That tells three
    // arguments, two of them nil, from a call with just one. The chunk needs the VornFriends
    // table, so it runs after the bridge is set up.
    ASSERT_EQ(run("got = {} "
                  "function VornFriends.OnPurchaseItemResultGoogleApple(...) got.n = select('#', ...) "
                  "  got.ok, got.a, got.b = ... end "
                  "function VornFriends.OnProductList(t) got.list = t; got.listType = type(t) end"),
              "");
    // The marker shows a callback that pops too much as well as one that leaves something behind:
    // the height and the top value are both checked.
    lua_pushinteger(L, 42);  // something of the caller's on the stack
    int top = lua_gettop(L);
    bridge.OnPurchaseItemResultGoogleApple(true, "", nullptr);
    bridge.OnProductList("");
    bridge.OnSendSMSResult(true);  // no script function: nothing is called
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    EXPECT_EQ(eval("got.n"), "3");
    EXPECT_EQ(eval("got.ok"), "true");
    EXPECT_EQ(eval("got.a"), "nil") << "an empty text";
    EXPECT_EQ(eval("got.b"), "nil") << "a null text";
    EXPECT_EQ(eval("got.listType"), "nil");
    // A text that looks like JSON reaches the script as the same text, not as a parsed table.
    bridge.OnProductList("[1,2]");
    EXPECT_EQ(eval("got.list"), "[1,2]");
}

TEST_F(LuaState, AScriptErrorInACallbackGoesThroughTheHandler) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    ASSERT_EQ(run("function VornFriends.OnSelectPhotoResult(ok) error('boom') end"), "");
    g_handlerCalls = 0;
    int top = lua_gettop(L);
    // The error must end inside the callback: it returns normally, the handler has run once, and
    // the stack is back at its old height with no message left on it.
    bridge.OnSelectPhotoResult(false);
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaState, CallbacksAreDroppedWithoutATable) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    // Indexing a number raises a Lua error, and an error outside a protected call ends the
    // process. Coming back from the callback at all is therefore part of the check, besides the
    // unchanged stack height.
    ASSERT_EQ(run("VornFriends = 5"), "");
    int top = lua_gettop(L);
    bridge.OnSendMMSResult(true);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(ScriptEngineState, CallbacksAreDroppedOnceTheEngineIsReleased) {
    VornFriendsLua bridge;
    // Held by pointer so that the engine can be destroyed while the bridge lives on, the reverse
    // of the order in the LuaState tests.
    auto engine = std::make_unique<ve::ScriptEngine>();
    bridge.VornFriendsLuaInit(engine->getLuaState(), &CountingHandler);
    ASSERT_TRUE(engine->executeString("function VornFriends.OnSendMMSResult(ok) mms = ok end"));
    // The first call shows that the handler is reached while the engine lives; without it, the
    // dropped call at the end would prove nothing.
    bridge.OnSendMMSResult(true);
    lua_getglobal(engine->getLuaState(), "mms");
    EXPECT_TRUE(lua_toboolean(engine->getLuaState(), -1));
    lua_pop(engine->getLuaState(), 1);
    engine.reset();  // its state is closed
    // The bridge has to notice by itself that the state is gone, since nothing tells it here. The
    // call after this must not touch the closed state.
    EXPECT_EQ(bridge.ScriptState(), nullptr);
    bridge.OnSendMMSResult(false);  // dropped
}

TEST_F(LuaState, TheTableOffersTheBridgeFunctionsAndFlags) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    EXPECT_EQ(lua_gettop(L), 0) << "the table is only the global";
    // The functions are only looked up, not called, so this loop has no side effects; a missing
    // one is reported by its name.
    for (const char* name : {"GetMarketName",
                             "GetAppRevision",
                             "SetPlatformId",
                             "GetOSVersion",
                             "GetDeviceModel",
                             "GetDeviceId",
                             "GetCurrentAppVersion",
                             "GetExternalStoragePath",
                             "PubLocalNoti",
                             "RemoveAllLocalNoti",
                             "GetTimeOfDay",
                             "SelectPhoto",
                             "TakePhoto",
                             "StartWebPage",
                             "IsApplicationInstalled",
                             "LaunchAnotherApplication",
                             "OpenAppStore",
                             "SetAppId",
                             "PurchaseItem",
                             "PurchaseConfirm",
                             "GetSMSAvailability",
                             "SendSMS",
                             "SendMMS",
                             "SendKakaoLink",
                             "GetPackageName",
                             "AddImageToAlbum",
                             "ExcludePathFromBackup",
                             "GooglePlayServicesBeginUserInitiatedSignIn",
                             "GooglePlayServicesSetup",
                             "GooglePlayServicesAchievementsUnlock",
                             "GooglePlayServicesDisplayAchievements",
                             "GooglePlayServicesSignOut",
                             "GooglePlayServicesIsSingedIn",
                             "GooglePlayServicesDisplayQuests",
                             "GooglePlayServicesProceedEvent"})
        EXPECT_EQ(eval(std::string("type(VornFriends.") + name + ")"), "function") << name;

    // No JVM here: Java-backed calls give their defaults, and the package name and OS version
    // are empty, which is the plain edition on no known system.
    EXPECT_EQ(eval("VornFriends.GetDeviceId()"), "");
    EXPECT_EQ(eval("VornFriends.IsApplicationInstalled('x')"), "false");
    // select('#') tells a function that returns nothing from one that returns nil, which would
    // count as 1. The nil first argument raises no error.
    EXPECT_EQ(eval("select('#', VornFriends.PurchaseItem(nil, 'b'))"), "0");
    // The edition values agree with the empty package name in the EditionFlags cases: no special
    // edition matches, so vorn is true.
    const std::pair<const char*, const char*> flags[] = {
        {"kakao", "false"},   {"line", "false"}, {"cn360", "false"},
        {"gsp", "false"},     {"vorn", "true"},  {"china", "false"},
        {"android", "false"}, {"iOS", "false"},  {"availableBackgroundTask", "true"},
    };
    for (const auto& [flag, value] : flags) EXPECT_EQ(eval(std::string("VornFriends.") + flag), value) << flag;

    // The script's reading must lie between two native ones, so no tolerance is needed. It is
    // fetched as a number because Lua's usual number text keeps 14 significant digits, too few for
    // present-day seconds with microseconds.
    double before = VornGetTimeOfDay();
    ASSERT_EQ(run("now = VornFriends.GetTimeOfDay()"), "");
    double after = VornGetTimeOfDay();
    lua_getglobal(L, "now");
    EXPECT_GE(lua_tonumber(L, -1), before);
    EXPECT_LE(lua_tonumber(L, -1), after);
    lua_pop(L, 1);
}

// Adds the fiverocks module to the interpreter. The recorded calls are static, not part of the Lua
// state, so they outlive a test and are cleared during set-up.
class FiveRocks : public LuaState {
protected:
    void SetUp() override {
        LuaState::SetUp();
        luaopen_fiverocks(L);
        // The open function leaves a value on the stack; the chunks reach the module through its
        // global name, so the value is dropped to start with an empty stack.
        lua_pop(L, 1);
        fiverocks::FiveRocksBridge::clearRecordedCalls();
    }
    std::vector<std::string> calls() { return fiverocks::FiveRocksBridge::recordedCalls(); }
};

// The type of the fifth argument picks the form of the call. Nothing gives four texts, a number or
// numeric text adds one value, and a table adds three name and value pairs, filled up with
// "null,0". Fractions are cut, so {x = 2.9} is recorded as x,2. A boolean records no call and
// raises no error either.
TEST_F(FiveRocks, TrackEventFollowsItsFifthArgument) {
    struct Case {
        const char* chunk;
        const char* expected;  // the recorded call, or "" for none
    };
    const Case cases[] = {
        {"fiverocks.trackEvent(nil, 'n', nil, nil)", "trackEvent(null,n,null,null)"},
        {"fiverocks.trackEvent('c', 'n', 'a', 'b', 7)", "trackEvent(c,n,a,b,7)"},
        {"fiverocks.trackEvent('c', 'n', nil, nil, '12')", "trackEvent(c,n,null,null,12)"},
        {"fiverocks.trackEvent('c', 'n', nil, nil, -3)", "trackEvent(c,n,null,null,-3)"},
        {"fiverocks.trackEvent('c', 'n', nil, nil, {x = 2.9})", "trackEvent(c,n,null,null,x,2,null,0,null,0)"},
        {"fiverocks.trackEvent('c', 'n', nil, nil, {x = -1e12})",
         "trackEvent(c,n,null,null,x,-2147483648,null,0,null,0)"},  // out of 32 bits: saturated, as on the device
        {"fiverocks.trackEvent('c', 'n', nil, nil, {x = 0/0})", "trackEvent(c,n,null,null,x,0,null,0,null,0)"},
        {"fiverocks.trackEvent('c', 'n', nil, nil, 3e9)", "trackEvent(c,n,null,null,2147483647)"},
        {"fiverocks.trackEvent('c', 'n', nil, nil, true)", ""},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty record, so the size check counts the calls of its own
        // chunk.
        fiverocks::FiveRocksBridge::clearRecordedCalls();
        ASSERT_EQ(run(c.chunk), "") << c.chunk;
        auto got = calls();
        if (*c.expected) {
            ASSERT_EQ(got.size(), 1u) << c.chunk;
            EXPECT_EQ(got[0], c.expected);
        } else {
            EXPECT_TRUE(got.empty()) << c.chunk;
        }
    }
}

// Lua does not define the order of pairs(), so the expected text cannot be written down. The
// script notes its own traversal of the same unchanged table, which gives the same order again. If
// that order is a, b, c, d, the call ends in "a,1,b,2,c,3" and d is left out.
TEST_F(FiveRocks, ATableOfFourPairsPassesTheFirstThreeOfTheTraversal) {
    ASSERT_EQ(run("t = {a = 1, b = 2, c = 3, d = 4} order = {} "
                  "for k, v in pairs(t) do order[#order + 1] = k .. ',' .. v end "
                  "fiverocks.trackEvent('c', 'n', nil, nil, t)"),
              "");
    lua_getglobal(L, "order");
    std::string expected = "trackEvent(c,n,null,null";
    for (int i = 1; i <= 3; ++i) {
        lua_rawgeti(L, -1, i);
        expected += std::string(",") + lua_tostring(L, -1);
        // Each entry is popped before the next read, because index -1 must be the "order" table
        // again.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    expected += ")";
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0], expected);
}

// Wrong arguments raise errors that name the argument and the function, and the checks come before
// the native call: after all five failures nothing is recorded.
TEST_F(FiveRocks, BadTablesAndMissingArgumentsRaiseArgumentErrors) {
    EXPECT_NE(run("fiverocks.trackEvent('c', 'n', nil, nil, {[1] = 2})").find("should have only string keys"),
              std::string::npos);
    EXPECT_NE(run("fiverocks.trackEvent('c', 'n', nil, nil, {a = 'x'})").find("should have only number values"),
              std::string::npos);
    EXPECT_NE(run("fiverocks.setUserId()").find("bad argument #1 to 'setUserId' (string expected, got no value)"),
              std::string::npos);
    EXPECT_NE(run("fiverocks.trackPurchase('p', 'USD', 'cheap')")
                  .find("bad argument #3 to 'trackPurchase' (number expected, got string)"),
              std::string::npos);
    EXPECT_NE(run("fiverocks.trackPurchase('p', 'USD', 1, {})")
                  .find("bad argument #4 to 'trackPurchase' (string expected, got table)"),
              std::string::npos)
        << "an optional text may be nil or absent, nothing else";
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(eval("fiverocks.getVersion()"), "desktop-1.0");
    // In Lua 0 counts as true, so setDebugEnabled(0) is recorded as true. The missing fourth
    // argument of trackPurchase becomes null. The record starts with getVersion() because the
    // query above is recorded too.
    ASSERT_EQ(run("fiverocks.setDebugEnabled(0) fiverocks.trackPurchase('p', 'USD', 1.5)"), "");
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"getVersion()", "setDebugEnabled(true)", "trackPurchase(p,USD,1.5,null)"}));
}

}  // namespace
