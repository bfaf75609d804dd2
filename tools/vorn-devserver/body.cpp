#include "body.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::devserver {

namespace {

constexpr size_t kBlock = 64 * 1024;

class TextSource : public BodySource {
public:
    explicit TextSource(std::string text) : m_text(std::move(text)) {}
    uint64_t Size() const override { return m_text.size(); }
    bool Read(uint64_t offset, char* buf, size_t n) override {
        if (offset > m_text.size() || n > m_text.size() - offset) return false;
        std::copy_n(m_text.data() + offset, n, buf);
        return true;
    }

private:
    std::string m_text;
};

class FileSource : public BodySource {
public:
    FileSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    ~FileSource() override { ::close(m_fd); }
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, char* buf, size_t n) override {
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, buf, n, static_cast<off_t>(offset));
            if (got <= 0) return false;  // the file shrank or failed under us
            buf += got;
            n -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size;
};

// A body followed by filler bytes up to `size` (UINT64_MAX: without end, for what a client reads).
class FilledSource : public BodySource {
public:
    FilledSource(std::shared_ptr<BodySource> body, uint64_t size) : m_body(std::move(body)), m_size(size) {}
    uint64_t Size() const override { return m_size; }
    bool Read(uint64_t offset, char* buf, size_t n) override {
        const uint64_t real = m_body->Size();
        const size_t fromBody = offset < real ? static_cast<size_t>(std::min<uint64_t>(n, real - offset)) : 0;
        if (fromBody && !m_body->Read(offset, buf, fromBody)) return false;
        std::fill(buf + fromBody, buf + n, 'x');
        return true;
    }

private:
    std::shared_ptr<BodySource> m_body;
    uint64_t m_size;
};

// gzip of `bytes` bytes of `text` repeated. Made once per size and text: a bomb of gigabytes
// takes a few seconds to compress and a test asks for it many times.
std::string GzipBomb(uint64_t bytes, const std::string& text) {
    static std::mutex mutex;
    static std::map<std::pair<uint64_t, std::string>, std::string> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find({bytes, text});
    if (it != made.end()) return it->second;
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string block;
    while (block.size() < kBlock) block += text;
    std::string out;
    std::vector<unsigned char> buf(kBlock);
    uint64_t left = bytes;
    // Whole repetitions of the text per block, so the pattern runs on across blocks.
    const size_t step = block.size() - block.size() % text.size();
    for (;;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, step));
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            rc = deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (left == 0 && rc == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return made.emplace(std::make_pair(bytes, text), std::move(out)).first->second;
}

// Sends body bytes from `offset` on, up to `limit`, through `write`; applies flips and trickle.
// Returns the number of bytes sent, 0 on a failure.
template <typename Write>
size_t SendPiece(BodySource& body, const FaultRule* rule, uint64_t offset, uint64_t limit, Write&& write) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, limit - offset));
    // A trickle sends a tenth of a second's worth at a time.
    if (rule && rule->trickleBps)
        n = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(n, rule->trickleBps / 10)));
    std::vector<char> buf(n);
    if (!body.Read(offset, buf.data(), n)) return 0;
    if (rule) {
        for (uint64_t at : rule->flip)
            if (at >= offset && at < offset + n) buf[at - offset] = static_cast<char>(~buf[at - offset]);
        if (rule->trickleBps) std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000ull / rule->trickleBps));
    }
    return write(buf.data(), n) ? n : 0;
}

}  // namespace

std::shared_ptr<BodySource> TextBody(std::string text) { return std::make_shared<TextSource>(std::move(text)); }

std::shared_ptr<BodySource> FileBody(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileSource>(fd, static_cast<uint64_t>(size));
}

void SendBody(httplib::Response& res, std::shared_ptr<BodySource> body, const std::string& contentType,
              const FaultRule* rule) {
    if (rule && rule->gzipBomb) body = TextBody(GzipBomb(*rule->gzipBomb, rule->bombText));
    if (rule && (rule->endless || rule->announceLength))
        body = std::make_shared<FilledSource>(body, rule->announceLength ? *rule->announceLength : UINT64_MAX);
    const uint64_t total = body->Size();
    const uint64_t limit = rule && rule->closeAfter ? std::min(total, *rule->closeAfter) : total;
    const bool cut = limit < total;
    auto noLength = rule ? rule->noLength : FaultRule::NoLength::kOff;
    // An endless body has no length to announce unless the rule makes one up.
    if (rule && rule->endless && !rule->announceLength && noLength == FaultRule::NoLength::kOff)
        noLength = FaultRule::NoLength::kChunked;
    std::shared_ptr<FaultRule> faults = rule ? std::make_shared<FaultRule>(*rule) : nullptr;

    switch (noLength) {
        case FaultRule::NoLength::kOff:
            if (total == 0) {
                // A provider of length 0 would be sent without a length; an empty body has "Content-Length: 0".
                res.set_content(std::string(), contentType.c_str());
                return;
            }
            res.set_content_provider(static_cast<size_t>(total), contentType.c_str(),
                                     [body, faults, limit](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Returning false makes the server drop the connection: the cut of close_after.
                                         if (offset >= limit) return false;
                                         return SendPiece(*body, faults.get(), offset, limit, sink.write) > 0;
                                     });
            return;
        case FaultRule::NoLength::kChunked:
            res.set_chunked_content_provider(
                contentType.c_str(), [body, faults, limit, cut](size_t offset, httplib::DataSink& sink) {
                    if (offset >= limit) {
                        if (cut) return false;  // no terminating chunk: the client sees a broken body
                        sink.done();
                        return true;
                    }
                    return SendPiece(*body, faults.get(), offset, limit, sink.write) > 0;
                });
            return;
        case FaultRule::NoLength::kClose:
            // The end of the body is the end of the connection, as an HTTP/1.0-style server sends it.
            res.set_header("Connection", "close");
            res.set_content_provider(contentType.c_str(),
                                     [body, faults, limit](size_t offset, httplib::DataSink& sink) {
                                         if (offset >= limit) return false;
                                         return SendPiece(*body, faults.get(), offset, limit, sink.write) > 0;
                                     });
            return;
    }
}

}  // namespace vorn::devserver
