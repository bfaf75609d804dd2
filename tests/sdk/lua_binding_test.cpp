// The VornSDK module in a bare Lua state: argument checks and conversions, callbacks through
// the queue, reference ids, and login driven from scripts against the recording doubles.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "sdk/callback_queue.h"
#include "sdk/lua/lua_binding.h"
#include "sdk/lua/lua_vornsdk.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"
#include "tests/support/script_runner.h"

using namespace VornSDK;
using namespace vorn::test;

namespace {

// Functions bound by the tests themselves, to reach every conversion rule.
std::string s_captured;
// One "number|text" entry for each probe call whose arguments were accepted; it stays empty when
// the binding rejects them.
std::vector<std::string> s_probeCalls;
// Not cleared by SetUp, so a test that reads it must first put in a known value.
VornAuthInfo s_auth;

// Keeps the raw text, not a parsed value, so tests can see whether a string passed through
// unchanged.
void captureParams(JsonString params) { s_captured = params.json; }

// Has a number, a text, an auth record and a callback in one signature, so a single function
// reaches the checks for each of them. `done` is queued rather than called, so it outlives the
// call.
void probe(int number, std::string text, VornAuthInfo, callback<void()> done) {
    s_probeCalls.push_back(std::to_string(number) + "|" + text);
    pushCallback(done);
}

void captureAuth(VornAuthInfo auth) { s_auth = auth; }

// Keeps its failure callback until the test lets it go, and never calls it.
FailureCallback s_kept;
// The unnamed success callback is gone on return, which leaves s_kept as the last holder of the
// pair.
void keepFailure(callback<void()>, FailureCallback fail) { s_kept = fail; }

// Answers later, from the queue, like every SDK call.
void later(callback<void(int, std::string, JsonString)> fn, JsonString data) {
    // Captures by value, because the parameters no longer exist when the queue runs this. The
    // fixed 7 and "seven" are what the tests look for.
    pushCallback([fn, data] { fn(7, "seven", data); });
}

std::vector<std::string> s_handled;
// Receives the error value at index 1. lua_tostring gives null for a value that is neither string
// nor number, such as a table, and "?" is recorded then, since a std::string must not be built
// from null.
int recordingHandler(lua_State* L) {
    s_handled.push_back(lua_tostring(L, 1) ? lua_tostring(L, 1) : "?");
    // The error value is still on top of the stack, so returning one result hands it on unchanged.
    return 1;
}

// Gives each test a new Lua state on top of a reset SDK. Scripts go in through run() and eval(),
// answers through answer(), and callbacks run only when the queue is drained.
class LuaSdk : public SdkFixture {
protected:
    lua_State* L = nullptr;

    void SetUp() override {
        SdkFixture::SetUp();
        s_captured.clear();
        s_probeCalls.clear();
        s_handled.clear();
        L = luaL_newstate();
        luaL_openlibs(L);
        // Zero results means that the module leaves nothing on the stack and scripts find it
        // through globals such as VornSDK and VornAuthInfo.
        ASSERT_EQ(luaopen_vornpublishsdk(L), 0);
        lua_settop(L, 0);
        // lua_register takes a plain lua_CFunction, so the C++ function is given as a template
        // argument and each instantiation is a separate entry point.
        lua_register(L, "captureParams", LuaBinding::bound<&captureParams>);
        lua_register(L, "probe", LuaBinding::bound<&probe>);
        lua_register(L, "captureAuth", LuaBinding::bound<&captureAuth>);
        lua_register(L, "later", LuaBinding::bound<&later>);
        lua_register(L, "keepFailure", LuaBinding::bound<&keepFailure>);
    }
    void TearDown() override {
        // Requests still unanswered fail now, so their argument sets are freed with the state.
        for (const auto& post : recordedCalls("NativeHttpRequest.postRequestJSON"))
            answerFromJava(std::stoi(post.args[4]), "{}");
        // Has to come before lua_close: the failures just queued refer to functions in this state,
        // and running or freeing them needs it open.
        drain();
        // The handler outlives the Lua state, so one set by a test would otherwise still be in
        // place for the next.
        LuaBinding::SetErrorHandler(nullptr);
        lua_close(L);
        SdkFixture::TearDown();
    }

