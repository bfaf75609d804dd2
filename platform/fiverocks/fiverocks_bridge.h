#pragma once
// Desktop stand-in for the FiveRocks analytics library's bridge class: the calls the game's
// "fiverocks" module makes, recorded so tests and the runner can read what was sent.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fiverocks {

class FiveRocksBridge {
public:
    static const char* getVersion();
    static void setDebugEnabled(bool enabled);
    static void setSecureTransportEnabled(bool enabled);
    static void setAppDataVersion(const char* version);
    static void setUserId(const char* id);
    static void setUserLevel(int level);
    static void setUserFriendCount(int count);
    static void setUserCohortVariable(int index, const char* value);
    static void startSession(const char* appId, const char* appKey);
    static void endSession();
    static void trackEvent(const char* category, const char* name, const char* p1, const char* p2);
    static void trackEvent(const char* category, const char* name, const char* p1, const char* p2, int64_t value);
    static void trackEvent(const char* category, const char* name, const char* p1, const char* p2, const char* n1,
                           int64_t v1, const char* n2, int64_t v2, const char* n3, int64_t v3);
    static void trackPurchase(const char* productId, const char* currency, double price, const char* campaign);
    static void trackException(const char* text);

    // One line per call: the function name and its arguments, "null" for null texts.
    static std::vector<std::string> recordedCalls();
    static void clearRecordedCalls();
};

}  // namespace fiverocks
