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
#include "vorn/build_settings.h"

// What one transfer may take. Every transfer is bounded; the defaults suit content files.
struct TransferLimits {
    // Body bytes. An answer without a Content-Length, or announcing more, is refused as soon as
    // its headers are in; a body is never taken past its Content-Length.
    long long maxBytes = vorn::settings::kMaxFileBytes;
    // Redirects followed per transfer (http and https only); a loop ends at the next one.
    long maxRedirects = 5;
    // The whole transfer, connection and redirects included.
    long timeoutSeconds = 60;
};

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
    // Bounds of the transfers from the next Init on.
    void SetLimits(const TransferLimits& limits) { m_limits = limits; }
    const TransferLimits& GetLimits() const { return m_limits; }

    bool Download();
    // The transfer's own result when a multi handle ran it (CURLMsg's data.result).
    void SetTransferResult(CURLcode result) { m_result = result; }
    long GetStatusCode() const;
    long GetContentSize() const;
    bool IsCompleted();
    // Why the last transfer is not complete, for the log: a refusal ("no Content-Length",
    // "announces N bytes, more than the M a transfer may take"), a file error with its strerror,
    // libcurl's ("Couldn't connect to server: ..."), "HTTP status 404", "12 of 300 bytes", the
    // CRC; empty when it is complete.
    virtual std::string FailureReason() const;
    std::string GetStringFromBuffer() const;
    void FlushBuffer();
    void Close();

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

    // Public so that callers can add it to a multi handle.
    CURL* m_curl = nullptr;

    int32_t GetReceived() const { return m_received; }
    uint32_t GetCrc() const { return m_crc; }
    const std::string& GetUrl() const { return m_url; }
    // Number of writes to the output file since construction (write-behind buffer check).
    size_t GetFileWriteCount() const { return m_fileWrites; }
    // File mode: the output file could not be opened, or a write or its close failed since the
    // last Init; the transfer stops there. GetWriteErrno tells why (ENOSPC: the disk is full).
    bool HasWriteError() const { return m_writeFailed; }
    int GetWriteErrno() const { return m_writeErrno; }

protected:
    // Every body block passes here, in order, before it is stored: the one place that sees
    // all the bytes of a transfer (the running CRC, the length bound).
    size_t OnChunk(const char* data, size_t size, size_t count);
    // The output file of Init(url, path), or null with errno set.
    virtual FILE* OpenOutput(const std::string& path);
    // Notes why the transfer is refused (the first reason stays); returns false, and the callback
    // that refuses returns 0, which ends the transfer.
    bool Refuse(const std::string& reason);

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
    size_t OnHeader(const char* data, size_t n);
    // The answer's Content-Length, -1 when it has none.
    long long AnnouncedLength() const;
    // The answer whose body comes is known: its announced length must be within the bounds.
    bool CheckAnnouncedLength();
    void NoteWriteError(const char* what);

    size_t m_capacity;
    const std::atomic<bool>* m_abort = nullptr;
    CURLcode m_result = CURLE_OK;
    char m_errorText[CURL_ERROR_SIZE] = "";
    size_t m_fileWrites = 0;
    bool m_writeFailed = false;
    int m_writeErrno = 0;
    TransferLimits m_limits;
    bool m_lengthChecked = false;  // the headers of the answer that carries the body were checked
    bool m_sawLocation = false;    // the headers read so far (of one answer) hold a Location
    long long m_announced = -1;
    std::string m_failure;  // a refusal or a file error of the last transfer
};

// A downloader the patch run reuses for many files: each goes to a temporary file in the
// destination directory and is renamed into place only when complete and its CRC matches.
// Nothing in the destination directory is reached through a symbolic link (DirBeneath).
class PatchDownloader : public CURLDownloader {
public:
    explicit PatchDownloader(size_t bufferCapacity) : CURLDownloader(bufferCapacity) {}

    void InitTemp(const std::string& dir, int index);
    // The temporary file of downloader `index` in its destination directory.
    static std::string TempName(int index);
    bool Start(const std::string& base, const std::string& name);
    bool Start(const std::string& base, const std::string& name, uint32_t crc);
    bool Start(const std::string& base, const std::string& name, uint32_t crc, ErrorCallback callback);
    bool Finish();
    // Also tells a complete transfer whose file could not be renamed into place.
    std::string FailureReason() const override;

    bool IsBusy() const { return m_busy; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetTempPath() const { return m_tempPath; }
    uint32_t GetExpectedCrc() const { return m_expectedCrc; }

protected:
    void BeginTransfer(const std::string& base, const std::string& name);
    // The temporary file is made beneath the destination directory without following links.
    FILE* OpenOutput(const std::string& path) override;

    std::string m_dir;
    std::string m_tempName;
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
