#include "platform/app_settings.h"

#include <mutex>

#include "engine/app/host_api.h"
#include "vorn/build_settings.h"

namespace vorn {

namespace {

std::mutex g_mutex;

// A setting a program may set; until it does (or after it sets an empty text), the runner's
// setting of that key, else the build setting.
struct Overridable {
    std::string value;

    std::string Get(const char* hostKey, const char* built) const {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (!value.empty()) return value;
        }
        return ve::hostSetting(hostKey, built);
    }
    void Set(const std::string& v) {
        std::lock_guard<std::mutex> lock(g_mutex);
        value = v;
    }
};

Overridable& versionUrl() {
    static Overridable setting;
    return setting;
}

Overridable& contentKey() {
    static Overridable setting;
    return setting;
}

}  // namespace

std::string GetVersionServerUrl() { return versionUrl().Get(VORN_HOST_SETTING_VERSION_URL, settings::kVersionUrl); }

void SetVersionServerUrl(const std::string& url) { versionUrl().Set(url); }

std::string GetContentPublicKey() {
    return contentKey().Get(VORN_HOST_SETTING_CONTENT_KEY, settings::kContentPublicKey);
}

void SetContentPublicKey(const std::string& key) { contentKey().Set(key); }

std::string DeriveReportUrl(const std::string& url, const std::string& script) {
    std::string out = url;
    size_t at = url.find("version.php");
    if (at != std::string::npos) out = url.substr(0, at) + script;
    if (out.size() > 255) out.resize(255);
    return out;
}

}  // namespace vorn
