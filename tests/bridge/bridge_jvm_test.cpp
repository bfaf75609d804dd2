// The bridge against a recording double of the app's Java layer, on a real JVM. The game
// library is loaded through Java as on a device, so the interface object's natives bind by
// their JNI names; the bridge functions under test are this process's own copy.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "boot/lua_error_handler.h"
#include "bridge/vorn_friends.h"
#include "bridge/vorn_friends_lua.h"
#include "engine/app/director.h"
#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "platform/app_settings.h"
#include "jni/jni_support.h"
#include "tests/bridge/bridge_call_table.h"
#include "tests/bridge/java_statics.h"
#include "tests/support/http_server.h"
#include "tests/support/jvm.h"
#include "tests/support/script_runner.h"
#include "tests/support/temp_dir.h"

namespace vorn::test {
namespace {

// The recording double of "com/vornstudio/platform/VornFriends".
class RecordingDouble {
public:
    RecordingDouble() : m_cls("com/vornstudio/platform/VornFriends") {}
    // kDefault sends nothing, so the double keeps its own answer. The JString locals hold the Java
    // references until the call has returned.
    void answer(const std::string& method, const Answer& a) {
        if (a.kind == Answer::kDefault) return;
        JString m(method.c_str());
        // kNull becomes a null Java String, which is not the same as kText with an empty text; the
        // bridge has to cope with both.
        JString value(a.kind == Answer::kNull ? nullptr : a.text.c_str());
        m_cls.callVoid("answer", "(Ljava/lang/String;Ljava/lang/String;)V", m.get(), value.get());
    }
    // Takes plain texts, including a const char*: that converts to std::string but not to Answer,
    // so the call is not ambiguous.
    void answer(const std::string& method, const std::string& text) { answer(method, Answer{Answer::kText, text}); }
    // The calls recorded since the last take, one per line; the answers go back to their defaults.
    std::string take() { return m_cls.callText("take", "()Ljava/lang/String;"); }
    // Makes the Java side call one of its natives by name, so the result travels the whole way
    // back through JNI. A null text stays null; the cast gives the flag the type that the Z in the
    // signature stands for.
    void callBack(const char* nativeMethod, bool ok, const char* text) {
        JString t(text);
        m_cls.callVoid("callBack", "(Ljava/lang/String;ZLjava/lang/String;)V", JString(nativeMethod).get(),
                       static_cast<jboolean>(ok), t.get());
    }
    jclass cls() const { return m_cls.get(); }

private:
    JavaClass m_cls;
};

// Each test gets a new Lua state and a double with nothing recorded and default answers. The VM,
// the loaded library and the Java classes are shared by all of them.
class Bridge : public ::testing::Test {
protected:
    // Runs once for the suite, since the loaded library stays in the process. The two steps serve
    // two copies of the bridge: setJavaVM serves the one linked in here, and loading through Java
    // makes the library's natives available to the interface object.
    static void SetUpTestSuite() {
        vorn::jni::setJavaVM(testJvm());  // this process's copy of the bridge reaches Java through it
        JavaClass activity("com/vornstudio/host/GameActivity");
        activity.callVoid("loadGameLibrary", "(Ljava/lang/String;)V", JString(gameLibraryPath().c_str()).get());
    }
    void SetUp() override {
        m_double = std::make_unique<RecordingDouble>();
        // The result is dropped: the call is made to discard earlier records and reset the
        // answers.
        m_double->take();
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override {
        lua_close(L);
        // Resets the answers a test has set, such as a package name that would change the edition
        // for whatever runs next.
        m_double->take();
    }

    // Runs a chunk; the error text or "".
    std::string run(const std::string& chunk) { return vorn::test::luaErrorOf(L, chunk); }
    std::string evalText(const std::string& expression) { return vorn::test::evalLua(L, expression); }

    std::unique_ptr<RecordingDouble> m_double;
    lua_State* L = nullptr;
};

// Global because a Lua C function is a plain function pointer and cannot capture a fixture member.
int g_handlerCalls = 0;
// Returning 1 hands the error message, already on top of the stack, back unchanged, as Lua expects
// of a message handler.
int CountingHandler(lua_State*) {
    ++g_handlerCalls;
    return 1;
}

// Runs the shared table against the double, one row at a time: set the answer, make the call,
// compare the result, then compare what Java recorded.
TEST_F(Bridge, EveryFunctionReachesItsJavaMethodWithItsArgumentsAndResult) {
    JNIEnv* env = testEnv();
    for (const BridgeCall& row : BridgeCalls()) {
        SCOPED_TRACE(row.call);
        if (!row.method.empty()) {
            // The double declares exactly the table's signature: a recorded call proves the bridge used it.
            EXPECT_NE(env->GetMethodID(m_double->cls(), row.method.c_str(), row.signature.c_str()), nullptr);
            env->ExceptionClear();
        }
        m_double->answer(row.method, row.answer);
        EXPECT_EQ(row.run(), row.result);
        // Taking after each row also empties the record and resets the answers, so no row sees the
        // previous one's.
        EXPECT_EQ(m_double->take(), row.recorded);
    }
}

// In these cases "vorn" is the edition left over when kakao, line, cn360 and gsp are all off, and
// "china" is independent of it: "game4china" gives both vorn and china, while "game4china360"
// gives cn360 and china without vorn.
TEST_F(Bridge, EditionFlagsFollowThePackageNameAndOsVersionFromJava) {
    struct Case {
        const char* package;
        const char* os;
        const char* flags;  // the true ones, in the table's order
    };
    const Case cases[] = {
        {"com.vornstudio.game4kakao", "Android 4.4", "kakao android"},
        {"com.vornstudio.game4china", "Android 4.4", "vorn china android"},
        {"com.vornstudio.gamegsp", "Android 4.4", "gsp android"},
        {"com.vornstudio.gameXKLNMARBLE", "iOS 7.1", "line iOS"},
        {"com.vornstudio.game4china360", "Android", "cn360 china android"},
        {"com.vornstudio.game", "Android 4.4.2", "vorn android"},
        {"360", "android 4.4", "cn360"},  // the OS test is case-sensitive
        {nullptr, nullptr, "vorn"},       // null texts from Java: empty
    };
    // One bridge and one Lua state serve every case, so each init must also overwrite the flags
    // that the case before it had set to true.
    VornFriendsLua bridge;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package ? c.package : "null");
        m_double->answer("getPackageName", c.package ? Answer{Answer::kText, c.package} : Answer{Answer::kNull, {}});
        m_double->answer("getOSVersion", c.os ? Answer{Answer::kText, c.os} : Answer{Answer::kNull, {}});
        bridge.VornFriendsLuaInit(L, &CountingHandler);
        // Exactly these two calls, in this order, on every init: the values are read from Java
        // again and not remembered from the previous case.
        EXPECT_EQ(m_double->take(), "getPackageName()\ngetOSVersion()");
        // The type check matters because a missing flag would be nil, which an if treats just like
        // false. The list is left in a global because run() returns only the error text.
        ASSERT_EQ(run("local t = {} "
                      "for _, k in ipairs({'kakao', 'line', 'cn360', 'gsp', 'vorn', 'china', 'android', 'iOS'}) do "
                      "  assert(type(VornFriends[k]) == 'boolean', k) "
                      "  if VornFriends[k] then t[#t + 1] = k end "
                      "end "
                      "flags = table.concat(t, ' ') "
                      "assert(VornFriends.availableBackgroundTask == true)"),
                  "");
        lua_getglobal(L, "flags");
        EXPECT_STREQ(lua_tostring(L, -1), c.flags);
        lua_pop(L, 1);
    }
}

TEST_F(Bridge, ScriptFunctionsPassLuasConversionsToJava) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    // Drops the two calls that the init made. It has to come before the answer below, because
    // take() also resets the answers.
    m_double->take();
    m_double->answer("getDeviceModel", Answer{Answer::kNull, {}});
    // Follows Lua's own coercions: the number 12 becomes "12", '7' becomes 7 and '2.5' becomes
    // 2.5, while a table becomes null as a text and 0 as a number, and 4.9 is cut to 4.
    // OpenAppStore passes on only its second argument.
    ASSERT_EQ(run("VornFriends.SendSMS({}, 12) "
                  "VornFriends.SelectPhoto('7', {}) "
                  "VornFriends.PubLocalNoti(nil, '2.5') "
                  "VornFriends.PurchaseItem(nil, 'b') "
                  "VornFriends.OpenAppStore('a', 'market://x') "
                  "VornFriends.GooglePlayServicesProceedEvent('e', 4.9) "
                  "mms = VornFriends.SendMMS('a', 'b', 'c', 'd') "
                  "model = VornFriends.GetDeviceModel()"),
              "");
    EXPECT_EQ(evalText("mms"), "true");
    EXPECT_EQ(evalText("model"), "") << "a null Java string";
    EXPECT_EQ(m_double->take(),
              "sendSMS(null, \"12\")\n"
              "selectPhoto(7, 0)\n"
              "pubLocalNoti(null, 2.5)\n"
              "purchaseItem(null, null)\n"
              "startWebPage(\"market://x\")\n"
              "googlePlayServicesProceedEvent(\"e\", 4)\n"
              "sendMMS(\"a\", \"b\", \"c\", \"d\")\n"
              "getDeviceModel()");
}

