/*
 * Runs HTTP GETs through libcurl, one at a time per object, and judges each answer while it
 * arrives. Init prepares the handle; the caller then uses Download or drives m_curl from a multi
 * handle. libcurl feeds OnHeader, which checks the announced length, and OnChunk, which counts,
 * checksums and buffers the body; either ends the transfer by returning 0. IsCompleted afterwards
 * compares status, length and checksums. PatchDownloader puts a temporary file in front of the
 * real one: InitTemp once, then Start, the transfer and Finish for each file.
 */
#include "patch/curl_downloader.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/base/log.h"
#include "patch/dir_beneath.h"

namespace {
// A long, because curl_easy_setopt is variadic and reads this option's argument as one.
constexpr long kReceiveBufferBytes = 128 * 1024;
}  // namespace

// Threads that arrive during the first call wait in call_once until the set-up is done.
void CurlGlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Pass 0 to start and the previous result to continue, as OnChunk does from block to block.
uint32_t Crc32(uint32_t crc, const void* data, size_t length) { return libdeflate_crc32(crc, data, length); }

CURLDownloader::CURLDownloader(size_t bufferCapacity) : m_capacity(bufferCapacity) {
    CurlGlobalInitOnce();
    m_curl = curl_easy_init();
    m_buffer.reserve(bufferCapacity);
    // libcurl keeps this pointer and writes into the member during transfers, so the buffer must
    // live as long as the handle.
    if (m_curl) curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorText);
}

// Close comes first, while the buffer it flushes still exists; the handle goes last because
// ClearHeader still sets an option on it.
CURLDownloader::~CURLDownloader() {
    Close();
    ClearHeader();
    if (m_curl) curl_easy_cleanup(m_curl);
}

bool CURLDownloader::Init(const std::string& url) {
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CURLDownloader::WriteCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CURLDownloader::HeaderCallback);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    // A proxy's answer to CONNECT has no length of its own: only the server's answers are judged.
    curl_easy_setopt(m_curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Without this, libcurl may use signals for name lookup timeouts, which is unsafe with several
    // threads.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // Time and redirect limits reach the handle here, so a later SetLimits affects them from the
    // next Init.
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, m_limits.timeoutSeconds);
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, m_limits.maxRedirects);
    // Content comes over the web only: no file://, no other schemes, also after a redirect.
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    m_url = url;
    m_buffer.clear();
    m_received = 0;
    m_writeFailed = false;
    m_writeErrno = 0;
    // The length verdict belongs to one answer; left over, it would let the next transfer skip its
    // own check.
    m_lengthChecked = false;
    m_sawLocation = false;
    m_announced = -1;
    m_result = CURLE_OK;
    m_errorText[0] = '\0';
    m_failure.clear();
    // Also drops bytes of a transfer that ended before IsCompleted reached Final, such as a 404.
    if (m_sha256) m_sha256->Reset();
    m_sha256Mismatched = false;
    return true;
}

bool CURLDownloader::Init(const std::string& url, const std::string& path) {
    Init(url);
    // Init(url) has already emptied the buffer, so bytes left from an abandoned transfer are not
    // flushed into the old file.
    Close();
    m_file = OpenOutput(path);
    if (!m_file) {
        // The noted failure makes OnChunk stop the transfer at the first body block.
        NoteWriteError(("cannot create " + path).c_str());
        return false;
    }
    // The write-behind buffer is the only one: stdio's own would copy every byte again.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    return true;
}

FILE* CURLDownloader::OpenOutput(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

bool CURLDownloader::Init(const std::string& url, const std::string& path, uint32_t crc) {
    Init(url, path);
    m_crc = 0;
    m_expectedCrc = crc;
    m_checkCrc = true;
    return true;
}

bool CURLDownloader::Init(const std::string& url, const std::string& path, uint32_t crc, ErrorCallback callback) {
    Init(url, path, crc);
    // The callback stays for later transfers until another one replaces it.
    SetErrorCallback(std::move(callback));
    return true;
}

// The flag is not owned and is read during transfers, so it must outlive its use here. libcurl
// calls the progress function only while NOPROGRESS is 0; a null flag switches it off again.
void CURLDownloader::SetAbortFlag(const std::atomic<bool>* flag) {
    m_abort = flag;
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CURLDownloader::ProgressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, flag ? 0L : 1L);
}