    // luaL_dostring leaves the error message on top when it fails, or the chunk's results when it
    // succeeds; clearing the stack covers both. A failure is reported but does not stop the test.
    void run(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1) << "\n in: " << chunk;
        }
        lua_settop(L, 0);
    }
    // Gives the value as text, with nil as "nil". Many checks join several values with `..`, which
    // raises an error on nil, so values that may be nil go through tostring first.
    std::string eval(const std::string& expression) { return evalLua(L, expression); }
    // Counts the entries of the binding's registry table, one for each Lua function it still
    // holds. Tests use it to see that callbacks are released.
    int referencedFunctions() {
        lua_getfield(L, LUA_REGISTRYINDEX, LuaBinding::kRefIdTableName);
        int count = 0;
        lua_pushnil(L);
        // lua_next replaces the key with the next key and its value. Popping only the value leaves
        // the key for the following step; after the last entry the key is gone too.
        while (lua_next(L, -2)) {
            ++count;
            lua_pop(L, 1);
        }
        // Removes the table itself, so the stack is as the caller left it.
        lua_pop(L, 1);
        return count;
    }
    // Goes through the script function, not the C++ queue directly, because g_lua_state is set
    // only while that function drains.
    void drain() { run("VornSDK.updateCallbacks()"); }
    // Answers the most recent request only, so a test that sends several must answer each before
    // the next. The drain is part of it, because an answer alone only queues the callback.
    void answer(bool success, const char* text) {
        answerPostFromJava(lastPost(), success, text);
        drain();
    }
};

}  // namespace

TEST_F(LuaSdk, PreludeAndModuleTable) {
    // The values joined in order: NONE -1, GUEST 0, VORNFRIENDS 1, KAKAO 2 and FACEBOOK 3 give
    // "-10123".
    EXPECT_EQ(eval("VornAuthType.NONE .. VornAuthType.GUEST .. VornAuthType.VORNFRIENDS .. VornAuthType.KAKAO .. "
                   "VornAuthType.FACEBOOK"),
              "-10123");
    run("a = VornAuthInfo.setVorn('e@x', 'pw', 'nick')");
    EXPECT_EQ(eval("a.type .. a.email .. a.passwd .. a.nickname"), "1e@xpwnick");
    EXPECT_EQ(eval("VornAuthInfo.setGuest().type"), "0");
    EXPECT_EQ(eval("VornAuthInfo.setKakao().type"), "2");
    EXPECT_EQ(eval("VornAuthInfo.setFacebook().type"), "3");
    // Every function scripts have, and nothing else.
    const std::vector<std::string> names = {"updateCallbacks",
                                            "initSDK",
                                            "setTestMode",
                                            "gameLaunched",
                                            "login",
                                            "loginCancelUnregister",
                                            "switchingAnotherAccount",
                                            "switchingAnotherAccountWithCancelUnregister",
                                            "addAuth",
                                            "signupVorn",
                                            "logout",
                                            "unregister",
                                            "removeGuestInfoPermanently",
                                            "removeTermsPermanently",
                                            "isGuest",
                                            "isEnableAutoLogin",
                                            "getLoggedInAuthType",
                                            "getLoggedInUserId",
                                            "getGifts",
                                            "getCashBalance",
                                            "getCashProducts",
                                            "setPurchaseCashCallback",
                                            "purchaseCashProduct",
                                            "getGameFriends",
                                            "requestGameFriend",
                                            "cancelGameFriend",
                                            "forgotPassword",
                                            "changePassword",
                                            "checkTerms",
                                            "agreeTerms",
                                            "disagreeTerms",
                                            "isTermsAgreed",
                                            "openCSWebPage",
                                            "openWebView",
                                            "registerRemoteNotification",
                                            "unregisterRemoteNotification",
                                            "getLaunchInfo",
                                            "removeLaunchInfo",
                                            "getFacebookFriends",
                                            "sendFacebookRequestWithRequestDialog",
                                            "postFacebookFeedWithFeedDialog",
                                            "isAndroid",
                                            "isIOS",
                                            "isWindows",
                                            "switchOS",
                                            "getDeviceId",
                                            "getOSName",
                                            "getOSVersion",
                                            "getDeviceModel",
                                            "getMarketAccount",
                                            "getPhoneNumber",
                                            "getCountryCode",
                                            "getMarketName",
                                            "getPackageVersion",
                                            "getPackageName",
                                            "getTimeOfDay"};
    for (const auto& name : names) EXPECT_EQ(eval("type(VornSDK." + name + ")"), "function") << name;
    // Counts the module's keys with pairs, so a function added without being listed above fails
    // here, while the loop before finds a missing one.
    EXPECT_EQ(eval("(function() local n = 0 for _ in pairs(VornSDK) do n = n + 1 end return n end)()"),
              std::to_string(names.size()));
    EXPECT_EQ(referencedFunctions(), 0);
}

