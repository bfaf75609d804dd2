/*
 * Carries the SDK's platform calls over to static Java methods and writes its log lines. Plain
 * calls go straight through JavaBridge::callStatic. Calls with an answer first register a C++
 * lambda, then pass its id to Java, and the answer comes back to the lambda as one JSON text,
 * which is handed on, split or turned into an error code. initSDK differs in using JNI directly,
 * because it needs an instance method on the object that getInstance returns.
 */
#include "sdk/platform_dependencies.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/android_log.h"
#include "sdk/http_request.h"
#include "sdk/java_bridge.h"
#include "sdk/java_classes.h"
#include "sdk/sdk_util.h"

namespace VornSDK {

using namespace java_classes;

namespace {

constexpr const char kLogTag[] = "libvornsdk";

// The output is cut to 32 bytes per character of the format, terminator included: "launchInfo: %s"
// has 14 characters, so it gets 448 bytes and shows at most 447 characters. vsnprintf uses up
// args, so callers start and end a list of their own for each call.
void writeLog(int priority, const char* prefix, const char* format, va_list args) {
    size_t size = 32 * std::strlen(format);
    if (size == 0) size = 1;
    std::vector<char> buffer(size);
    std::vsnprintf(buffer.data(), size, format, args);
    vorn_android_log(priority, kLogTag, "%s %s", prefix, buffer.data());
}

// A Java callback id whose text is handed on unchanged. Callers register in signature order, one
// statement each, so the ids follow the arguments.
jcallback textCallback(callback<void(JsonString)> fn) {
    // The lambda keeps its own copy of fn, so the caller's may be gone when the answer arrives.
    // With an empty fn the text is dropped.
    return {JavaBridge::registerCallback([fn](JNIEnv*, JsonString text) {
        if (fn) fn(text);
    })};
}

// The payment class answers failures as {"code": "<decimal>", "msg": text}.
jcallback paymentFailureCallback(FailureCallback fn) {
    // {"code": "-5", "msg": "closed"} becomes fn(-5, "closed", "{}"). jsonText also takes a
    // numeric code; a missing code gives 0 and a missing msg an empty text. Text that cannot be
    // parsed is reported as -800 with the reader's messages.
    return {JavaBridge::registerCallback([fn](JNIEnv*, JsonString text) {
        if (!fn) return;
        Json::Value answer;
        std::string errors;
        if (!parseJson(text.json, answer, &errors)) {
            PlatformDependencies::debugLog("json parse failed: %s", errors.c_str());
            fn(-800, errors, JsonString("{}"));
            return;
        }
        fn(std::atoi(jsonText(member(answer, "code"), "").c_str()), jsonText(member(answer, "msg"), ""),
           JsonString("{}"));
    })};
}

}  // namespace

void PlatformDependencies::printLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLog(VORN_ANDROID_LOG_INFO, "[VORN]", format, args);
    va_end(args);
}

void PlatformDependencies::debugLog(const char* format, ...) {
    // The caller has evaluated the arguments before this test, so costly ones need their own
    // isTestMode() check at the call.
    if (!isTestMode()) return;
    va_list args;
    va_start(args, format);
    writeLog(VORN_ANDROID_LOG_DEBUG, "[VORN_DEBUG]", format, args);
    va_end(args);
}

void PlatformDependencies::switchOS(std::string) {
    vorn_android_log(VORN_ANDROID_LOG_WARN, kLogTag,
                     "[VORN] Warning: 'switchOS' function must be used in windows only.");
}

double PlatformDependencies::getTimeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

// True makes handleOpenURLScheme return before it stores the URL as launch information.
bool PlatformDependencies::handleOpenURL(std::string, std::string) { return true; }