// Lua records every callback as one line; `args` shows each argument with its type.
const char* kRecordingCallbacks = R"(
got = {}
local function show(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[#parts + 1] = type(v) == 'string' and ('"' .. v .. '"') or tostring(v)
  end
  return table.concat(parts, ', ')
end
for _, name in ipairs({'OnSelectPhotoResult', 'OnSendSMSResult', 'OnSendMMSResult', 'OnImageAddedToAlbum',
                       'OnGooglePlayServicesSignedIn'}) do
  VornFriends[name] = function(...) got[#got + 1] = name .. '(' .. show(...) .. ')' end
end
)";

// Follows each result from a Java native call through the bridge object to the Lua function of the
// same name, and checks after each one that the Lua stack is back at its old height.
TEST_F(Bridge, NativeCallbacksFromJavaReachTheScriptsAndLeaveTheStackAsItWas) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    VornFriendsInit(&bridge);  // the interface object Java calls back through
    // Java keeps the object's address as a long. The cast to VornFriendsCallback* comes first
    // because a base class pointer can differ in value from the pointer to the whole object, and
    // it is the base pointer that the natives get back.
    EXPECT_EQ(JavaClass("com/vornstudio/platform/VornFriendsInterfaceForCpp").currentCallback(),
              static_cast<jlong>(reinterpret_cast<intptr_t>(static_cast<VornFriendsCallback*>(&bridge))));
    // Comes after the init, since the chunk stores its functions in the VornFriends table.
    ASSERT_EQ(run(kRecordingCallbacks), "");

    struct Case {
        const char* native;
        bool ok;
        const char* text;
        const char* script;  // what the script saw; "" for nothing
    };
    // An empty text and a null text both reach the script as nil. The player's name contains a
    // three-byte UTF-8 character to show that text beyond ASCII arrives unchanged.
    const Case cases[] = {
        {"nativeOnSelectPhotoResult", true, nullptr, "OnSelectPhotoResult(true)"},
        {"nativeOnSelectPhotoResult", false, nullptr, "OnSelectPhotoResult(false)"},
        {"nativeOnSendSMSResult", true, nullptr, "OnSendSMSResult(true)"},
        {"nativeOnSendMMSResult", false, nullptr, "OnSendMMSResult(false)"},
        {"nativeOnGooglePlayServicesSignedIn", true, "player \xed\x95\x9c",
         "OnGooglePlayServicesSignedIn(true, \"player \xed\x95\x9c\")"},
        {"nativeOnGooglePlayServicesSignedIn", false, "", "OnGooglePlayServicesSignedIn(false, nil)"},
        {"nativeOnGooglePlayServicesSignedIn", true, nullptr, "OnGooglePlayServicesSignedIn(true, nil)"},
        // The application object of the loaded library is not there in this process: nothing
        // happens, but the native must resolve.
        {"nativeOnRemoteNotificationReceived", false, "note", ""},
    };
    // A value of the caller's own below the callbacks: the checks on the top and on this text show
    // that a callback neither leaves anything behind nor pops too much.
    lua_pushstring(L, "the caller's");
    const int top = lua_gettop(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.native) + (c.text ? std::string(" ") + c.text : ""));
        ASSERT_EQ(run("got = {}"), "");
        // There is no frame to wait for here: the double calls the native at once, so the script
        // has run when this returns.
        m_double->callBack(c.native, c.ok, c.text);
        EXPECT_EQ(lua_gettop(L), top);
        // An empty table joins to "", which matches the expected text of the case that reaches no
        // script.
        EXPECT_EQ(evalText("table.concat(got, '; ')"), c.script);
    }
    EXPECT_STREQ(lua_tostring(L, -1), "the caller's");
    EXPECT_EQ(g_handlerCalls, 0);
}

