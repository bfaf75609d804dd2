// The SDK's Java calls and native entry points against the recording doubles in a real JVM.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/java_bridge.h"
#include "sdk/java_classes.h"
#include "sdk/jni_entry_points.h"
#include "sdk/platform_dependencies.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"

using namespace VornSDK;
using namespace vorn::test;
using PD = PlatformDependencies;

namespace {

class JavaCalls : public SdkFixture {};

struct ExpectedCall {
    const char* javaClass;  // JNI class name
    const char* method;
    const char* signature;          // as the SDK's Java classes declare it
    std::vector<std::string> args;  // "#n": the n-th callback id the call registered
};

// One SDK call may lead to several Java calls, listed in the order they must happen. Reading a
// preference, for example, first asks "contain" and then "get".
struct SignatureCase {
    const char* what;
    std::function<void()> invoke;
    std::vector<ExpectedCall> calls;
};

// Turns a JNI class name into the short form the doubles record: "com/vorngames/api/Vorn" with
// "getInstance" gives "Vorn.getInstance". A name without "/" or "$" is kept whole, since npos + 1
// wraps to 0.
std::string recordName(const ExpectedCall& call) {
    std::string cls = call.javaClass;
    std::string simple = cls.substr(cls.find_last_of("/$") + 1);
    return simple + "." + call.method;
}

// Asks the JVM itself for the method, independently of the SDK's own lookup. A wrong signature in
// the table is thus reported even if the recorded name and arguments match.
bool hasStaticMethod(const ExpectedCall& call) {
    JNIEnv* env = jvmEnv();
    jclass cls = env->FindClass(call.javaClass);
    if (!cls) {
        // A failed FindClass leaves a Java exception pending, and most JNI functions must not be
        // called until it is cleared.
        env->ExceptionClear();
        return false;
    }
    // Of the methods in the table, this one alone is called on an object, the one "getInstance"
    // returns. JNI has separate lookups for instance and static methods, so another instance
    // method would have to be added here.
    bool isInstance = std::string(call.method) == "initSDKAndroid";
    jmethodID id = isInstance ? env->GetMethodID(cls, call.method, call.signature)
                              : env->GetStaticMethodID(cls, call.method, call.signature);
    // A failed method lookup returns null and also raises an exception. Clearing does nothing when
    // the method was found.
    env->ExceptionClear();
    // The method id is no object reference, so it may still be compared after the class reference
    // is released.
    env->DeleteLocalRef(cls);
    return id != nullptr;
}

const char* const kUtility = java_classes::kUtility;
const char* const kSupport = java_classes::kNativeSupport;
const char* const kHttp = java_classes::kHttpRequest;
const char* const kPrefs = java_classes::kPreferences;
const char* const kPayment = java_classes::kPayment;
const char* const kFacebook = java_classes::kFacebook;
constexpr const char kString0[] = "()Ljava/lang/String;";
// Signature of the calls that take just two callback ids. In the purchase result call, for
// example, the first id reports success and the second failure.
constexpr const char kTwoIds[] = "(II)V";

void noText(JsonString) {}

}  // namespace

