#pragma once
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patch/content_release.h"

// One HTTP GET into memory or into a file, with a running CRC-32 and a completeness
// test. Reused for many transfers: every Init resets the URL, buffer and byte count.
// Only http and https are accepted, redirects included; certificate checks stay on.
class CURLDownloader {
public:
    using ErrorCallback = std::function<void(const char* kind, const char* detail)>;

    explicit CURLDownloader(size_t bufferCapacity);
    virtual ~CURLDownloader();
    CURLDownloader(const CURLDownloader&) = delete;
    CURLDownloader& operator=(const CURLDownloader&) = delete;

    bool Init(const std::string& url);
    bool Init(const std::string& url, const std::string& path);
    bool Init(const std::string& url, const std::string& path, uint32_t crc);
    bool Init(const std::string& url, const std::string& path, uint32_t crc, ErrorCallback callback);

    void AddHeader(const std::string& header);
    void ClearHeader();
    void SetErrorCallback(ErrorCallback callback) { m_errorCallback = std::move(callback); }
    // While the flag is set, transfers of this handle stop at their next progress check.
    void SetAbortFlag(const std::atomic<bool>* flag);
    // The SHA-256 the body of the following transfers must have (a signed release's), computed
    // as the bytes arrive; none: not computed. A mismatch makes IsCompleted false and is reported
    // through the error callback with the kind "HASH ERROR". Kept across Init calls.
    void SetExpectedSha256(const std::optional<vorn::patch::Sha256Digest>& digest);
    // The last transfer failed its SHA-256 check.
    bool Sha256Mismatched() const { return m_sha256Mismatched; }

    bool Download();
    // The transfer's own result when a multi handle ran it (CURLMsg's data.result).
    void SetTransferResult(CURLcode result) { m_result = result; }
    long GetStatusCode() const;
    long GetContentSize() const;
    bool IsCompleted();
    // Why the last transfer is not complete, for the log ("Couldn't connect to server: ...",
    // "HTTP status 404", "12 of 300 bytes", ...); empty when it is complete.
    std::string FailureReason() const;
    std::string GetStringFromBuffer() const;
    void FlushBuffer();
    void Close();

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);

    // Public so that callers can add it to a multi handle.
    CURL* m_curl = nullptr;

    int32_t GetReceived() const { return m_received; }
    uint32_t GetCrc() const { return m_crc; }
    const std::string& GetUrl() const { return m_url; }
    // Number of writes to the output file since construction (write-behind buffer check).
    size_t GetFileWriteCount() const { return m_fileWrites; }
    // File mode: the output file could not be opened, or a write or its close failed since the
    // last Init. The body may then be complete on the wire but not on disk.
    bool HasWriteError() const { return m_writeFailed; }

protected:
    size_t OnChunk(const char* data, size_t size, size_t count);

    curl_slist* m_headers = nullptr;
    FILE* m_file = nullptr;
    int32_t m_received = 0;
    std::vector<char> m_buffer;
    uint32_t m_crc = 0;
    uint32_t m_expectedCrc = 0;
    bool m_checkCrc = false;
    std::string m_url;
    ErrorCallback m_errorCallback;
    std::optional<vorn::patch::Sha256Digest> m_expectedSha256;
    std::unique_ptr<vorn::patch::Sha256> m_sha256;  // made with the first expectation
    vorn::patch::Sha256Digest m_receivedSha256{};
    bool m_sha256Mismatched = false;

private:
    static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    size_t m_capacity;
    const std::atomic<bool>* m_abort = nullptr;
    CURLcode m_result = CURLE_OK;
    char m_errorText[CURL_ERROR_SIZE] = "";
    size_t m_fileWrites = 0;
    bool m_writeFailed = false;
};

// A downloader the patch run reuses for many files: each goes to a temporary file in the
// destination directory and is renamed into place only when complete and its CRC matches.
class PatchDownloader : public CURLDownloader {
public:
    explicit PatchDownloader(size_t bufferCapacity) : CURLDownloader(bufferCapacity) {}

    void InitTemp(const std::string& dir, int index);
    bool Start(const std::string& base, const std::string& name);
    bool Start(const std::string& base, const std::string& name, uint32_t crc);
    bool Start(const std::string& base, const std::string& name, uint32_t crc, ErrorCallback callback);
    bool Finish();
    // Also tells a complete transfer whose file could not be renamed into place.
    std::string FailureReason() const;

    bool IsBusy() const { return m_busy; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetTempPath() const { return m_tempPath; }
    uint32_t GetExpectedCrc() const { return m_expectedCrc; }

protected:
    void BeginTransfer(const std::string& base, const std::string& name);

    std::string m_dir;
    std::string m_tempPath;
    bool m_busy = false;
    std::string m_baseUrl;
    std::string m_fileName;
    std::string m_placeError;  // why the last complete transfer was not renamed into place
};

// libcurl's global set-up is not thread-safe: every user calls this first.
void CurlGlobalInitOnce();

// zlib-compatible CRC-32, fast (libdeflate).
uint32_t Crc32(uint32_t crc, const void* data, size_t length);