// Fetches the Java singleton, then calls its start method; a failure at any step ends in false. A
// failed lookup or a throwing Java call leaves an exception pending, which has to be cleared
// before the next ordinary JNI call.
bool PlatformDependencies::initSDK() {
    JNIEnv* env = JavaBridge::getEnv();
    jclass cls = env ? JavaBridge::getCachedClass(kVorn) : nullptr;
    if (!cls) return false;
    jmethodID getInstance = env->GetStaticMethodID(cls, "getInstance", "()Lcom/vorngames/api/Vorn;");
    if (!getInstance) {
        vorn::jni::clearException(env);
        return false;
    }
    jobject vorn = env->CallStaticObjectMethod(cls, getInstance);
    if (vorn::jni::clearException(env) || !vorn) return false;
    bool started = false;
    jmethodID init = env->GetMethodID(cls, "initSDKAndroid", "()Z");
    if (init) {
        started = env->CallBooleanMethod(vorn, init) == JNI_TRUE;
        // After a Java exception the returned value means nothing, so it is overruled.
        if (vorn::jni::clearException(env)) started = false;
    } else {
        vorn::jni::clearException(env);
    }
    // Freed by hand, since a native thread that does not return to Java keeps its local references
    // until it detaches. cls stays, because it belongs to the bridge's cache.
    env->DeleteLocalRef(vorn);
    return started;
}

// The text is Base64 over encrypted JSON; readClientData decodes it.
std::string PlatformDependencies::getClientData() {
    return JavaBridge::callStatic<std::string>(kUtility, "getClientData");
}
std::string PlatformDependencies::getPackageName() {
    return JavaBridge::callStatic<std::string>(kUtility, "getPackageName");
}
std::string PlatformDependencies::getPackageVersion() {
    return JavaBridge::callStatic<std::string>(kUtility, "getPackageVersion");
}
// An empty name makes VornSDK::initSDK give up.
std::string PlatformDependencies::getMarketName() {
    return JavaBridge::callStatic<std::string>(kUtility, "getMarketName");
}
std::string PlatformDependencies::getCountryCode() {
    return JavaBridge::callStatic<std::string>(kUtility, "getCountryCode");
}
std::string PlatformDependencies::getPhoneNumber() {
    return JavaBridge::callStatic<std::string>(kUtility, "getPhoneNumber");
}
std::string PlatformDependencies::getMarketAccount() {
    return JavaBridge::callStatic<std::string>(kUtility, "getMarketAccount");
}
std::string PlatformDependencies::getDeviceModel() {
    return JavaBridge::callStatic<std::string>(kUtility, "getDeviceModel");
}
std::string PlatformDependencies::getOSVersion() {
    return JavaBridge::callStatic<std::string>(kUtility, "getOSVersion");
}
std::string PlatformDependencies::getDeviceId() {
    return JavaBridge::callStatic<std::string>(kUtility, "getDeviceIdOrMac");
}
// An empty token makes addPushToken return without sending.
std::string PlatformDependencies::getPushToken() {
    return JavaBridge::callStatic<std::string>(kNativeSupport, "getPushToken");
}

void PlatformDependencies::registerRemoteNotification() {
    JavaBridge::callStatic<void>(kNativeSupport, "registerRemoteNotification");
}
void PlatformDependencies::unregisterRemoteNotification() {
    JavaBridge::callStatic<void>(kNativeSupport, "unregisterRemoteNotification");
}
void PlatformDependencies::openWebView(const char* url) {
    JavaBridge::callStatic<void>(kNativeSupport, "openWebView", url);
}
void PlatformDependencies::openWebBrowser(const char* url) {
    JavaBridge::callStatic<void>(kNativeSupport, "openWebBrowser", url);
}

// Java gets an id to answer with, and the text of the answer is ignored. An empty fn still makes
// the round trip and then does nothing.
void PlatformDependencies::runAsync(callback<void()> fn) {
    jcallback id{JavaBridge::registerCallback([fn](JNIEnv*, JsonString) {
        if (fn) fn();
    })};
    JavaBridge::callStatic<void>(kNativeSupport, "runAsync", id);
}

