#pragma once
// Desktop stand-in for the Android log (__android_log_print): a line goes to standard error as
// "<level letter>/<tag>: <text>" and is kept in a bounded record that tests read back.
#include <string>
#include <vector>

enum VornAndroidLogPriority {
    VORN_ANDROID_LOG_VERBOSE = 2,
    VORN_ANDROID_LOG_DEBUG = 3,
    VORN_ANDROID_LOG_INFO = 4,
    VORN_ANDROID_LOG_WARN = 5,
    VORN_ANDROID_LOG_ERROR = 6,
};

int vorn_android_log(int priority, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

namespace vorn::android_log {

// The most recent lines, oldest first, in the form written to standard error ("I/libvornsdk: [VORN] ...").
std::vector<std::string> recordedLines();
void clearRecordedLines();

}  // namespace vorn::android_log
