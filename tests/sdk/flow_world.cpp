/*
 * Runs scripted SDK scenarios against a real server process and gathers what the script sees in
 * one ordered log. SetUp clears the state that outlives a scenario, starts the server, points the
 * SDK and the Java side at it, and opens a Lua state with the helper functions. Scenario steps run
 * Lua chunks and drain the callback queue from the test's thread until enough entries are logged.
 * TearDown stops the server and lets outstanding answers run before it closes the Lua state they
 * call into.
 */
#include "tests/sdk/flow_world.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/android_log.h"
#include "sdk/callback_queue.h"
#include "sdk/friends.h"
#include "sdk/http_request.h"
#include "sdk/java_bridge.h"
#include "sdk/java_classes.h"
#include "sdk/lua/lua_vornsdk.h"
#include "sdk/notifications.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"
#include "tests/support/script_runner.h"

namespace vorn::test {

namespace {

using namespace VornSDK;

// The fixture that luaNote writes to, since a plain C function registered with Lua carries no
// object. Set for the length of one scenario.
SdkFlow* s_current = nullptr;

int luaNote(lua_State* L) {
    if (s_current) s_current->note(luaL_checkstring(L, 1));
    return 0;
}

// What the scenario scripts build their log lines with.
const char kPrelude[] = R"(
function show(v)
  if type(v) ~= 'table' or getmetatable(v) then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end
  return '{' .. table.concat(parts, ',') .. '}'
end
function ok(what)
  return function(...)
    local parts = {what .. ' ok'}
    for i = 1, select('#', ...) do parts[#parts + 1] = show((select(i, ...))) end
    note(table.concat(parts, ' '))
  end
end
function fail(what)
  return function(code, message, data)
    note(what .. ' fail ' .. tostring(code) .. ' ' .. tostring(message) .. ' ' .. show(data))
  end
end
function loggedIn(what) return function(uid) note(what .. ' ok ' .. tostring(uid)) end end
)";

constexpr const char kPayment[] = "com/vorngames/api/NativeSupport$NativePayment";
constexpr const char kFacebook[] = "com/vorngames/api/NativeSupport$NativeFacebook";
constexpr const char kHttp[] = "com/vorngames/api/NativeSupport$NativeHttpRequest";
using VornSDK::java_classes::kPreferences;

// Callbacks Java may still answer; settle() watches this number for change.
size_t nativeCallbacks() {
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    return JavaBridge::g_nativeCallbackMap.size();
}

bool queueEmpty() {
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    return g_callbackList.empty();
}

}  // namespace

void SdkFlow::SetUp() {
    s_current = this;
    vorn::android_log::clearRecordedLines();
    resetSdkState(false);
    // Makes the SDK read its preferences again instead of keeping the last scenario's.
    SharedPreferences::g_prefLoaded = false;
    callJavaVoid(kHttp, "clearCookie", "()V");
    callJavaVoid(kFacebook, "logout", "()V");
    callJavaVoid(kPayment, "setPurchaseResultCallback", "(II)V", -1, -1);

    std::string error;
    // Writing a file creates the directory that the server gets as its root.
    dir.write("root/.keep", "");
    ASSERT_TRUE(server.Start({"--root", dir.path() + "root", "--client-key", kClientKey}, &error)) << error;
    api = server.Url() + "api";
    HttpRequest::setTestMode(api.c_str());
    // Has to come before load(), which reads from this directory.
    profile("writable", dir.path() + "w");
    callJavaVoid(kPreferences, "load", "()V");  // the new directory's store, empty
    // The client data holds the server's address, whose port is known only after Start.
    profile("clientdata", clientDataFor(R"({"gameid": "1", "clientkey": ")" + std::string(kClientKey) +
                                        R"(", "devurl": ")" + api + R"("})"));

    L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaopen_vornpublishsdk(L), 0);
    lua_register(L, "note", luaNote);
    ASSERT_EQ(luaL_dostring(L, kPrelude), 0) << lua_tostring(L, -1);
    lua_settop(L, 0);
}

// The order matters: stopping the server ends open requests, settle() runs their callbacks while L
// still exists, and s_current goes last because those callbacks may call note().
void SdkFlow::TearDown() {
    server.Stop();
    settle();
    lua_close(L);
    L = nullptr;
    for (const auto& key : m_properties) clearSystemProperty(key.c_str());
    m_properties.clear();
    clearCallbacks();
    s_current = nullptr;
}