int CURLDownloader::ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const std::atomic<bool>* flag = static_cast<CURLDownloader*>(self)->m_abort;
    // A nonzero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return flag && flag->load() ? 1 : 0;
}

void CURLDownloader::SetExpectedSha256(const std::optional<vorn::patch::Sha256Digest>& digest) {
    m_expectedSha256 = digest;
    // Set the expectation before the body arrives: OnChunk feeds the hasher only while one is set.
    // The hasher stays for reuse when the expectation is cleared.
    if (digest && !m_sha256) m_sha256 = std::make_unique<vorn::patch::Sha256>();
}

void CURLDownloader::AddHeader(const std::string& header) {
    // The text is copied into the list, but libcurl uses the list itself, which must therefore
    // live until ClearHeader.
    m_headers = curl_slist_append(m_headers, header.c_str());
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
}

void CURLDownloader::ClearHeader() {
    if (!m_headers) return;
    // Detached before it is freed, or the handle would keep a dangling pointer.
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
}

// Blocks until the transfer ends. True speaks for libcurl's part alone: a 404 with a length, or a
// failed last flush, still gives true and shows in IsCompleted or HasWriteError.
bool CURLDownloader::Download() {
    m_result = curl_easy_perform(m_curl);
    Close();
    return m_result == CURLE_OK;
}

long CURLDownloader::GetStatusCode() const {
    long code = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

long CURLDownloader::GetContentSize() const { return static_cast<long>(AnnouncedLength()); }

long long CURLDownloader::AnnouncedLength() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return static_cast<long long>(length);
}

bool CURLDownloader::IsCompleted() {
    if (GetStatusCode() != 200) return false;
    long length = GetContentSize();
    // An empty body counts as incomplete, even when a Content-Length of 0 announced it.
    if (length <= 0 || length != m_received) return false;
    if (m_checkCrc && m_crc != m_expectedCrc) {
        if (m_errorCallback) {
            char detail[1024];
            std::snprintf(detail, sizeof detail, "%s,%lu,%lu", m_url.c_str(), static_cast<unsigned long>(m_expectedCrc),
                          static_cast<unsigned long>(m_crc));
            m_errorCallback("CRC ERROR", detail);
        }
        return false;
    }
    if (m_expectedSha256) {
        // Final resets the hasher, so with a SHA-256 expected this method can judge a transfer
        // once. The digest is kept for FailureReason.
        m_receivedSha256 = m_sha256->Final();
        if (m_receivedSha256 != *m_expectedSha256) {
            m_sha256Mismatched = true;
            if (m_errorCallback) {
                const std::string detail =
                    m_url + "," + vorn::patch::HexOf(*m_expectedSha256) + "," + vorn::patch::HexOf(m_receivedSha256);
                m_errorCallback("HASH ERROR", detail.c_str());
            }
            return false;
        }
    }
    return true;
}

std::string CURLDownloader::FailureReason() const {
    // A refusal or a file error ends the transfer with libcurl's "Failed writing received data":
    // the reason of our own says more.
    if (!m_failure.empty()) return m_failure;
    if (m_result != CURLE_OK) {
        std::string reason = curl_easy_strerror(m_result);
        if (m_errorText[0]) reason += std::string(": ") + m_errorText;
        return reason;
    }
    // From here the tests follow IsCompleted's order, so the first one that failed is named. The
    // SHA-256 case relies on the flag IsCompleted has set.
    const long status = GetStatusCode();
    if (status != 200) return "HTTP status " + std::to_string(status);
    const long length = GetContentSize();
    if (length <= 0) return "no content length";
    if (length != m_received) return std::to_string(m_received) + " of " + std::to_string(length) + " bytes";
    if (m_checkCrc && m_crc != m_expectedCrc)
        return "CRC " + std::to_string(m_crc) + ", expected " + std::to_string(m_expectedCrc);
    if (m_sha256Mismatched)
        return "SHA-256 " + vorn::patch::HexOf(m_receivedSha256) + ", the release says " +
               vorn::patch::HexOf(*m_expectedSha256);
    return {};
}