// Every Java method the SDK calls: the double must declare it with the signature of the SDK's
// Java classes, and the native call must reach it with its arguments in order.
TEST_F(JavaCalls, EveryMethodWithItsSignatureAndArguments) {
    // The same object is the request body and the source of the expected text, so the row does not
    // depend on how the JSON writer lays it out.
    Json::Value body(Json::objectValue);
    body["a"] = 1;
    // Arguments are compared as text, so the boolean of the request appears as "true". A null
    // callback still takes up an id, which is why rows passing nullptr expect "#0" and "#1" too.
    const SignatureCase cases[] = {
        {"initSDK",
         [] { PD::initSDK(); },
         {{java_classes::kVorn, "getInstance", "()Lcom/vorngames/api/Vorn;", {}},
          {java_classes::kVorn, "initSDKAndroid", "()Z", {}}}},
        {"getClientData", [] { PD::getClientData(); }, {{kUtility, "getClientData", kString0, {}}}},
        {"getPackageName", [] { PD::getPackageName(); }, {{kUtility, "getPackageName", kString0, {}}}},
        {"getPackageVersion", [] { PD::getPackageVersion(); }, {{kUtility, "getPackageVersion", kString0, {}}}},
        {"getMarketName", [] { PD::getMarketName(); }, {{kUtility, "getMarketName", kString0, {}}}},
        {"getCountryCode", [] { PD::getCountryCode(); }, {{kUtility, "getCountryCode", kString0, {}}}},
        {"getPhoneNumber", [] { PD::getPhoneNumber(); }, {{kUtility, "getPhoneNumber", kString0, {}}}},
        {"getMarketAccount", [] { PD::getMarketAccount(); }, {{kUtility, "getMarketAccount", kString0, {}}}},
        {"getDeviceModel", [] { PD::getDeviceModel(); }, {{kUtility, "getDeviceModel", kString0, {}}}},
        {"getOSVersion", [] { PD::getOSVersion(); }, {{kUtility, "getOSVersion", kString0, {}}}},
        {"getDeviceId", [] { PD::getDeviceId(); }, {{kUtility, "getDeviceIdOrMac", kString0, {}}}},
        {"getPushToken", [] { PD::getPushToken(); }, {{kSupport, "getPushToken", kString0, {}}}},
        {"registerRemoteNotification",
         [] { PD::registerRemoteNotification(); },
         {{kSupport, "registerRemoteNotification", "()V", {}}}},
        {"unregisterRemoteNotification",
         [] { PD::unregisterRemoteNotification(); },
         {{kSupport, "unregisterRemoteNotification", "()V", {}}}},
        {"openWebView",
         [] { PD::openWebView("http://a/"); },
         {{kSupport, "openWebView", "(Ljava/lang/String;)V", {"http://a/"}}}},
        {"openWebBrowser",
         [] { PD::openWebBrowser("http://b/"); },
         {{kSupport, "openWebBrowser", "(Ljava/lang/String;)V", {"http://b/"}}}},
        {"runAsync", [] { PD::runAsync([] {}); }, {{kSupport, "runAsync", "(I)V", {"#0"}}}},
        {"facebookLogin", [] { PD::facebookLogin(noText, noText); }, {{kFacebook, "login", kTwoIds, {"#0", "#1"}}}},
        {"facebookLogout", [] { PD::facebookLogout(); }, {{kFacebook, "logout", "()V", {}}}},
        {"facebookUnregister", [] { PD::facebookUnregister(); }, {{kFacebook, "unregister", "()V", {}}}},
        {"facebookGetFriends",
         [] { PD::facebookGetFriends([](JsonString, JsonString, JsonString) {}, noText); },
         {{kFacebook, "getFriends", kTwoIds, {"#0", "#1"}}}},
        {"facebookFeedWithFeedDialog",
         [] { PD::facebookFeedWithFeedDialog(JsonString("{\"m\":1}"), noText, noText); },
         {{kFacebook, "feedWithFeedDialog", "(Ljava/lang/String;II)V", {"{\"m\":1}", "#0", "#1"}}}},
        {"facebookRequestWithRequestDialog",
         [] { PD::facebookRequestWithRequestDialog(JsonString("{}"), "hello", "11,12", noText, noText); },
         {{kFacebook,
           "requestWithRequestDialog",
           "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)V",
           {"{}", "hello", "11,12", "#0", "#1"}}}},
        {"purchaseCashProducts",
         [] { PD::purchaseCashProducts("gem100", "sn-1", nullptr); },
         {{kPayment, "purchaseCashProduct", "(Ljava/lang/String;Ljava/lang/String;I)V", {"gem100", "sn-1", "#0"}}}},
        {"retrieveCashProducts",
         [] { PD::retrieveCashProducts(JsonString("{\"p\":[]}"), noText, nullptr); },
         {{kPayment, "retrieveCashProducts", "(Ljava/lang/String;II)V", {"{\"p\":[]}", "#0", "#1"}}}},
        {"setPurchaseResultCallback",
         [] { PD::setPurchaseResultCallback(nullptr); },
         {{kPayment, "setPurchaseResultCallback", kTwoIds, {"#0", "#1"}}}},
        {"setClientKey",
         [] { HttpRequest::setClientKey("key"); },
         {{kHttp, "setClientKey", "(Ljava/lang/String;)V", {"key"}}}},
        {"setSessionCookie",
         [] { HttpRequest::setSessionCookie("S=1"); },
         {{kHttp, "setSessionCookie", "(Ljava/lang/String;)V", {"S=1"}}}},
        {"setTestMode",
         [] { HttpRequest::setTestMode("http://test/"); },
         {{kHttp, "setTestMode", "(Ljava/lang/String;)V", {"http://test/"}}}},
        {"clearCookie", [] { HttpRequest::clearCookie(); }, {{kHttp, "clearCookie", "()V", {}}}},
        {"postRequestJSON",
         [&body] { HttpRequest::postRequestJSON("/c/1/x", body, true, nullptr, nullptr); },
         {{kHttp,
           "postRequestJSON",
           "(Ljava/lang/String;Ljava/lang/String;ZII)V",
           {"/c/1/x", body.toStyledString(), "true", "#0", "#1"}}}},
        {"load", [] { SharedPreferences::load(); }, {{kPrefs, "load", "()V", {}}}},
        {"save", [] { SharedPreferences::save(); }, {{kPrefs, "save", "()Z", {}}}},
        {"contain", [] { SharedPreferences::contain("k"); }, {{kPrefs, "contain", "(Ljava/lang/String;)Z", {"k"}}}},
        {"set",
         [] { SharedPreferences::_set("k", "v"); },
         {{kPrefs, "set", "(Ljava/lang/String;Ljava/lang/String;)V", {"k", "v"}}}},
        {"get",
         [] { SharedPreferences::_get("k", "d"); },
         {{kPrefs, "contain", "(Ljava/lang/String;)Z", {"k"}},
          {kPrefs, "get", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", {"k", "d"}}}},
        {"remove", [] { SharedPreferences::remove("k"); }, {{kPrefs, "remove", "(Ljava/lang/String;)V", {"k"}}}},
    };
    for (const auto& c : cases) {
        clearRecordedCalls();
        // Read before the call, because ids are handed out in sequence from this counter. If it
        // stands at 40, "#0" becomes 40 and "#1" becomes 41. A callback registered anywhere else
        // in between would shift these numbers.
        int firstId = JavaBridge::g_index;
        c.invoke();
        std::vector<RecordedCall> calls = recordedCalls();
        // Has to be an ASSERT, since the loop below uses one index for both lists.
        ASSERT_EQ(calls.size(), c.calls.size()) << c.what;
        for (size_t i = 0; i < calls.size(); ++i) {
            const ExpectedCall& expected = c.calls[i];
            EXPECT_TRUE(hasStaticMethod(expected)) << c.what << ": " << expected.method << expected.signature;
            EXPECT_EQ(calls[i].name, recordName(expected)) << c.what;
            std::vector<std::string> args;
            for (const auto& arg : expected.args)
                args.push_back(arg[0] == '#' ? std::to_string(firstId + std::stoi(arg.substr(1))) : arg);
            EXPECT_EQ(calls[i].args, args) << c.what;
        }
    }
}

TEST_F(JavaCalls, TextResultsAndNullStrings) {
    setJavaResult("getMarketName", "ONE");
    EXPECT_EQ(PD::getMarketName(), "ONE");
    // A Java null cannot be told from an empty text on the native side: both arrive as "".
    setJavaResult("getMarketName", nullptr);
    EXPECT_EQ(PD::getMarketName(), "");
    // U+1F600 is one surrogate pair in Java and four bytes of UTF-8 here, in both directions.
    setJavaResult("getMarketName", "\xF0\x9F\x98\x80");
    EXPECT_EQ(PD::getMarketName(), "\xF0\x9F\x98\x80");
    // JNI's own modified UTF-8 would spell this character as two three-byte surrogates, six bytes
    // in all. Plain JNI string functions in the bridge would therefore fail these comparisons.
    PD::openWebView("a\xF0\x9F\x98\x80");
    const std::vector<RecordedCall> opened = recordedCalls("NativeSupport.openWebView");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].args, std::vector<std::string>{"a\xF0\x9F\x98\x80"});
    EXPECT_EQ(PD::getOSName(), "Android");
    EXPECT_TRUE(PD::isAndroid());
    EXPECT_FALSE(PD::isIOS() || PD::isWindows());
}

TEST_F(JavaCalls, SwitchOsOnlyWarns) {
    PD::switchOS("windows");
    // The call must not reach Java at all; the warning is what it leaves behind.
    EXPECT_TRUE(recordedCalls().empty());
    EXPECT_TRUE(logContains("W/libvornsdk: [VORN] Warning: 'switchOS' function must be used in windows only."));
}

TEST_F(JavaCalls, LogLinesAndTestMode) {
    g_testMode = false;
    PD::printLog("value %d", 5);
    PD::debugLog("hidden %d", 6);
    g_testMode = true;
    PD::debugLog("shown %d", 7);
    // The whole list is compared, so the debug line written while test mode was off must be
    // missing, not merely out of place. printLog writes in either mode.
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"I/libvornsdk: [VORN] value 5", "D/libvornsdk: [VORN_DEBUG] shown 7"}));
}

