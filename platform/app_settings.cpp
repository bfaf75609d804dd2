#include "platform/app_settings.h"

#include <mutex>

#include "vorn/build_settings.h"

namespace vorn {

namespace {
std::mutex g_mutex;
std::string& versionUrl() {
    static std::string url = settings::kVersionUrl;
    return url;
}
}  // namespace

std::string GetVersionServerUrl() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return versionUrl();
}

void SetVersionServerUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_mutex);
    versionUrl() = url;
}

std::string DeriveReportUrl(const std::string& url, const std::string& script) {
    std::string out = url;
    size_t at = url.find("version.php");
    if (at != std::string::npos) out = url.substr(0, at) + script;
    if (out.size() > 255) out.resize(255);
    return out;
}

}  // namespace vorn
