/*
 * Writes the bridge calls as text lines, such as setUserLevel(7), into one process-wide list. The
 * methods hand their name and arguments to record, which formats each argument with the put
 * overload for its type and appends the finished line under the lock. Readers get a copy of the
 * list, so they can walk through it while other threads go on recording.
 */
#include "platform/fiverocks/fiverocks_bridge.h"

#include <sstream>

namespace fiverocks {

namespace {
std::mutex g_mutex;
std::vector<std::string> g_calls;

// Streaming a null const char* is undefined behaviour, so null is replaced here. Other text goes
// in without quotes.
void put(std::ostringstream& out, const char* s) { out << (s ? s : "null"); }
void put(std::ostringstream& out, int64_t v) { out << v; }
void put(std::ostringstream& out, int v) { out << v; }
// Without this overload a bool would be promoted to int and recorded as 1 or 0.
void put(std::ostringstream& out, bool v) { out << (v ? "true" : "false"); }
// The stream's default precision keeps six significant digits: 4.99 stays 4.99, while 1234.567 is
// recorded as 1234.57.
void put(std::ostringstream& out, double v) { out << v; }

template <class... A>
void record(const char* fn, A... args) {
    std::ostringstream out;
    out << fn << "(";
    // Cleared after the first argument, so commas stand only between arguments; a call without any
    // gives "endSession()".
    bool first = true;
    ((out << (first ? "" : ","), put(out, args), first = false), ...);
    out << ")";
    // Taken only once the line is complete, so other threads wait for the append and not for the
    // formatting.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(out.str());
}
}  // namespace

const char* FiveRocksBridge::getVersion() {
    record("getVersion");
    return "desktop-1.0";
}
void FiveRocksBridge::setDebugEnabled(bool e) { record("setDebugEnabled", e); }
void FiveRocksBridge::setSecureTransportEnabled(bool e) { record("setSecureTransportEnabled", e); }
void FiveRocksBridge::setAppDataVersion(const char* v) { record("setAppDataVersion", v); }
void FiveRocksBridge::setUserId(const char* id) { record("setUserId", id); }
void FiveRocksBridge::setUserLevel(int level) { record("setUserLevel", level); }
void FiveRocksBridge::setUserFriendCount(int count) { record("setUserFriendCount", count); }
void FiveRocksBridge::setUserCohortVariable(int index, const char* value) {
    record("setUserCohortVariable", index, value);
}
void FiveRocksBridge::startSession(const char* a, const char* b) { record("startSession", a, b); }
void FiveRocksBridge::endSession() { record("endSession"); }
void FiveRocksBridge::trackEvent(const char* c, const char* n, const char* p1, const char* p2) {
    record("trackEvent", c, n, p1, p2);
}
void FiveRocksBridge::trackEvent(const char* c, const char* n, const char* p1, const char* p2, int64_t value) {
    record("trackEvent", c, n, p1, p2, value);
}
void FiveRocksBridge::trackEvent(const char* c, const char* n, const char* p1, const char* p2, const char* n1,
                                 int64_t v1, const char* n2, int64_t v2, const char* n3, int64_t v3) {
    record("trackEvent", c, n, p1, p2, n1, v1, n2, v2, n3, v3);
}
void FiveRocksBridge::trackPurchase(const char* id, const char* cur, double price, const char* campaign) {
    record("trackPurchase", id, cur, price, campaign);
}
void FiveRocksBridge::trackException(const char* text) { record("trackException", text); }

std::vector<std::string> FiveRocksBridge::recordedCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

void FiveRocksBridge::clearRecordedCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
}

}  // namespace fiverocks