// The session's login reads "fbid" and "fbaccess" from the success text. The ids are made in two
// statements because C++ does not fix the order in which the arguments of one call are evaluated.
void PlatformDependencies::facebookLogin(callback<void(JsonString)> onSuccess, callback<void(JsonString)> onFailure) {
    jcallback success = textCallback(onSuccess);
    jcallback failure = textCallback(onFailure);
    JavaBridge::callStatic<void>(kFacebook, "login", success, failure);
}
void PlatformDependencies::facebookLogout() { JavaBridge::callStatic<void>(kFacebook, "logout"); }
void PlatformDependencies::facebookUnregister() { JavaBridge::callStatic<void>(kFacebook, "unregister"); }

void PlatformDependencies::facebookGetFriends(callback<void(JsonString, JsonString, JsonString)> onSuccess,
                                              callback<void(JsonString)> onFailure) {
    // One JSON answer is split into three texts. {"app_fids": [7]} gives a list with 7 and then
    // two empty objects; text that cannot be parsed gives three empty objects, still through
    // onSuccess.
    jcallback success{JavaBridge::registerCallback([onSuccess](JNIEnv*, JsonString text) {
        if (!onSuccess) return;
        Json::Value answer = strToJson(text);
        auto part = [&answer](const char* name) {
            const Json::Value& value = member(answer, name);
            return JsonString(styled(value.isNull() ? Json::Value(Json::objectValue) : value));
        };
        onSuccess(part("app_fids"), part("app_finfos"), part("nonapp_finfos"));
    })};
    jcallback failure = textCallback(onFailure);
    JavaBridge::callStatic<void>(kFacebook, "getFriends", success, failure);
}

void PlatformDependencies::facebookFeedWithFeedDialog(JsonString params, callback<void(JsonString)> onSuccess,
                                                      callback<void(JsonString)> onFailure) {
    jcallback success = textCallback(onSuccess);
    jcallback failure = textCallback(onFailure);
    JavaBridge::callStatic<void>(kFacebook, "feedWithFeedDialog", params.json, success, failure);
}

void PlatformDependencies::facebookRequestWithRequestDialog(JsonString params, const char* a, const char* b,
                                                            callback<void(JsonString)> onSuccess,
                                                            callback<void(JsonString)> onFailure) {
    jcallback success = textCallback(onSuccess);
    jcallback failure = textCallback(onFailure);
    JavaBridge::callStatic<void>(kFacebook, "requestWithRequestDialog", params.json, a, b, success, failure);
}

void PlatformDependencies::purchaseCashProducts(const char* productId, const char* serial, FailureCallback onFailure) {
    jcallback failure = paymentFailureCallback(onFailure);
    JavaBridge::callStatic<void>(kPayment, "purchaseCashProduct", productId, serial, failure);
}

void PlatformDependencies::retrieveCashProducts(JsonString products, callback<void(JsonString)> onSuccess,
                                                FailureCallback onFailure) {
    jcallback success = textCallback(onSuccess);
    jcallback failure = paymentFailureCallback(onFailure);
    JavaBridge::callStatic<void>(kPayment, "retrieveCashProducts", products.json, success, failure);
}

// Two Java callbacks are folded into fn, whose bool tells them apart. The failure text is handed
// on whole, without the parsing that paymentFailureCallback does.
void PlatformDependencies::setPurchaseResultCallback(callback<void(bool, JsonString)> fn) {
    jcallback success{JavaBridge::registerCallback([fn](JNIEnv*, JsonString text) {
        debugLog("callback Success!! result : %s", text.json.c_str());
        if (fn) fn(true, text);
    })};
    jcallback failure{JavaBridge::registerCallback([fn](JNIEnv*, JsonString text) {
        debugLog("callback fail!! result :  %s", text.json.c_str());
        if (fn) fn(false, text);
    })};
    JavaBridge::callStatic<void>(kPayment, "setPurchaseResultCallback", success, failure);
}

}  // namespace VornSDK
