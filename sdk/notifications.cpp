/*
 * Keeps the server informed of the device's push token, holds the launch information in memory,
 * reports the stored install referrer and opens web pages. A push token passes from the platform
 * layer through a freshness check in SharedPreferences to a POST under "/c/GAMEID", using the
 * session's g_loggedin and g_gameId. postLoginProcess calls addPushToken, which does nothing
 * unless the login state is already set. The launch information does not depend on the session and
 * has its own mutex.
 */
#include "sdk/notifications.h"

#include <json/json.h>

#include <cstdint>
#include <mutex>

#include "sdk/http_request.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "vorn/build_settings.h"

namespace VornSDK {

namespace {

using PD = PlatformDependencies;
using Prefs = SharedPreferences;

constexpr int kPushTokenResendSeconds = 60 * 60 * 60;
constexpr int kPushTokenResendSecondsInTestMode = 60;

// The launch information: Java sets and reads it on its own threads (also while the process
// exits: never destroyed).
std::mutex& g_launchInfoMutex = *new std::mutex();
// Holds an object from the start, so getLaunchInfo gives an empty object, not null, before
// anything is set. Read or replace it only with g_launchInfoMutex held.
Json::Value& g_launchInfo = *new Json::Value(Json::objectValue);

const char* pushTokenKind() { return PD::isIOS() ? "apns" : "gcm"; }

}  // namespace

int pushTokenResendSeconds() { return isTestMode() ? kPushTokenResendSecondsInTestMode : kPushTokenResendSeconds; }

void registerRemoteNotification() {
    PD::debugLog("registerRemoteNotification.");
    PD::registerRemoteNotification();
}

void unregisterRemoteNotification() {
    if (!g_loggedin) {
        PD::debugLog("failed to unregisterRemoteNotification");
        return;
    }
    PD::debugLog("unregisterRemoteNotification.");
    PD::unregisterRemoteNotification();
    // Forgetting the token before the request means that the next addPushToken sends it again,
    // whatever the server answers here.
    removePushTokenDataFromPref();
    Json::Value body(Json::objectValue);
    body["type"] = pushTokenKind();
    std::string path = string_format("/c/%d/deltoken", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true, [](Json::Value) { PD::debugLog("delete remote token success."); },
        [](int, std::string, Json::Value) { PD::printLog("failed to delete remote token."); });
}

void addPushToken() {
    if (!g_isSDKInited) {
        PD::printLog("SDK is not initialized!");
        return;
    }
    std::string token = PD::getPushToken();
    if (!g_loggedin || token.empty()) return;

    int lastSent = Prefs::get<int>("LastTokenSent", 0);
    std::string lastKey = Prefs::get<std::string>("LastTokenKey", "");
    uint32_t now = currentSeconds();
    PD::debugLog("check pushtoken sent timestamp: lastSent(%d), current(%d)", lastSent, static_cast<int>(now));
    // Both times are 32-bit seconds subtracted in 64 bits, so the difference cannot overflow. With
    // the same token sent 3600 seconds ago, 3600 is below 216000 and nothing is sent; at exactly
    // 216000 it goes out again. A clock set back gives a negative age, which counts as fresh.
    int64_t age = static_cast<int64_t>(static_cast<int32_t>(now)) - lastSent;
    if (age < pushTokenResendSeconds() && !lastKey.empty() && lastKey == token) {
        PD::printLog("push token is not changed.");
        return;
    }

    Json::Value body(Json::objectValue);
    if (PD::isAndroid())
        body["gcm"] = token;
    else if (PD::isIOS())
        body["apns"] = token;
    // Stored before the request, so a second call while it is running finds the token fresh and
    // does not send it twice. The failure callback undoes this.
    Prefs::set<std::string>("LastTokenKey", token);
    Prefs::set<uint32_t>("LastTokenSent", now);
    Prefs::save();
    // The token itself never reaches the log.
    PD::debugLog("addPushToken, token(%zu characters)", token.size());
    std::string path = string_format("/c/%d/addtoken", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true, [](Json::Value) {},
        [](int code, std::string message, Json::Value) {
            PD::printLog("register push token failed, (code = [%d], msg=[%s])", code, message.c_str());
            removePushTokenDataFromPref();
        });
}

void removePushTokenDataFromPref() {
    Prefs::remove("LastTokenKey");
    Prefs::remove("LastTokenSent");
    Prefs::save();
}

void setLaunchInfo(std::string url, std::string content) {
    Json::Value info(Json::objectValue);
    if (!url.empty()) info["launchURL"] = url;
    if (!content.empty()) info["notificationContent"] = content;
    {
        std::lock_guard<std::mutex> lock(g_launchInfoMutex);
        // Replaces the whole record: a call with only a URL drops an earlier notificationContent,
        // and two empty texts leave an empty object.
        g_launchInfo = info;
    }
    if (isTestMode()) PD::debugLog("launchInfo: %s", styled(info).c_str());
}

JsonString getLaunchInfo() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(g_launchInfoMutex);
        text = styled(g_launchInfo);
    }
    PD::debugLog("getLaunchInfo: %s", text.c_str());
    return JsonString(text);
}

void removeLaunchInfo() {
    {
        std::lock_guard<std::mutex> lock(g_launchInfoMutex);
        g_launchInfo = Json::Value(Json::objectValue);
    }
    PD::debugLog("removeLaunchInfo");
}

bool handleOpenURLScheme(std::string url, std::string source) {
    if (url.empty()) return false;
    if (PD::handleOpenURL(url, source)) return true;
    setLaunchInfo(url, "");
    return false;
}

// True means only that the report was posted; its outcome is just logged. The referrer stays
// stored here, and postLoginProcess removes it once a login has carried it.
bool sendReferrer(std::string event, int gameId) {
    std::string referrer = Prefs::get<std::string>("Referrer", "");
    if (referrer.empty()) {
        PD::printLog("no referrer to send");
        return false;
    }
    Json::Value body(Json::objectValue);
    body["deviceid"] = PD::getDeviceId();
    body["referrer"] = referrer;
    body["packagename"] = PD::getPackageName();
    std::string path = string_format("/c/%d/%s", gameId, event.c_str());
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [event](Json::Value) { PD::printLog("sending referrer(%s) succeeded.", event.c_str()); },
        [event](int code, std::string message, Json::Value) {
            PD::printLog("sending referrer(%s) failed. (code=[%d], msg=[%s]", event.c_str(), code, message.c_str());
        });
    return true;
}

void gameLaunched() {
    if (Prefs::contain("FirstLaunched")) return;
    sendReferrer("launched", g_gameId);
}

void openCSWebPage() {
    // The base address is joined outside string_format, so its length does not count against the
    // buffer; the 36-character format below leaves room for 575 characters.
    std::string address = vorn::settings::kCustomerServiceUrl;
    address += string_format("/cs_page/?gameid=%d&market=%s&ver=%s", g_gameId, g_market.c_str(),
                             PD::getPackageVersion().c_str());
    if (g_loggedin) address += string_format("&uid=%d", g_auth.userId);
    PD::openWebBrowser(address.c_str());
}

void openWebView(const char* url) { PD::openWebView(url); }

bool initFacebook() { return true; }

}  // namespace VornSDK
