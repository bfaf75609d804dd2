/*
 * Holds the current application object, runs its start-up and answers which language the game
 * should use. The language is worked out from the environment on the first request and then
 * remembered, unless setCurrentLanguageCode stored one before.
 */
#include "engine/app/application.h"

#include <cstdlib>

namespace ve {

namespace {
Application* g_app = nullptr;
std::string& storedLanguageCode() {
    static std::string code;
    return code;
}

// The device language from the environment, as a two-letter code of the game's tables.
std::string languageFromEnvironment() {
    const char* v = std::getenv("LC_ALL");
    if (!v || !*v) v = std::getenv("LANG");
    if (!v || !*v) return "en";
    std::string s(v);
    if (s.rfind("ja", 0) == 0) return "jp";
    if (s.rfind("ko", 0) == 0) return "kr";
    // Tested before plain zh, which would match these too: zh_TW.UTF-8 gives "tw", while
    // zh_CN.UTF-8 falls through to "cn".
    if (s.rfind("zh_TW", 0) == 0 || s.rfind("zh_HK", 0) == 0) return "tw";
    if (s.rfind("zh", 0) == 0) return "cn";
    if (s.size() >= 2 && s != "C" && s != "POSIX") return s.substr(0, 2);
    return "en";
}
}  // namespace

Application::Application() { g_app = this; }
Application::~Application() {
    // A newer application may have registered itself meanwhile; it then stays the shared one.
    if (g_app == this) g_app = nullptr;
}

Application* Application::sharedApplication() { return g_app; }

int Application::run() {
    if (!initInstance()) return -1;
    applicationDidFinishLaunching();
    return 0;
}

std::string Application::languageCode() {
    if (storedLanguageCode().empty()) storedLanguageCode() = languageFromEnvironment();
    return storedLanguageCode();
}

void Application::setCurrentLanguageCode(const std::string& code) { storedLanguageCode() = code; }

}  // namespace ve
