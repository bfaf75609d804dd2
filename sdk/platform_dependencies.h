#pragma once
// The SDK's per-OS layer: device facts, logging, Facebook, store payments, notifications, web
// pages and the Java side's start-up. This is the Android edition: every Java call goes to a
// static method of a class under "com/vorngames/api/".
#include <string>

#include "sdk/sdk_types.h"

namespace VornSDK {

class PlatformDependencies {
public:
    static bool isAndroid() { return true; }
    static bool isIOS() { return false; }
    static bool isWindows() { return false; }
    static std::string getOSName() { return "Android"; }
    static void switchOS(std::string name);
    static double getTimeOfDay();
    static bool handleOpenURL(std::string url, std::string source);

    // Vorn.getInstance().initSDKAndroid().
    static bool initSDK();

    static std::string getClientData();
    static std::string getPackageName();
    static std::string getPackageVersion();
    static std::string getMarketName();
    static std::string getCountryCode();
    static std::string getPhoneNumber();
    static std::string getMarketAccount();
    static std::string getDeviceModel();
    static std::string getOSVersion();
    static std::string getDeviceId();
    static std::string getPushToken();

    static void registerRemoteNotification();
    static void unregisterRemoteNotification();
    static void openWebView(const char* url);
    static void openWebBrowser(const char* url);
    // `fn` runs from the callback queue after a turn through the Java layer.
    static void runAsync(callback<void()> fn);

    static void facebookLogin(callback<void(JsonString)> onSuccess, callback<void(JsonString)> onFailure);
    static void facebookLogout();
    static void facebookUnregister();
    // Success: the ids of friends using the app, the app friends, the other friends.
    static void facebookGetFriends(callback<void(JsonString, JsonString, JsonString)> onSuccess,
                                   callback<void(JsonString)> onFailure);
    static void facebookFeedWithFeedDialog(JsonString params, callback<void(JsonString)> onSuccess,
                                           callback<void(JsonString)> onFailure);
    static void facebookRequestWithRequestDialog(JsonString params, const char* a, const char* b,
                                                 callback<void(JsonString)> onSuccess,
                                                 callback<void(JsonString)> onFailure);

    static void purchaseCashProducts(const char* productId, const char* serial, FailureCallback onFailure);
    static void retrieveCashProducts(JsonString products, callback<void(JsonString)> onSuccess,
                                     FailureCallback onFailure);
    static void setPurchaseResultCallback(callback<void(bool, JsonString)> fn);

    // "[VORN] %s" at INFO, always.
    static void printLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "[VORN_DEBUG] %s" at DEBUG, in test mode only.
    static void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace VornSDK