TEST_F(LuaSdk, FunctionsWithoutArgumentsIgnoreExtraOnes) {
    EXPECT_EQ(eval("VornSDK.isGuest(1, 2, 3)"), "false");
    // With no session the type is NONE, which is -1.
    EXPECT_EQ(eval("VornSDK.getLoggedInAuthType()"), "-1");
    EXPECT_EQ(eval("VornSDK.getLoggedInUserId()"), "0");
    EXPECT_EQ(eval("VornSDK.getOSName()"), "Android");
    EXPECT_EQ(eval("VornSDK.isAndroid() and not VornSDK.isIOS() and not VornSDK.isWindows()"), "true");
    EXPECT_EQ(eval("VornSDK.getMarketName()"), "GOOG");
    EXPECT_EQ(eval("VornSDK.getDeviceId()"), "device-1");
    EXPECT_EQ(eval("VornSDK.getTimeOfDay() > 1.6e9"), "true");
    EXPECT_EQ(eval("type(VornSDK.getLaunchInfo(1, 2))"), "table");
    // select('#', ...) counts the returned values, so 0 means that nothing came back, which a
    // comparison with nil could not tell from a returned nil.
    EXPECT_EQ(eval("select('#', VornSDK.updateCallbacks())"), "0");
    EXPECT_EQ(eval("select('#', VornSDK.switchOS('windows'))"), "0");
}

TEST_F(LuaSdk, ArgumentTypeChecks) {
    struct Case {
        const char* args;
        const char* recorded;  // null: rejected, the function is not called
    };
    // The accepted rows show the conversions: the text '2' serves as a number, the number 3 as
    // text, and nil as empty text. 'x' and nil are no number, true is no text, 'auth' is no record
    // and 5 is no callback.
    const Case cases[] = {
        {"1, 's', nil, nil", "1|s"},     {"'2', 3, {}, function() end", "2|3"}, {"1, nil, nil, nil", "1|"},
        {"'x', 's', nil, nil", nullptr}, {"1, true, nil, nil", nullptr},        {"1, 's', 'auth', nil", nullptr},
        {"1, 's', nil, 5", nullptr},     {"nil, 's', nil, nil", nullptr},
    };
    for (const auto& c : cases) {
        s_probeCalls.clear();
        // Holds for rejected rows as well: a wrong argument makes the call return nothing and
        // raises no Lua error.
        EXPECT_EQ(eval(std::string("select('#', probe(") + c.args + "))"), "0") << c.args;
        if (c.recorded) {
            ASSERT_EQ(s_probeCalls.size(), 1u) << c.args;
            EXPECT_EQ(s_probeCalls[0], c.recorded) << c.args;
        } else {
            EXPECT_TRUE(s_probeCalls.empty()) << c.args;
        }
    }
    // Three rows are accepted, but only the one with '2' passes a function, hence one reference.
    EXPECT_EQ(referencedFunctions(), 1) << "the accepted callback waits in its set until it runs";
    drain();
    EXPECT_EQ(referencedFunctions(), 0);
}