std::string CURLDownloader::GetStringFromBuffer() const { return std::string(m_buffer.begin(), m_buffer.end()); }

void CURLDownloader::NoteWriteError(const char* what) {
    // Saved before the string work below can change it.
    const int err = errno;
    if (!m_writeFailed) {  // the first error is the one that matters
        m_writeErrno = err;
        m_failure = std::string(what) + ": " + std::strerror(err);
    }
    m_writeFailed = true;
}

void CURLDownloader::FlushBuffer() {
    // In memory mode the buffer is the result itself and stays for GetStringFromBuffer.
    if (!m_file || m_buffer.empty()) return;
    // A short write need not set errno; clearing it keeps an older, unrelated error out of the
    // message.
    errno = 0;
    if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) NoteWriteError("write failed");
    ++m_fileWrites;
    // Emptied after a failed write too, so Close does not try the same bytes again.
    m_buffer.clear();
}

void CURLDownloader::Close() {
    // Makes a repeated call harmless, as when Finish follows Download.
    if (!m_file) return;
    FlushBuffer();
    // The last buffered bytes may be lost at the close (a full disk, a network file system).
    if (std::fclose(m_file) != 0) NoteWriteError("write failed");
    m_file = nullptr;
}

size_t CURLDownloader::WriteCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<CURLDownloader*>(self)->OnChunk(data, size, count);
}

size_t CURLDownloader::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<CURLDownloader*>(self)->OnHeader(data, size * count);
}

bool CURLDownloader::Refuse(const std::string& reason) {
    if (m_failure.empty()) m_failure = reason;
    return false;
}

bool CURLDownloader::CheckAnnouncedLength() {
    m_lengthChecked = true;
    // Read whole, not through GetContentSize: a long of 32 bits would cut 10 GB to something small.
    m_announced = AnnouncedLength();
    if (m_announced < 0) return Refuse("no Content-Length");
    // The byte count is 32 bits wide, whatever the limits say.
    const long long limit = std::min<long long>(m_limits.maxBytes, INT32_MAX);
    // A length equal to the limit passes. With maxBytes at 3000000000, limit is 2147483647, the
    // most m_received can hold.
    if (m_announced > limit)
        return Refuse("announces " + std::to_string(m_announced) + " bytes, more than the " + std::to_string(limit) +
                      " a transfer may take");
    return true;
}

size_t CURLDownloader::OnHeader(const char* data, size_t n) {
    // Called per header line of every answer, redirects and interim answers included.
    if (n >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
        m_sawLocation = false;  // a new answer begins
        return n;
    }
    // The line is not null-terminated, hence the length test and the counted compare; header names
    // ignore case.
    if (n >= 9 && strncasecmp(data, "location:", 9) == 0) m_sawLocation = true;
    const bool endOfHeaders = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (!endOfHeaders) return n;
    const long status = GetStatusCode();
    // Interim answers, and redirects that are followed, carry no body of ours.
    if (status / 100 == 1 || (status / 100 == 3 && m_sawLocation)) return n;
    // A 302 without a Location is judged here like a final answer. Returning 0 for a nonempty line
    // ends the transfer before any body is stored.
    return CheckAnnouncedLength() ? n : 0;
}

