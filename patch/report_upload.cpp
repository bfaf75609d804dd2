/*
 * Sends a report as the body of one blocking HTTP POST. PostReport copies the text into a local
 * ReportUploadState, and libcurl pulls it from there through ReportReadCallback until the transfer
 * ends. The server's answer is thrown away.
 */
#include "patch/report_upload.h"

#include <curl/curl.h>

#include <cstring>

#include "patch/curl_downloader.h"

size_t ReportReadCallback(char* dst, size_t size, size_t count, void* p) {
    auto* state = static_cast<ReportUploadState*>(p);
    size_t room = size * count;
    size_t left = state->body.size() - state->position;
    // At the end of the body this is 0, which tells libcurl there is no more to send.
    size_t n = left < room ? left : room;
    std::memcpy(dst, state->body.data() + state->position, n);
    state->position += n;
    return n;
}

namespace {
size_t DiscardAnswer(char*, size_t size, size_t count, void*) { return size * count; }
}  // namespace

bool PostReport(const std::string& url, const std::string& report, long timeoutMs) {
    CurlGlobalInitOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    ReportUploadState state{report, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // No CURLOPT_POSTFIELDS is set, so the body comes from the read function and this gives its
    // length.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(report.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReportReadCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardAnswer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}