// The error must end in the handler: it may not escape into the Java caller or leave its message
// on the stack.
TEST_F(Bridge, AScriptErrorInACallbackGoesThroughTheErrorHandler) {
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, &CountingHandler);
    VornFriendsInit(&bridge);
    ASSERT_EQ(run("function VornFriends.OnSendSMSResult(ok) error('no network') end"), "");
    // The counter is shared by the whole process, so it is cleared just before the callback that
    // should raise it to 1.
    g_handlerCalls = 0;
    const int top = lua_gettop(L);
    m_double->callBack("nativeOnSendSMSResult", true, nullptr);
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_EQ(lua_gettop(L), top);
}

// The upper half is dropped and the rest read as signed: 2^32 + 5 gives 5, 0xFFFFFFFF gives -1,
// and 2^40, whose low 32 bits are all zero, gives 0. The C++ function and the script function must
// agree on each.
TEST_F(Bridge, ADBrixReferralKeyIsTheLow32BitsOfTheJavaLong) {
    JavaClass adbrix("com/adbrix/ADBrix");
    ADBrixLua lua;
    lua.ADBrixLuaInit(L, &CountingHandler);
    struct Case {
        jlong java;
        int32_t key;
    };
    const Case cases[] = {
        {(jlong{1} << 32) + 5, 5}, {0xFFFFFFFFLL, -1}, {-2, -2}, {0x7FFFFFFF, 2147483647}, {jlong{1} << 40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.java);
        adbrix.callVoid("answer", "(J)V", c.java);
        EXPECT_EQ(ADBrixGetReferralKey(), c.key);
        EXPECT_EQ(evalText("ADBrix.GetReferralKey()"), std::to_string(c.key));
    }

    EXPECT_TRUE(ADBrixInit());
    ADBrixCallback callback;
    ADBrixInit(&callback);
    // The pointer already has the type that ADBrixInit takes, so no cast to a base is needed,
    // unlike in the VornFriends check.
    EXPECT_EQ(JavaClass("com/adbrix/ADBrixInterfaceForCpp").currentCallback(),
              static_cast<jlong>(reinterpret_cast<intptr_t>(&callback)));
}