// Java answers through CallNative; the callbacks wrap the texts per operation.
TEST_F(JavaCalls, CallbackTextsPerOperation) {
    std::vector<std::string> got;
    // Stores the text exactly as the callback receives it, so any wrapping done by an operation
    // shows up in the comparison.
    auto collect = [&](JsonString t) { got.push_back(t.json); };

    PD::facebookLogin(collect, collect);
    RecordedCall login = recordedCalls("NativeFacebook.login").back();
    // The first argument of the recorded call is the id of the success callback. Login passes the
    // answer through unchanged.
    answerFromJava(std::stoi(login.args[0]), "{\"fbid\":\"5\"}");
    updateCallbacks();
    EXPECT_EQ(got, (std::vector<std::string>{"{\"fbid\":\"5\"}"}));

    got.clear();
    PD::facebookGetFriends(
        [&](JsonString ids, JsonString app, JsonString other) {
            got = {ids.json, app.json, other.json};
        },
        collect);
    RecordedCall friends = recordedCalls("NativeFacebook.getFriends").back();
    // One Java answer is split over the three parameters of the callback. The part for other
    // friends is left out here and must arrive as an empty object, written "{}" with a line break
    // by the styled writer.
    answerFromJava(std::stoi(friends.args[0]), R"({"app_fids": ["1"], "app_finfos": {"1": {"name": "a"}}})");
    updateCallbacks();
    Json::Value ids(Json::arrayValue);
    ids.append("1");
    Json::Value app(Json::objectValue);
    app["1"]["name"] = "a";
    EXPECT_EQ(got, (std::vector<std::string>{ids.toStyledString(), app.toStyledString(), "{}\n"}));

    struct Failure {
        int code;
        std::string message;
        std::string data;
    };
    std::vector<Failure> failures;
    auto failure = [&](int code, std::string message, JsonString data) {
        failures.push_back({code, message, data.json});
    };
    PD::purchaseCashProducts("gem", "sn", failure);
    int failureId = std::stoi(recordedCalls("NativePayment.purchaseCashProduct").back().args[2]);
    // The code comes as the text "12" and has to reach the callback as the number 12. The "msg"
    // member becomes the message, and the data is an empty object.
    answerFromJava(failureId, R"({"code":"12","msg":"x"})");
    // Text that is not JSON still has to end in the failure callback, with code -800. It is sent
    // to the same id, so a registered callback must survive its first answer.
    answerFromJava(failureId, "store exploded");
    updateCallbacks();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].code, 12);
    EXPECT_EQ(failures[0].message, "x");
    EXPECT_EQ(failures[0].data, "{}");
    EXPECT_EQ(failures[1].code, -800);
    // Only a non-empty message is required, so its wording may change freely.
    EXPECT_FALSE(failures[1].message.empty());
    EXPECT_EQ(failures[1].data, "{}");

    std::vector<std::pair<bool, std::string>> results;
    // A single callback is registered under two ids, and the id that Java answers on decides the
    // flag: the first gives true, the second false.
    PD::setPurchaseResultCallback([&](bool ok, JsonString text) { results.emplace_back(ok, text.json); });
    RecordedCall purchase = recordedCalls("NativePayment.setPurchaseResultCallback").back();
    answerFromJava(std::stoi(purchase.args[0]), "{\"ok\":1}");
    answerFromJava(std::stoi(purchase.args[1]), "{\"ok\":0}");
    // Both answers wait until this one update, which has to deliver them in the order they came
    // in.
    updateCallbacks();
    EXPECT_EQ(results, (std::vector<std::pair<bool, std::string>>{{true, "{\"ok\":1}"}, {false, "{\"ok\":0}"}}));
    EXPECT_TRUE(logContains("[VORN_DEBUG] callback Success!! result : {\"ok\":1}"));
    EXPECT_TRUE(logContains("[VORN_DEBUG] callback fail!! result :  {\"ok\":0}"));

    bool ran = false;
    PD::runAsync([&] { ran = true; });
    // runAsync hands no text to its function, so whatever Java sends only triggers the run.
    answerFromJava(std::stoi(recordedCalls("NativeSupport.runAsync").back().args[0]), "anything");
    EXPECT_FALSE(ran) << "a Java answer only queues";
    updateCallbacks();
    EXPECT_TRUE(ran);
}

