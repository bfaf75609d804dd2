#include "log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vorn::devserver {

namespace {
std::mutex g_logMutex;
std::atomic<bool> g_accessLog{true};
}  // namespace

std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void LogLine(const std::string& text) {
    const std::string line = "[devserver] " + Printable(text) + "\n";
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SetAccessLog(bool on) { g_accessLog = on; }
bool AccessLogOn() { return g_accessLog; }

}  // namespace vorn::devserver
