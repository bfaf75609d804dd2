/*
 * Builds the escaped stderr line before taking the lock, which covers just the write and flush;
 * the access-log switch is a separate atomic that LogLine itself does not consult.
 */
#include "log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "tools/common/tool_support.h"

namespace vorn::devserver {

namespace {
std::mutex g_logMutex;
std::atomic<bool> g_accessLog{true};
}  // namespace

void LogLine(const std::string& text) {
    const std::string line = "[devserver] " + tools::printableName(text) + "\n";
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SetAccessLog(bool on) { g_accessLog = on; }
bool AccessLogOn() { return g_accessLog; }

}  // namespace vorn::devserver
