/*
 * Carries JSON requests to the Java request component and turns the texts that come back into
 * parsed values or failure codes. Each request registers a success and a failure function with
 * JavaBridge and passes their ids to Java, which later answers through one of them. Callers
 * usually wrap their own failure callback with forwardFailure, which logs the error and restyles
 * its details as text.
 */
#include "sdk/http_request.h"

#include "sdk/java_bridge.h"
#include "sdk/java_classes.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "vorn/build_settings.h"

namespace VornSDK {

using java_classes::kHttpRequest;

bool g_testMode = false;

namespace {

// Calls onFailure unchecked, as do the two functions below; postRequestJSON has already replaced
// empty callbacks.
void failInvalidJson(const HttpRequest::FailureCallback& onFailure) {
    onFailure(-800, "invalid json", Json::Value(Json::objectValue));
}

void answerSuccess(const std::string& text, const HttpRequest::SuccessCallback& onSuccess,
                   const HttpRequest::FailureCallback& onFailure) {
    // Empty text is not valid JSON, so it has to be handled before the parser sees it.
    if (text.empty()) {
        onSuccess(Json::Value());
        return;
    }
    Json::Value answer;
    if (parseJson(text, answer))
        onSuccess(answer);
    else
        failInvalidJson(onFailure);
}

// The record {"errorCode": 5} becomes the code 5, "unknown error" and an empty object.
void answerFailure(const std::string& text, const HttpRequest::FailureCallback& onFailure) {
    Json::Value record;
    if (!parseJson(text, record)) {
        failInvalidJson(onFailure);
        return;
    }
    const Json::Value& otherInfos = member(record, "otherInfos");
    onFailure(jsonInt(member(record, "errorCode"), -999), jsonText(member(record, "errorMsg"), "unknown error"),
              otherInfos.isNull() ? Json::Value(Json::objectValue) : otherInfos);
}

}  // namespace

void HttpRequest::setClientKey(const char* key) { JavaBridge::callStatic<void>(kHttpRequest, "setClientKey", key); }

void HttpRequest::setSessionCookie(const char* cookie) {
    JavaBridge::callStatic<void>(kHttpRequest, "setSessionCookie", cookie);
}

void HttpRequest::setTestMode(const char* baseAddress) {
    JavaBridge::callStatic<void>(kHttpRequest, "setTestMode", baseAddress);
}

void HttpRequest::clearCookie() { JavaBridge::callStatic<void>(kHttpRequest, "clearCookie"); }

void HttpRequest::postRequestJSON(const char* path, Json::Value& body, bool sessionFlag, SuccessCallback onSuccess,
                                  FailureCallback onFailure) {
    // Empty callbacks become functions that do nothing, so the answer helpers can call them
    // without a check.
    if (!onSuccess) onSuccess = [](Json::Value) {};
    if (!onFailure) onFailure = [](int, std::string, Json::Value) {};
    // Both functions stay in JavaBridge's table until unregisterCallback is called with their ids.
    jcallback success{JavaBridge::registerCallback(
        [onSuccess, onFailure](JNIEnv*, JsonString text) { answerSuccess(text.json, onSuccess, onFailure); })};
    jcallback failure{
        JavaBridge::registerCallback([onFailure](JNIEnv*, JsonString text) { answerFailure(text.json, onFailure); })};
    // The argument types and their order form the JNI signature, here
    // (Ljava/lang/String;Ljava/lang/String;ZII)V, so changing either one looks for a different
    // Java method.
    JavaBridge::callStatic<void>(kHttpRequest, "postRequestJSON", path, styled(body), sessionFlag, success, failure);
}

void setTestMode() {
    // g_devUrl is read at this moment, so a later change to it takes effect only with another
    // call.
    std::string address = g_devUrl.empty() ? std::string(vorn::settings::kSdkTestApi) : g_devUrl;
    HttpRequest::setTestMode(address.c_str());
    g_testMode = true;
    PlatformDependencies::debugLog("setTestMode URL:%s", address.c_str());
}

bool isTestMode() { return g_testMode; }

// The operation pointer is kept until the answer arrives, so it must be a string literal or text
// that lives as long.
HttpRequest::FailureCallback forwardFailure(const char* operation, FailureCallback onFailure) {
    return [operation, onFailure](int code, std::string message, Json::Value otherInfos) {
        std::string infos = styled(otherInfos);
        if (isTestMode())
            PlatformDependencies::debugLog("%s failed, %d, %s, %s", operation, code, message.c_str(),
                                           loggableJson(otherInfos).c_str());
        if (onFailure) onFailure(code, message, JsonString(infos));
    };
}

}  // namespace VornSDK