size_t CURLDownloader::OnChunk(const char* data, size_t size, size_t count) {
    const size_t n = size * count;
    // Returning less than n ends the transfer (CURLE_WRITE_ERROR).
    if (!m_lengthChecked && !CheckAnnouncedLength()) return 0;
    // Checked before anything is counted or stored: with 300 announced and 290 received, a block
    // of 20 would make 310 and is refused. As m_announced fits in 32 bits, the addition to
    // m_received below cannot overflow.
    if (m_received + static_cast<long long>(n) > m_announced) {
        Refuse("more body bytes than its Content-Length of " + std::to_string(m_announced));
        return 0;
    }
    if (m_writeFailed) return 0;  // nothing more can be stored
    m_received += static_cast<int32_t>(n);
    m_crc = Crc32(m_crc, data, n);
    if (m_expectedSha256) m_sha256->Update(data, n);
    if (m_file) {
        // With a capacity of 100, 70 bytes held and 50 arriving, free is 30: the buffer fills to
        // 100, is written, and keeps the other 20. A block larger than the capacity can leave more
        // than m_capacity behind; the comparison then gives 0 instead of wrapping below zero.
        size_t free = m_capacity > m_buffer.size() ? m_capacity - m_buffer.size() : 0;
        if (free < n) {
            m_buffer.insert(m_buffer.end(), data, data + free);
            FlushBuffer();
            m_buffer.insert(m_buffer.end(), data + free, data + n);
        } else {
            m_buffer.insert(m_buffer.end(), data, data + n);
        }
        if (m_writeFailed) return 0;
    } else {
        m_buffer.insert(m_buffer.end(), data, data + n);
    }
    return n;
}

std::string PatchDownloader::TempName(int index) {
    // One digit: 3 and 13 both give "vorn.download.3", so downloaders sharing a directory need
    // indexes that differ in their last digit.
    return std::string("vorn.download.") + static_cast<char>('0' + (index % 10));
}

void PatchDownloader::InitTemp(const std::string& dir, int index) {
    m_dir = dir;
    m_tempName = TempName(index);
    // Joined as they are, so dir must end with its slash.
    m_tempPath = dir + m_tempName;
    // Appends to the header list, so a second InitTemp would send this header twice.
    AddHeader("Connection: keep-alive");
    // Content files are mostly larger than libcurl's 16 KiB receive buffer: fewer reads and
    // write callbacks per file.
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
}

void PatchDownloader::BeginTransfer(const std::string& base, const std::string& name) {
    m_busy = true;
    m_baseUrl = base;
    m_fileName = name;
}

// Prepares the handle and the temporary file without any network traffic. The URL is base and name
// joined unchanged, and name is also the rename target.
bool PatchDownloader::Start(const std::string& base, const std::string& name) {
    BeginTransfer(base, name);
    return Init(base + name, m_tempPath);
}

bool PatchDownloader::Start(const std::string& base, const std::string& name, uint32_t crc) {
    BeginTransfer(base, name);
    return Init(base + name, m_tempPath, crc);
}

bool PatchDownloader::Start(const std::string& base, const std::string& name, uint32_t crc, ErrorCallback callback) {
    BeginTransfer(base, name);
    return Init(base + name, m_tempPath, crc, std::move(callback));
}

FILE* PatchDownloader::OpenOutput(const std::string& path) {
    if (path != m_tempPath) return CURLDownloader::OpenOutput(path);
    // O_TRUNC empties what an earlier, failed transfer left under the same name.
    const int fd = vorn::patch::DirBeneath(m_dir).Open(m_tempName, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    // On success the FILE owns the descriptor and closes it; on failure it is still ours to close.
    if (!file) close(fd);
    return file;
}

bool PatchDownloader::Finish() {
    // Cleared before the checks, so every return leaves the downloader free for the next Start.
    m_busy = false;
    m_placeError.clear();
    // Must precede the checks: with a multi handle the last buffered bytes are written here, and
    // that write can still fail.
    Close();
    // A file that could not be written completely (a full disk) never replaces the copy in place.
    if (HasWriteError()) return false;
    if (!IsCompleted()) return false;
    // rename() replaces the destination atomically: a reader sees the old or the new file, never a mix.
    if (!vorn::patch::DirBeneath(m_dir).Rename(m_tempName, m_fileName)) {
        // Saved at once, since building the text and logging may change errno.
        const int error = errno;
        m_placeError = std::string("cannot rename it into place: ") + std::strerror(error);
        ve::log("[VornPatcher] rename failed... %s %d", (m_dir + m_fileName).c_str(), error);
        return false;
    }
    return true;
}

std::string PatchDownloader::FailureReason() const {
    std::string reason = CURLDownloader::FailureReason();
    // The transfer's own failure comes first; m_placeError is set only after IsCompleted has
    // passed.
    return reason.empty() ? m_placeError : reason;
}