TEST_F(LuaSdk, AuthRecordsFromScripts) {
    struct Case {
        const char* table;
        VornAuthType type;
        const char* email;
        const char* passwd;
        const char* nickname;
    };
    // The type decides what is read. With NONE or GUEST the e-mail is dropped. With type 1 the
    // number 5 becomes "5" and a table as password becomes empty text. The unknown type 7 ends as
    // NONE.
    const Case cases[] = {
        {"nil", NONE, "", "", ""},
        {"{}", NONE, "", "", ""},
        {"{ type = nil, email = 'x' }", NONE, "", "", ""},
        {"VornAuthInfo.setGuest()", GUEST, "", "", ""},
        {"{ type = 0, email = 'dropped' }", GUEST, "", "", ""},
        {"VornAuthInfo.setVorn('e@x', 'pw', nil)", VORNFRIENDS, "e@x", "pw", ""},
        {"{ type = 1, email = 5, passwd = {}, nickname = 'n' }", VORNFRIENDS, "5", "", "n"},
        {"VornAuthInfo.setFacebook()", FACEBOOK, "", "", ""},
        {"{ type = 7 }", NONE, "", "", ""},
    };
    for (const auto& c : cases) {
        s_auth = VornAuthInfo();
        // No row expects "stale", so a call that never reached captureAuth, or a record that kept
        // its old e-mail, fails the comparison.
        s_auth.email = "stale";
        run(std::string("captureAuth(") + c.table + ")");
        EXPECT_EQ(s_auth.type, c.type) << c.table;
        EXPECT_EQ(s_auth.email, c.email) << c.table;
        EXPECT_EQ(s_auth.passwd, c.passwd) << c.table;
        EXPECT_EQ(s_auth.nickname, c.nickname) << c.table;
    }
}

TEST_F(LuaSdk, ParamsTableBecomesAFlatObjectOfStrings) {
    // Numbers, booleans and the key 1 turn into strings, while the nested table and the function
    // are left out.
    run("captureParams({ name = 'x', count = 3, [1] = 'first', flag = true, nested = { 1 }, fn = print })");
    Json::Value params;
    // Compared after parsing because Lua does not define the order in which a table is traversed,
    // so the text may list its keys in any order.
    ASSERT_TRUE(parseJson(s_captured, params)) << s_captured;
    Json::Value expected(Json::objectValue);
    expected["name"] = "x";
    expected["count"] = "3";
    expected["1"] = "first";
    expected["flag"] = "true";
    EXPECT_EQ(params, expected);

    run("captureParams('{\"ready\": 1}')");
    EXPECT_EQ(s_captured, "{\"ready\": 1}") << "text goes through unchanged";
    run("captureParams(2.5)");
    EXPECT_EQ(s_captured, "2.5");
    run("captureParams(nil)");
    EXPECT_EQ(s_captured, "");
    // A marker that tells a rejected call from an accepted one with empty text, which is what nil
    // gives just above.
    s_captured = "untouched";
    run("captureParams(false)");
    EXPECT_EQ(s_captured, "untouched") << "booleans are not JSON text";
}

TEST_F(LuaSdk, CallbackArgumentsAndJsonValues) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; as a plain Lua
    // number it would turn into 9007199254740992. The negative one tests the same limit on the
    // other side.
    run("later(function(code, message, data) got = { code = code, message = message, data = data } end, "
        "'{\"list\": [1, \"two\", null, true], \"o\": {\"k\": 1.5}, \"big\": 9007199254740993, "
        "\"neg\": -9007199254740993, \"u32\": 4294967295}')");
    EXPECT_EQ(eval("got"), "nil") << "nothing runs before the drain";
    drain();
    EXPECT_EQ(eval("got.code .. got.message"), "7seven");
    // JSON positions shift to Lua's count from 1. The null leaves its place empty instead of
    // closing the gap, so `true` is still at 4.
    EXPECT_EQ(eval("#got.data.list .. got.data.list[2] .. tostring(got.data.list[3]) .. tostring(got.data.list[4])"),
              "4twoniltrue");
    EXPECT_EQ(eval("got.data.o.k"), "1.5");
    EXPECT_EQ(eval("got.data.u32"), "4294967295") << "32-bit unsigned numbers stay numbers";
    // A whole number too large for a double arrives as a table whose tostring gives the exact
    // digits.
    EXPECT_EQ(eval("type(got.data.big) .. ' ' .. tostring(got.data.big)"), "table 9007199254740993");
    EXPECT_EQ(eval("tostring(got.data.neg)"), "-9007199254740993");
    // Compares identity: the value carries the very metatable stored in the registry under this
    // name, not one of its own.
    EXPECT_EQ(eval("getmetatable(got.data.big) == debug.getregistry()['vorn_int64_lua_metatable']"), "true");

    run("later(function(c, m, d) nullData = tostring(d); emptyData = 1 end, 'null')");
    // An empty object has to reach the script as an empty table, unlike null, which arrives as
    // nil.
    run("later(function(c, m, d) emptyType = type(d); emptyNext = next(d) end, '{}')");
    run("later(function(c, m, d) bad = tostring(d) end, 'not json')");
    drain();
    EXPECT_EQ(eval("nullData"), "nil");
    EXPECT_EQ(eval("emptyType .. tostring(emptyNext)"), "tablenil");
    EXPECT_EQ(eval("bad"), "nil");
    // The line is there to be found because SdkFixture turns test mode on, which lets debug lines
    // be written.
    EXPECT_TRUE(logContains("Lua Push Failed: JSON Parse error: not json"));
}