// The LINE edition sends no error dumps; the notice (and the restart) happen all the same.
TEST_F(Bridge, TheLineEditionUploadsNoScriptErrorButStillShowsTheNotice) {
    TempDir content, writable;
    ve::FileUtils::getInstance()->setPackagePath(content.path());
    ve::FileUtils::getInstance()->setWritablePath(writable.path());
    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> dumps;
    // The handler runs on a thread of the server, which is why dumps is guarded by the mutex both
    // here and where it is read at the end.
    server.routes().Post("/luadump.php", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        dumps.push_back(req.body);
        res.set_content("ok", "text/plain");
    });
    // Only the version address is set, yet the dump is expected at /luadump.php on the same
    // server.
    vorn::SetVersionServerUrl(server.start() + "version.php");
    std::vector<std::string> notices;
    // Collects the message boxes instead of showing them. The sink refers to a local vector, so it
    // has to be removed before the test returns.
    ve::setMessageBoxSink([&](const std::string& message, const std::string&) { notices.push_back(message); });

    // The LINE package goes first with the same error text, so its suppressed upload must not make
    // the second edition treat the text as already sent.
    for (const char* package : {"com.vornstudio.gameXKLNMARBLE", "com.vornstudio.game"}) {
        SCOPED_TRACE(package);
        m_double->answer("getPackageName", package);
        // ReportScriptError gets no text argument; it works on the error message at the top of the
        // stack, as a Lua error handler does.
        lua_pushstring(L, "main.lua:3: attempt to call a nil value");
        ReportScriptError(L);
    }
    ve::setMessageBoxSink(nullptr);
    server.stop();
    // The Director and the FileUtils callback belong to the process and not to the fixture, so the
    // test clears them itself.
    ve::Director::destroyInstance();
    ve::FileUtils::getInstance()->setFullPathCallback(nullptr);

    EXPECT_EQ(notices.size(), 2u) << "a notice for every error";
    std::lock_guard<std::mutex> lock(mutex);
    // Fatal, because the lines below index dumps[0].
    ASSERT_EQ(dumps.size(), 1u) << "only the other edition uploads, the same text included";
    EXPECT_NE(dumps[0].find("error: main.lua:3: attempt to call a nil value"), std::string::npos) << dumps[0];
    // No answer was set for these two methods, so the double gives its default text, "from" and
    // the method's name. That shows which Java call each line of the dump comes from.
    EXPECT_NE(dumps[0].find("os: from getOSVersion\nmachine: from getDeviceModel\n"), std::string::npos) << dumps[0];
}

}  // namespace
}  // namespace vorn::test

// The extra list is what brings in the recording doubles; the desktop test starts its VM without
// it.
int main(int argc, char** argv) { return vorn::test::runTestsWithJvm(argc, argv, {VORN_BRIDGE_RECORDING_DOUBLES}); }