TEST_F(JavaCalls, CallNativeWithUnknownIdOrNullText) {
    std::vector<std::string> got;
    // Registers directly on the bridge, without an operation around it, so the text seen is the
    // bridge's own. A null from Java becomes an empty string.
    int id = JavaBridge::registerCallback([&](JNIEnv*, JsonString t) { got.push_back(t.json); });
    answerFromJava(id, nullptr);
    updateCallbacks();
    EXPECT_EQ(got, (std::vector<std::string>{""}));

    // From here on the id is unknown. A late answer from Java must be logged and dropped, neither
    // crashing nor running the old callback.
    callJavaVoid(java_classes::kNativeSupport, "UnregisterNativeCallback", "(I)V", static_cast<jint>(id));
    EXPECT_TRUE(logContains("unregister callback: " + std::to_string(id)));
    answerFromJava(id, "{}");
    EXPECT_TRUE(logContains("E/libvornsdk: [VORN] Native callback error: Can't find callback in map."));
    {
        // The queue is shared under this mutex, so even a look at it takes the lock. The inner
        // block gives the lock back before updateCallbacks works on the same queue, as one thread
        // cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        EXPECT_TRUE(g_callbackList.empty());
    }
    updateCallbacks();
    // The count is still 1 from the null text above, so the dropped answer did not reach the
    // callback by another way.
    EXPECT_EQ(got.size(), 1u);
}

