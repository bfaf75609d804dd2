#include "platform/app_settings.h"

#include <mutex>

#include "engine/app/host_api.h"
#include "vorn/build_settings.h"

namespace vorn {

namespace {
std::mutex g_mutex;
std::string& versionUrlOverride() {
    static std::string url;
    return url;
}
std::string& contentKeyOverride() {
    static std::string key;
    return key;
}
}  // namespace

std::string GetVersionServerUrl() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!versionUrlOverride().empty()) return versionUrlOverride();
    }
    // The runner's --version-url, else the build setting.
    return ve::hostSetting(VORN_HOST_SETTING_VERSION_URL, settings::kVersionUrl);
}

void SetVersionServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_mutex);
    versionUrlOverride() = url;
}

std::string GetContentPublicKey() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!contentKeyOverride().empty()) return contentKeyOverride();
    }
    return ve::hostSetting(VORN_HOST_SETTING_CONTENT_KEY, settings::kContentPublicKey);
}

void SetContentPublicKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    contentKeyOverride() = key;
}

std::string DeriveReportUrl(const std::string& url, const std::string& script) {
    std::string out = url;
    size_t at = url.find("version.php");
    if (at != std::string::npos) out = url.substr(0, at) + script;
    if (out.size() > 255) out.resize(255);
    return out;
}

}  // namespace vorn
