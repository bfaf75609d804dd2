#pragma once
#include <string>

namespace ve {

// The game's application object. The platform glue calls these; run() performs
// instance initialisation and, if it succeeds, launch.
class Application {
public:
    Application();
    virtual ~Application();

    static Application* sharedApplication();

    virtual bool initInstance() { return true; }
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidReceiveMemoryWarning() {}
    virtual void applicationReachabilityChanged() {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const char* /*token*/) {}
    virtual void applicationDidReceiveRemoteNotification(const char* /*text*/) {}
    virtual void applicationDidActivate(const char* /*text*/) {}

    // 0 when launched; -1 when instance initialisation refused.
    int run();

    // Two-letter device language code ("en", "jp", "kr", "cn", "tw", ...).
    std::string getCurrentLanguageCode() const { return languageCode(); }
    static std::string languageCode();
    static void setCurrentLanguageCode(const std::string& code);
};

}  // namespace ve