// A failed lookup gives the empty value of the return type: "" for text, false for a boolean and
// null for a class. The later calls also show that a failure leaves no pending exception that
// would upset the next lookup.
TEST_F(JavaCalls, MissingClassOrMethodGivesDefaults) {
    EXPECT_EQ((JavaBridge::callStatic<std::string>("com/vorngames/api/NoSuchClass", "x")), "");
    EXPECT_TRUE(logContains("JavaBridge failed to find and cache class com/vorngames/api/NoSuchClass."));
    EXPECT_FALSE((JavaBridge::callStatic<bool>(java_classes::kUtility, "noSuchMethod")));
    EXPECT_EQ(JavaBridge::getCachedClass("com/vorngames/api/NoSuchClass"), nullptr);
}

TEST_F(JavaCalls, EntryPointsFromJava) {
    const char* vorn = java_classes::kVorn;
    // Sets the native state directly and reads it back through Java, which proves that the entry
    // point is bound to the right native function.
    g_gameId = 77;
    EXPECT_EQ(callJavaInt(vorn, "getGameid", "()I"), 77);
    g_auth.userId = 1234;
    EXPECT_EQ(callJavaInt(vorn, "getLoggedInUid", "()I"), 1234);
    // The launch-info entries are bound (a Java exception fails the call) and take null texts;
    // what they keep and answer is the SDK's, checked with the launch info itself.
    callJavaString(vorn, "getLaunchInfo", "()Ljava/lang/String;");
    callJavaVoid(vorn, "setLaunchInfo", "(Ljava/lang/String;Ljava/lang/String;)V", nullptr, nullptr);
    callJavaVoid(vorn, "removeLaunchInfo", "()V");
    callJavaVoid(vorn, "gameLaunched", "()V");
    callJavaVoid(vorn, "addPushToken", "()V");
    // The result of this call is not compared. The line only requires that the entry is bound and
    // accepts a text with a number.
    callJavaVoid(java_classes::kUtility, "sendReferrer", "(Ljava/lang/String;I)V", javaString("launched"), 1);

    g_testMode = false;
    callJavaVoid(vorn, "setTestMode", "()V");
    EXPECT_TRUE(g_testMode);
    // The switch goes both ways: Java calls into native code, which sets its own flag and calls
    // Java once so that the HTTP class learns of it too.
    EXPECT_EQ(recordedCalls("NativeHttpRequest.setTestMode").size(), 1u);

    // Forget what earlier calls cached (the references are left to the VM), so initSDK must cache.
    JavaBridge::g_globalRefClasses.clear();
    // Drops the calls recorded so far, so that the count of initSDKAndroid below comes from this
    // initSDK alone.
    clearRecordedCalls();
    // Starts in Java, enters native code, and from there calls back into Java's initSDKAndroid
    // within the same call.
    EXPECT_TRUE(callJavaBoolean(vorn, "initSDK", "()Z"));
    for (const char* name :
         {java_classes::kUtility, java_classes::kVorn, java_classes::kNativeSupport, java_classes::kKakao,
          java_classes::kPreferences, java_classes::kHttpRequest, java_classes::kPayment})
        EXPECT_EQ(JavaBridge::g_globalRefClasses.count(name), 1u) << name;
    // Holds only because the cache was emptied above; an earlier Facebook call in the same process
    // could have left its class there.
    EXPECT_EQ(JavaBridge::g_globalRefClasses.count(java_classes::kFacebook), 0u)
        << "the Facebook class is looked up on first use";
    EXPECT_EQ(recordedCalls("Vorn.initSDKAndroid").size(), 1u);
    EXPECT_TRUE(g_isSDKInited);
}