TEST_F(LuaSdk, ErrorsInCallbacksAreCaughtAndTheNextRuns) {
    run("later(function() error('boom') end, '{}')");
    run("later(function() second = true end, '{}')");
    drain();
    EXPECT_EQ(eval("second"), "true");
    // No handler is set yet, so the first error is caught without being reported to anyone.
    EXPECT_TRUE(s_handled.empty());

    LuaBinding::SetErrorHandler(recordingHandler);
    run("later(function() error('reported') end, '{}')");
    drain();
    ASSERT_EQ(s_handled.size(), 1u);
    // Searched for instead of compared whole, because error() puts the chunk name and line in
    // front of the message.
    EXPECT_NE(s_handled[0].find("reported"), std::string::npos);
    EXPECT_EQ(g_lua_state, nullptr) << "set only while draining";
    EXPECT_EQ(lua_gettop(L), 0);
}

// The inner drain must hand g_lua_state back to the outer one when it ends instead of clearing it,
// or callbacks still to run would have no state to call into.
TEST_F(LuaSdk, DrainingAgainFromInsideACallback) {
    run("later(function() VornSDK.updateCallbacks() end, '{}')");
    run("later(function() second = true end, '{}')");
    drain();
    EXPECT_EQ(eval("second"), "true") << "the outer drain still calls into Lua";
}

TEST_F(LuaSdk, NilAuthStartsAnAutomaticLogin) {
    // The automatic login takes its account type from the store: "1" is VORNFRIENDS written as
    // text.
    SharedPreferences::_set("LastAuthType", "1");
    run("VornSDK.login(true, nil, function() end, function() end)");
    RecordedCall post = lastPost();
    EXPECT_EQ(post.args[0], "/c/0/login");
    // The third recorded argument is the session flag.
    EXPECT_EQ(post.args[2], "true");
}

TEST_F(LuaSdk, NumberWhereABooleanIsExpected) {
    // Lua would treat 1 as true, but the binding accepts only a real boolean here, and the call
    // returns nothing.
    EXPECT_EQ(eval("select('#', VornSDK.login(1, VornAuthInfo.setGuest(), function() end, function() end))"), "0");
    EXPECT_TRUE(recordedCalls("NativeHttpRequest.postRequestJSON").empty());
    // Still empty, so the rejection came before login could mark its family busy. A later login is
    // therefore not refused with -718.
    EXPECT_TRUE(g_progress_apis.empty());
    // The two functions passed in the rejected call must not stay referenced, since no callback
    // would ever free them.
    EXPECT_EQ(referencedFunctions(), 0);
}

TEST_F(LuaSdk, WrongArgumentCount) {
    // Capturing has to start before the call and end with GetCapturedStdout. run() reports raised
    // errors, so this test also shows that a wrong count prints a line and returns without raising
    // one.
    testing::internal::CaptureStdout();
    run("VornSDK.login(true, nil, function() end)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Binding function has wrong number of arguments: 3, was expecting 4\n");
    EXPECT_TRUE(recordedCalls("NativeHttpRequest.postRequestJSON").empty());
    EXPECT_EQ(referencedFunctions(), 0);
}

