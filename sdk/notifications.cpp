#include "sdk/notifications.h"

#include "sdk/platform_dependencies.h"

namespace VornSDK {

void registerRemoteNotification() {
    PlatformDependencies::debugLog("registerRemoteNotification.");
    PlatformDependencies::registerRemoteNotification();
}

void gameLaunched() {}

void addPushToken() {}

bool sendReferrer(std::string, int) { return false; }

void setLaunchInfo(std::string, std::string) {}

JsonString getLaunchInfo() { return JsonString("{}"); }

void removeLaunchInfo() {}

}  // namespace VornSDK
