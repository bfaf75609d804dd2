/*
 * Formats a printf-style message into one line, prints it to standard error and adds it to a
 * record of the latest lines. The print and the append happen under one lock, so the record keeps
 * the order of the output. Reading and clearing the record take the same lock.
 */
#include "platform/android_log.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

// Java threads log too (a callback id nobody registered), so the record is locked; and they may
// still log while the process exits, so it is never destroyed.
std::mutex& s_mutex = *new std::mutex();
std::deque<std::string>& s_lines = *new std::deque<std::string>();
constexpr size_t kMaxRecordedLines = 4096;

char levelLetter(int priority) {
    switch (priority) {
        case VORN_ANDROID_LOG_VERBOSE: return 'V';
        case VORN_ANDROID_LOG_DEBUG: return 'D';
        case VORN_ANDROID_LOG_INFO: return 'I';
        case VORN_ANDROID_LOG_WARN: return 'W';
        case VORN_ANDROID_LOG_ERROR: return 'E';
        default: return 'F';
    }
}

}  // namespace

int vorn_android_log(int priority, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, on its own copy: a va_list that has been read cannot be read again,
    // and the second pass needs args.
    int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is for vsnprintf's terminating null, which lands on the string's own
    // terminator.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);

    std::string line;
    line += levelLetter(priority);
    line += '/';
    line += tag ? tag : "";
    line += ": ";
    line += text;

    std::lock_guard<std::mutex> lock(s_mutex);
    std::fprintf(stderr, "%s\n", line.c_str());
    s_lines.push_back(std::move(line));
    // Each call adds one line, so removing one is enough: the 4097th push drops the oldest.
    if (s_lines.size() > kMaxRecordedLines) s_lines.pop_front();
    return length;
}

namespace vorn::android_log {

std::vector<std::string> recordedLines() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return {s_lines.begin(), s_lines.end()};
}

void clearRecordedLines() {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_lines.clear();
}

}  // namespace vorn::android_log