TEST_F(LuaSdk, NilFailureCallbackIsAccepted) {
    run("VornSDK.login(false, VornAuthInfo.setGuest(), function() succeeded = true end, nil)");
    // Only the success function takes a reference; nil in place of the failure function takes
    // none.
    EXPECT_EQ(referencedFunctions(), 1);
    answer(false, R"({"errorCode": -1, "errorMsg": "no"})");
    EXPECT_EQ(eval("succeeded"), "nil");
    EXPECT_EQ(referencedFunctions(), 0) << "the failure ran nothing and freed the set";
}

TEST_F(LuaSdk, LoginFromAScriptWithA64BitUserId) {
    run("VornSDK.login(false, VornAuthInfo.setGuest(), "
        "function(uid, time, token, answer) got = { uid = uid, time = time, token = token, answer = answer } end, "
        "function(code, message, data) failed = code end)");
    EXPECT_EQ(referencedFunctions(), 2);
    // The uid is again 2^53 + 1, so it tests a whole answer with a number that a double would
    // change.
    answer(true, R"({"uid": 9007199254740993, "time": 100, "token": "tok"})");
    EXPECT_EQ(eval("failed"), "nil");
    EXPECT_EQ(eval("got.time .. got.token"), "100tok");
    EXPECT_EQ(eval("type(got.answer.uid)"), "table");
    EXPECT_EQ(eval("tostring(got.answer.uid)"), "9007199254740993");
    // The digits are also available to scripts as the field `str`.
    EXPECT_EQ(eval("got.answer.uid.str"), "9007199254740993");
    EXPECT_EQ(referencedFunctions(), 0) << "both functions are dropped once the success ran";

    // Java answering the same id again finds the set gone: nothing runs.
    run("got = nil");
    // The answered request is still the last one recorded, so its success id can be used a second
    // time.
    RecordedCall post = lastPost();
    answerFromJava(std::stoi(post.args[3]), R"({"uid": 1})");
    drain();
    EXPECT_EQ(eval("got"), "nil");
}

TEST_F(LuaSdk, LocalFailureReachesTheScriptWithNilData) {
    // An empty table carries no type and is read as NONE, hence -706. This failure's data arrives
    // as nil, not as an empty table.
    run("VornSDK.login(false, {}, function() end, function(code, message, data) "
        "got = code .. ' ' .. message .. ' ' .. tostring(data) end)");
    EXPECT_EQ(eval("got"), "nil");
    drain();
    EXPECT_EQ(eval("got"), "-706 authinfo cannot be null nil");

    // Left unanswered on purpose, so the login family stays busy and the second login is refused
    // with -718. TearDown answers this request later.
    run("VornSDK.login(false, VornAuthInfo.setGuest(), function() end, function() end)");
    run("VornSDK.login(false, VornAuthInfo.setGuest(), function() end, function(code, m, data) "
        "busy = code; busyData = type(data) end)");
    drain();
    // Here the data is an empty table, unlike the nil of the failure above.
    EXPECT_EQ(eval("busy .. busyData"), "-718table");
}

TEST_F(LuaSdk, TermsAndProductsFromAScript) {
    run("VornSDK.checkTerms(function(...) terms = table.concat({...}, '|') end, "
        "function(code) termsFailed = code end)");
    answer(true, R"({"version": 2, "terms_of_service": "tos", "terms_of_service_link": "l1", "privacy_policy": "pp",
                     "privacy_policy_link": "l2"})");
    // The callback receives each text followed by its link, in this order; the version is not
    // among its arguments.
    EXPECT_EQ(eval("terms"), "tos|l1|pp|l2");
    EXPECT_EQ(eval("VornSDK.agreeTerms()"), "true");
    EXPECT_EQ(eval("VornSDK.isTermsAgreed()"), "true");
    run("VornSDK.disagreeTerms()");
    EXPECT_EQ(eval("VornSDK.isTermsAgreed()"), "false");
    run("VornSDK.removeTermsPermanently()");
    // Once the terms are removed there is nothing left to agree to, so the same call that returned
    // true above now returns false.
    EXPECT_EQ(eval("VornSDK.agreeTerms()"), "false");
    EXPECT_EQ(referencedFunctions(), 0);

    run("VornSDK.getCashProducts(function(list) products = list end, function(code) productsFailed = code end)");
    answer(true, R"({"products": [{"productid": "p1"}]})");
    // The product list takes two answers: the server's makes the SDK ask the store component, and
    // only the store's answer ends the call.
    auto store = recordedCalls("NativePayment.retrieveCashProducts");
    ASSERT_EQ(store.size(), 1u);
    // This is not an HTTP request, so answer() cannot be used; the id is taken from the recorded
    // store call. The price 1.00 appears only in this second answer, so reading it below shows
    // that the store's data arrived.
    answerFromJava(std::stoi(store[0].args[1]), R"({"products": [{"productid": "p1", "price": "1.00"}]})");
    drain();
    EXPECT_EQ(eval("products.products[1].productid .. ' ' .. products.products[1].price"), "p1 1.00");
    EXPECT_EQ(eval("productsFailed"), "nil");
    EXPECT_EQ(referencedFunctions(), 0);
}

