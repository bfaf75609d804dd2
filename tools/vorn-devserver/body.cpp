#include "body.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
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
    const uint64_t total = body->Size();
    const uint64_t limit = rule && rule->closeAfter ? std::min(total, *rule->closeAfter) : total;
    const bool cut = limit < total;
    const auto noLength = rule ? rule->noLength : FaultRule::NoLength::kOff;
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
