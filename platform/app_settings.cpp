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

std::string DeriveReportUrl(const std::string& url, const std::string& script) {
    std::string out = url;
    size_t at = url.find("version.php");
    if (at != std::string::npos) out = url.substr(0, at) + script;
    if (out.size() > 255) out.resize(255);
    return out;
}

}  // namespace vorn
