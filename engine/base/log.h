#pragma once
#include <functional>
#include <string>

namespace ve {

// The engine's log: one line per call. The default sink writes to standard error;
// the runner and tests install their own.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logText(const std::string& line);

using LogSink = std::function<void(const std::string& line)>;
// Returns the sink that was installed before.
LogSink setLogSink(LogSink sink);

// The engine's message box: shown without waiting for the player.
using MessageBoxSink = std::function<void(const std::string& message, const std::string& title)>;
void messageBox(const std::string& message, const std::string& title);
MessageBoxSink setMessageBoxSink(MessageBoxSink sink);

}  // namespace ve