// Callbacks the SDK lets go of without running them can never free their set: the Lua functions
// go at the next drain instead of staying for the life of the state.
TEST_F(LuaSdk, CallbacksDroppedUnrunFreeTheirFunctionsAtTheNextDrain) {
    run("keepFailure(function() end, function() end)");
    EXPECT_EQ(referencedFunctions(), 2);
    drain();
    // Both functions stay, although only one callback is held: the pair is freed together.
    EXPECT_EQ(referencedFunctions(), 2) << "the failure callback is still held";
    // Drops the last holder. The Lua functions are not touched at this point, only at the
    // following drain.
    s_kept = nullptr;
    EXPECT_EQ(referencedFunctions(), 2) << "freed on the game thread, at the drain";
    drain();
    EXPECT_EQ(referencedFunctions(), 0);

    // A purchase that went through: its failure callback is dropped with the store's ids.
    run("VornSDK.purchaseCashProduct('p1', function(code) failed = code end)");
    // Copied now because its two ids are needed again after the request has been answered.
    RecordedCall serial = lastPost();
    answer(true, R"({"sn": "1-2-ab"})");
    auto started = recordedCalls("NativePayment.purchaseCashProduct");
    ASSERT_EQ(started.size(), 1u);
    // The serial number from the server's answer is passed on to the store call unchanged.
    EXPECT_EQ(started[0].args[1], "1-2-ab");
    // The request is finished, but the store call can still fail through its own id, so the
    // function has to stay.
    EXPECT_EQ(referencedFunctions(), 1);
    // As the Java layer does: the request's ids once answered, the store's once the purchase started.
    for (const std::string& id : {serial.args[3], serial.args[4], started[0].args[2]})
        callJavaVoid("com/vorngames/api/Recorder", "unregister", "(I)V", std::stoi(id));
    drain();
    EXPECT_EQ(referencedFunctions(), 0);
    // The function was freed without being called, since the purchase did not fail.
    EXPECT_EQ(eval("failed"), "nil");
}

TEST_F(LuaSdk, IdsAreProcessWideAndStartAfterTheLastOne) {
    // Compared relative to the current value, because tests that ran earlier in this process have
    // already moved the counter.
    int before = LuaBinding::s_lastRefId;
    run("probe(1, 's', nil, function() end)");
    EXPECT_EQ(LuaBinding::s_lastRefId, before + 1);
    lua_State* other = luaL_newstate();
    ASSERT_EQ(luaopen_vornpublishsdk(other), 0);
    lua_pushcfunction(other, LuaBinding::bound<&probe>);
    // Builds the call by hand, pushing the four arguments in order: number, text, nil for the
    // record and a function.
    lua_pushinteger(other, 1);
    lua_pushstring(other, "s");
    lua_pushnil(other);
    // Compiles the chunk and leaves it on the stack as a function without running it, which serves
    // as the callback.
    luaL_loadstring(other, "return 1");
    lua_call(other, 4, 0);
    EXPECT_EQ(LuaBinding::s_lastRefId, before + 2) << "a new state does not start the ids again";
    // The callback queued through `other` belongs to that state, so the queue is drained before
    // the state is closed.
    luaL_dostring(other, "VornSDK.updateCallbacks()");
    lua_close(other);
}
