#pragma once
// Push notifications, launch information and the install-referrer report.
//
// Only registerRemoteNotification is complete here. The others are minimal stand-ins that keep
// their callers (start-up, login, the Java entry points) working until the push-token, referrer
// and launch-info services are written; each says what it does for now.
#include <string>

#include "sdk/json_string.h"

namespace VornSDK {

// Debug line "registerRemoteNotification." and the platform's registration.
void registerRemoteNotification();

// Stand-in: does nothing yet.
void gameLaunched();
// Stand-in: does nothing yet (the token is not sent).
void addPushToken();
// Stand-in: sends nothing yet and returns false.
bool sendReferrer(std::string event, int gameId);
// Stand-in: the launch information is not kept yet.
void setLaunchInfo(std::string url, std::string content);
// Stand-in: always the empty object "{}".
JsonString getLaunchInfo();
// Stand-in: does nothing yet.
void removeLaunchInfo();

}  // namespace VornSDK
