/*
 * Sends log lines and message boxes to replaceable sinks. log() formats and passes the text to
 * logText(), and a message box with no sink of its own ends up there too. One mutex guards both
 * sinks.
 */
#include "engine/base/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace ve {

namespace {
std::mutex g_logMutex;
LogSink& sink() {
    static LogSink s;
    return s;
}
MessageBoxSink& boxSink() {
    static MessageBoxSink s;
    return s;
}

std::string escapeLineBreaks(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}
}  // namespace

void logText(const std::string& line) {
    LogSink s;
    {
        // The sink is copied under the lock but called outside it, so a sink may itself log or
        // install another sink without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_logMutex);
        s = sink();
    }
    if (s) {
        s(line);
        return;
    }
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void log(const char* fmt, ...) {
    char stackBuf[1024];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy.
    va_copy(ap2, ap);
    int n = std::vsnprintf(stackBuf, sizeof stackBuf, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    // n leaves out the terminator: 1023 characters still fit, 1024 take the heap path.
    if (static_cast<size_t>(n) < sizeof stackBuf) {
        va_end(ap2);
        logText(std::string(stackBuf, static_cast<size_t>(n)));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap2);
    va_end(ap2);
    logText(std::string(big.data(), static_cast<size_t>(n)));
}

// A logText() call that has already copied the old sink may still run it after this returns.
LogSink setLogSink(LogSink s) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

void messageBox(const std::string& message, const std::string& title) {
    MessageBoxSink s;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        s = boxSink();
    }
    if (s) {
        s(message, title);
        return;
    }
    // Runs after the lock is released, as logText() takes the same mutex. Escaping keeps a message
    // with line breaks on one log line.
    logText("message box: " + escapeLineBreaks(title) + ": " + escapeLineBreaks(message));
}

MessageBoxSink setMessageBoxSink(MessageBoxSink s) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    MessageBoxSink old = std::move(boxSink());
    boxSink() = std::move(s);
    return old;
}

}  // namespace ve
