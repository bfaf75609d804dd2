#pragma once
#include <cstddef>
#include <string>

// Report uploads to the content server ("luadump.php", "logreport.php"): one POST,
// the report as the body, performed on the calling thread. Failures are ignored by callers.
struct ReportUploadState {
    std::string body;  // a private copy: the caller's text may go away
    size_t position = 0;
};

// libcurl read function over a ReportUploadState.
size_t ReportReadCallback(char* dst, size_t size, size_t count, void* state);

// Bounded in time so a dead server cannot hang the calling (often the GL) thread.
constexpr long kReportUploadTimeoutSeconds = 10;

// Returns whether the transfer itself succeeded within timeoutMs.
bool PostReport(const std::string& url, const std::string& report, long timeoutMs = kReportUploadTimeoutSeconds * 1000);
