#pragma once
// The push token (sent when it changes or goes stale, deleted with the session), the launch
// information (how the app was opened), the install-referrer report and the web pages
// (customer service, web views). Game thread only, except the launch information, which the
// Java side sets and reads on its own threads.
#include <string>

#include "sdk/json_string.h"

namespace VornSDK {

// How long a sent push token stays fresh: 60 hours, 60 seconds in test mode.
int pushTokenResendSeconds();

// Debug line "registerRemoteNotification." and the platform's registration.
void registerRemoteNotification();
// Logged in only: the platform's unregistration, the stored token forgotten and deleted on the
// server (no callback; the outcome is logged).
void unregisterRemoteNotification();
// Sends the platform's push token after a login or when Java has a new one, unless the same
// token went out less than pushTokenResendSeconds() ago. A failed send forgets it.
void addPushToken();
void removePushTokenDataFromPref();

// The launch information: {"launchURL", "notificationContent"}, each only when not empty.
void setLaunchInfo(std::string url, std::string content);
JsonString getLaunchInfo();
void removeLaunchInfo();
// True when the platform took the URL (always on Android); otherwise it becomes the launch URL.
bool handleOpenURLScheme(std::string url, std::string source);

// Reports the stored install referrer for an event ("/c/GAMEID/EVENT"); false when none is stored.
bool sendReferrer(std::string event, int gameId);
// The first launch's report ("launched"), unless "FirstLaunched" is stored.
void gameLaunched();

// The customer-service site with the game, market, version and (logged in) user id.
void openCSWebPage();
void openWebView(const char* url);
// Nothing to start on this platform: true.
bool initFacebook();

}  // namespace VornSDK
