#pragma once
#include <string>

namespace vorn::devserver {

// One line on stderr per call, never interleaved between worker threads. Control bytes (and
// backslashes) in the text are escaped so a request cannot forge log lines.
void LogLine(const std::string& text);
void SetAccessLog(bool on);
bool AccessLogOn();

}  // namespace vorn::devserver