// Requests still under way end now (the server is gone); their answers run before the state closes.
void SdkFlow::settle() {
    // Ends after five rounds in a row with an unchanged count and an empty queue, or after 300
    // rounds, about 3 s. The count need not reach zero, as some callbacks may stay registered.
    size_t last = nativeCallbacks();
    int still = 0;
    for (int i = 0; i < 300 && still < 5; ++i) {
        lua("VornSDK.updateCallbacks()");
        size_t now = nativeCallbacks();
        still = now == last && queueEmpty() ? still + 1 : 0;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The key "writable" becomes "vorn.writable". The full name is stored as a string, so the caller's
// key may be temporary.
void SdkFlow::profile(const char* key, const std::string& value) {
    std::string name = std::string("vorn.") + key;
    setSystemProperty(name.c_str(), value.c_str());
    m_properties.push_back(name);
}

void SdkFlow::start(Mode mode) {
    EXPECT_EQ(eval("VornSDK.initSDK()"), "true");
    if (mode == Mode::kTest) lua("VornSDK.setTestMode()");
}

void SdkFlow::lua(const std::string& chunk, size_t notes) {
    // Taken before the chunk runs, because the chunk may log at once. With 3 entries and notes = 2
    // the wait is for 5. With notes = 0 nothing is drained.
    size_t target = log.size() + notes;
    if (luaL_dostring(L, chunk.c_str()) != 0) ADD_FAILURE() << lua_tostring(L, -1) << "\n in: " << chunk;
    lua_settop(L, 0);
    if (notes) {
        EXPECT_TRUE(waitNotes(target)) << "waiting for " << notes << " notes after: " << chunk;
    }
}

bool SdkFlow::waitNotes(size_t count) {
    for (int i = 0; i < 2000; ++i) {
        // A Lua error raised while draining leaves its message on the stack; it is dropped and the
        // wait goes on.
        if (luaL_dostring(L, "VornSDK.updateCallbacks()") != 0) lua_settop(L, 0);
        if (log.size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string SdkFlow::eval(const std::string& expression) { return evalLua(L, expression); }

void SdkFlow::loginAsGuest() {
    lua("VornSDK.login(false, VornAuthInfo.setGuest(), loggedIn('login'), fail('login'))", 1);
}

size_t SdkFlow::serverCalls(const std::string& endpoint) const {
    // The " (" or ":" after the name keeps a longer endpoint out: "friend/get" does not count a
    // line for "friend/getlist".
    const std::string named = "[devserver] api " + endpoint + " (";
    const std::string anonymous = "[devserver] api " + endpoint + ":";
    std::istringstream in(server.Log());
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(named, 0) == 0 || line.rfind(anonymous, 0) == 0) ++count;
    return count;
}

void SdkFlow::noteServer(const std::string& endpoint) {
    note("server " + endpoint + ": " + std::to_string(serverCalls(endpoint)));
}

bool SdkFlow::waitForServer(const std::string& endpoint, size_t count) {
    for (int i = 0; i < 2000; ++i) {
        // The count is the total since the server started, not since this call.
        if (serverCalls(endpoint) >= count) return true;
        if (luaL_dostring(L, "VornSDK.updateCallbacks()") != 0) lua_settop(L, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void SdkFlow::faults(const std::string& json) {
    // The URL ends in a slash, which is cut off because the client takes just scheme, host and
    // port.
    httplib::Client client(server.Url().substr(0, server.Url().size() - 1));
    auto res = client.Post("/_faults", json, "application/json");
    ASSERT_TRUE(res) << "no answer to POST /_faults";
    ASSERT_EQ(res->status, 200) << res->body;
}

void SdkFlow::noteLogged(const std::string& text) {
    bool seen = false;
    // The log is checked before each drain, so a line already written costs no wait.
    for (int i = 0; i < 2000 && !(seen = logContains(text)); ++i) {
        if (luaL_dostring(L, "VornSDK.updateCallbacks()") != 0) lua_settop(L, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    note(seen ? "log: " + text : "no log line: " + text);
}

void SdkFlow::newPushToken() { callJavaVoid("com/vorngames/api/Vorn", "addPushToken", "()V"); }

std::string SdkFlow::preference(const char* key) const {
    // Keeps an absent key apart from one stored with an empty value.
    if (!SharedPreferences::contain(key)) return "<none>";
    std::string value;
    for (char c : SharedPreferences::get(key, "")) value += c == '\n' ? std::string("\\n") : std::string(1, c);
    return value;
}

void SdkFlow::storePreference(const char* key, const std::string& value) {
    // The test's thread does not return to Java, which would free local references, so they are
    // deleted by hand below.
    jstring k = javaString(key);
    jstring v = javaString(value.c_str());
    callJavaVoid(kPreferences, "set", "(Ljava/lang/String;Ljava/lang/String;)V", k, v);
    EXPECT_TRUE(callJavaBoolean(kPreferences, "save", "()Z"));
    jvmEnv()->DeleteLocalRef(k);
    jvmEnv()->DeleteLocalRef(v);
}

void SdkFlow::removePreference(const char* key) {
    jstring k = javaString(key);
    callJavaVoid(kPreferences, "remove", "(Ljava/lang/String;)V", k);
    EXPECT_TRUE(callJavaBoolean(kPreferences, "save", "()Z"));
    jvmEnv()->DeleteLocalRef(k);
}

TEST_P(FlowTable, Scenario) {
    GetParam().run(*this);
    // Compares the whole log, so a missing, extra or reordered entry fails the scenario.
    EXPECT_EQ(log, GetParam().expected);
}

std::string scenarioName(const ::testing::TestParamInfo<FlowScenario>& info) { return info.param.name; }

}  // namespace vorn::test
