/*
 * Runs the downloaders against a loopback HTTP server whose routes give plain, chunked, oversized,
 * missing and redirecting answers. A CURLDownloader is set up by Init, run by Download and then
 * questioned; Download tells whether the transfer went through, IsCompleted whether the result may
 * be used. PatchDownloader adds a temporary file: InitTemp names it, Start and Download fill it,
 * and Finish renames it over the destination only if the transfer is complete. The fixture gives
 * each test its own server and directory, and removes the directory afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "patch/curl_downloader.h"
#include "tests/support/http_server.h"

namespace {

// A file that cannot be opened reads as an empty string, so comparisons with non-empty contents
// also prove that the file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Downloader : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // string literal. The slash added below lets paths be built by plain appending.
        char tmpl[] = "/tmp/vorn-dl-XXXXXX";
        m_dir = std::string(mkdtemp(tmpl)) + "/";
        auto& r = m_server.routes();
        r.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            size_t n = std::stoul(req.matches[1]);
            std::string body(n, '\0');
            // The same formula as in bytes(), and the two must stay equal. The values run 3, 10,
            // 17 and on, repeating after 256 bytes, so most lost or shifted pieces change the
            // contents as well as the CRC.
            for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i * 7 + 3);
            res.set_content(body, "application/octet-stream");
        });
        // Chunked: every byte arrives, but no length is announced.
        r.Get("/nolength", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // The provider is called with the offset reached so far; the six bytes go out at
                // offset 0 and done() then ends the body.
                if (offset == 0) sink.write("abcdef", 6);
                sink.done();
                return true;
            });
        });
        r.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // Bytes without end, and a length no content file has: both must be refused unread.
        r.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                // The result of the write is passed on, so the provider stops once the client has
                // closed the connection; nothing else would end it.
                return sink.write(std::string(65536, 'e').data(), 65536);
            });
        });
        r.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
            // Announces 10 * 2^30 = 10737418240 bytes but produces them in 64 KiB pieces on
            // demand, so no such body is held in memory.
            res.set_content_provider(size_t{10} << 30, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         return sink.write(std::string(65536, 'h').data(), 65536);
                                     });
        });
        // /hop/N redirects N times before the body; /loop redirects to itself.
        r.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // /hop/5 leads through 4, 3, 2 and 1 to 0, which is five redirects before the text.
            const int n = std::stoi(req.matches[1]);
            if (n == 0)
                res.set_content("arrived", "text/plain");
            else
                res.set_redirect("/hop/" + std::to_string(n - 1));
        });
        r.Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
            ++m_loops;
            res.set_redirect("/loop");
        });
        // Routes are registered before the server starts answering. The returned address ends in a
        // slash, so tests append a path without one.
        m_base = m_server.start();
    }
    void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }

    // 0 is the starting value for a CRC over a whole text.
    static uint32_t crcOf(const std::string& s) { return Crc32(0, s.data(), s.size()); }
    static std::string bytes(size_t n) {
        std::string body(n, '\0');
        for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i * 7 + 3);
        return body;
    }

    // -1 for a missing file keeps it apart from an empty one, which gives 0.
    static long long fileSize(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

    vorn::test::LoopbackServer m_server;
    std::string m_base, m_dir;
    // Atomic because the server's handler counts on another thread while the test reads it.
    std::atomic<int> m_loops{0};
};

TEST_F(Downloader, MemoryModeCollectsTheBodyAndItsCrc) {
    CURLDownloader d(32768);
    // Without a path the body is kept in memory, where GetStringFromBuffer finds it.
    ASSERT_TRUE(d.Init(m_base + "bytes/1000"));
    ASSERT_TRUE(d.Download());
    EXPECT_EQ(d.GetStatusCode(), 200);
    EXPECT_EQ(d.GetContentSize(), 1000);
    EXPECT_EQ(d.GetStringFromBuffer(), bytes(1000));
    EXPECT_EQ(d.GetCrc(), crcOf(bytes(1000))) << "the CRC runs in every mode";
    EXPECT_TRUE(d.IsCompleted());
}

TEST_F(Downloader, FileWritesGoThroughTheBufferAtItsCapacity) {
    struct Case {
        size_t capacity, body, expectedWrites;
    };
    // Exactly the capacity: one flush at Close; one byte more: one flush during the transfer too.
    const Case cases[] = {{4096, 4096, 1}, {4096, 4097, 2}, {4096, 100, 1}};
    for (const Case& c : cases) {
        CURLDownloader d(c.capacity);
        std::string path = m_dir + "out.bin";
        // The cases share one path, so each transfer must begin with an emptied file: the 100-byte
        // body comes after one of 4097 bytes, whose tail would otherwise remain.
        ASSERT_TRUE(d.Init(m_base + "bytes/" + std::to_string(c.body), path));
        ASSERT_TRUE(d.Download());
        EXPECT_EQ(d.GetFileWriteCount(), c.expectedWrites) << c.capacity << "/" << c.body;
        EXPECT_EQ(readFile(path), bytes(c.body));
    }
}

// What the headers show is enough to refuse an answer: nothing of its body is taken.
TEST_F(Downloader, AnswersPastTheBoundsAreRefusedAtTheirHeaders) {
    struct Case {
        const char* path;
        long long maxBytes;
        const char* failure;
    };
    // 64 << 20 is the 67108864 quoted in the reason. An answer without a length is refused even
    // when it is as short as the six bytes of "nolength", because its size cannot be judged
    // beforehand.
    const Case cases[] = {
        {"nolength", 1 << 20, "no Content-Length"},
        {"endless", 1 << 20, "no Content-Length"},
        {"huge", 64 << 20, "announces 10737418240 bytes, more than the 67108864 a transfer may take"},
        {"bytes/1001", 1000, "announces 1001 bytes, more than the 1000 a transfer may take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both destinations are tried, since refusal must neither fill the buffer nor write to the
        // file.
        for (bool toFile : {false, true}) {
            SCOPED_TRACE(toFile ? "file" : "memory");
            CURLDownloader d(4096);
            TransferLimits limits;
            limits.maxBytes = c.maxBytes;
            d.SetLimits(limits);
            const std::string out = m_dir + "out.bin";
            ASSERT_TRUE(toFile ? d.Init(m_base + c.path, out) : d.Init(m_base + c.path));
            EXPECT_FALSE(d.Download());
            EXPECT_EQ(d.GetReceived(), 0);
            EXPECT_EQ(d.GetStringFromBuffer(), "");
            if (toFile) {
                // The output file exists but is empty: 0, not the -1 of a missing file.
                EXPECT_EQ(fileSize(out), 0);
            }
            EXPECT_FALSE(d.IsCompleted());
            EXPECT_EQ(d.FailureReason(), c.failure);
        }
    }
    // A body of exactly the bound is taken.
    CURLDownloader d(4096);
    TransferLimits limits;
    // The same bound that refused 1001 bytes above; the limit itself is still allowed.
    limits.maxBytes = 1000;
    d.SetLimits(limits);
    ASSERT_TRUE(d.Init(m_base + "bytes/1000"));
    EXPECT_TRUE(d.Download());
    EXPECT_TRUE(d.IsCompleted());
    EXPECT_EQ(d.FailureReason(), "");
}

TEST_F(Downloader, RedirectsEndAfterFive) {
    CURLDownloader d(1024);
    ASSERT_TRUE(d.Init(m_base + "hop/5"));
    EXPECT_TRUE(d.Download());
    EXPECT_EQ(d.GetStringFromBuffer(), "arrived");
    EXPECT_TRUE(d.IsCompleted());

    // The downloader is used again after a success; Init must clear the earlier outcome for the
    // new one to show.
    ASSERT_TRUE(d.Init(m_base + "hop/6"));
    EXPECT_FALSE(d.Download());
    // The wording comes from libcurl, its general text for the error followed by the detail, so a
    // different libcurl may phrase it differently.
    EXPECT_EQ(d.FailureReason(), "Number of redirects hit maximum amount: Maximum (5) redirects followed");

    ASSERT_TRUE(d.Init(m_base + "loop"));
    EXPECT_FALSE(d.Download());
    EXPECT_EQ(m_loops.load(), 6) << "the request and five redirects";
}

TEST_F(Downloader, HttpErrorsAreNotTransferFailuresButNotComplete) {
    CURLDownloader d(1024);
    ASSERT_TRUE(d.Init(m_base + "missing"));
    // An answer did arrive, so the transfer counts as done. The status has to be looked at
    // separately, and IsCompleted does that.
    EXPECT_TRUE(d.Download());
    EXPECT_EQ(d.GetStatusCode(), 404);
    EXPECT_FALSE(d.IsCompleted());
}

TEST_F(Downloader, CrcMismatchReportsThroughTheCallbackOnly) {
    std::vector<std::string> reports;
    CURLDownloader d(1024);
    const uint32_t good = crcOf(bytes(10));
    // The expected CRC is wrong by one while the transfer itself is sound, so Download succeeds
    // and the mismatch shows in IsCompleted.
    ASSERT_TRUE(d.Init(m_base + "bytes/10", m_dir + "x", good + 1));
    ASSERT_TRUE(d.Download());
    EXPECT_FALSE(d.IsCompleted()) << "no callback: silently false";
    ASSERT_TRUE(d.Init(m_base + "bytes/10", m_dir + "x", good + 1, [&](const char* kind, const char* detail) {
        reports.push_back(std::string(kind) + "|" + detail);
    }));
    ASSERT_TRUE(d.Download());
    EXPECT_FALSE(d.IsCompleted());
    ASSERT_EQ(reports.size(), 1u);
    // The detail holds the address, the expected CRC and the received one, separated by commas, in
    // that order.
    EXPECT_EQ(reports[0], "CRC ERROR|" + m_base + "bytes/10," + std::to_string(good + 1) + "," + std::to_string(good));
    // The right CRC on the same object and path: the earlier mismatch must not carry over.
    ASSERT_TRUE(d.Init(m_base + "bytes/10", m_dir + "x", good));
    ASSERT_TRUE(d.Download());
    EXPECT_TRUE(d.IsCompleted());
}

TEST_F(Downloader, OnlyWebSchemesAreFetched) {
    // The file really exists, so the failure below comes from the scheme and not from a missing
    // file.
    std::ofstream(m_dir + "secret") << "local";
    CURLDownloader d(1024);
    ASSERT_TRUE(d.Init("file://" + m_dir + "secret"));
    EXPECT_FALSE(d.Download());
    EXPECT_EQ(d.GetStringFromBuffer(), "");
}

TEST_F(Downloader, FinishRenamesACompleteFileOverTheOldOne) {
    PatchDownloader p(1024);
    // The number becomes the suffix of the temporary name, so downloaders with different numbers
    // can share a directory.
    p.InitTemp(m_dir, 3);
    EXPECT_EQ(p.GetTempPath(), m_dir + "vorn.download.3");
    std::system(("mkdir -p " + m_dir + "bytes").c_str());
    std::ofstream(m_dir + "bytes/300") << "old contents";
    std::string body = bytes(300);
    // The name is used twice: appended to the base address for the request and to the directory
    // for the destination.
    ASSERT_TRUE(p.Start(m_base, "bytes/300", crcOf(body)));
    EXPECT_TRUE(p.IsBusy());
    ASSERT_TRUE(p.Download());

    ASSERT_TRUE(p.Finish());
    EXPECT_FALSE(p.IsBusy());
    EXPECT_EQ(readFile(m_dir + "bytes/300"), body);
    EXPECT_NE(access((m_dir + "vorn.download.3").c_str(), F_OK), 0) << "the temporary file moved";

    // An incomplete transfer leaves the destination untouched.
    std::ofstream(m_dir + "bytes/300") << "kept";
    // Flipping one bit gives a CRC that cannot match. The download still succeeds, and it is
    // Finish that must refuse to rename.
    ASSERT_TRUE(p.Start(m_base, "bytes/300", crcOf(body) ^ 1));
    ASSERT_TRUE(p.Download());
    EXPECT_FALSE(p.Finish());
    EXPECT_EQ(readFile(m_dir + "bytes/300"), "kept");
}

// A write that fails (here past the file-size limit, as on a full disk) ends the transfer
// there, says why, and the copy in place stays.
TEST_F(Downloader, AWriteThatFailsEndsTheTransferAndNothingIsRenamed) {
    PatchDownloader p(1024);
    p.InitTemp(m_dir, 0);
    std::system(("mkdir -p " + m_dir + "bytes").c_str());
    std::ofstream(m_dir + "bytes/50000") << "old";
    const std::string body = bytes(50000);
    // Started before the limit is lowered, so that the failure falls in the transfer itself.
    ASSERT_TRUE(p.Start(m_base, "bytes/50000", crcOf(body)));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ kills the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the downloader can report.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard one untouched, the old value can be restored
    // without privileges. 4096 bytes leave room for about four flushes of the 1024-byte buffer out
    // of the 50000 bytes sent.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool done = p.Download();
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // may go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(done);
    EXPECT_TRUE(p.HasWriteError());
    EXPECT_EQ(p.GetWriteErrno(), EFBIG);
    EXPECT_EQ(p.FailureReason(), std::string("write failed: ") + std::strerror(EFBIG));
    EXPECT_LT(p.GetReceived(), 50000) << "the rest was not fetched";
    EXPECT_FALSE(p.Finish());
    EXPECT_EQ(readFile(m_dir + "bytes/50000"), "old");
}

// A link planted where the temporary file goes is replaced by a real file: nothing is written
// where it points.
TEST_F(Downloader, TheTemporaryFileIsNeverWrittenThroughALink) {
    const std::string canary = m_dir + "canary";
    std::ofstream(canary) << "untouched";
    std::system(("mkdir -p " + m_dir + "patch/bytes").c_str());
    // The link carries the very name that InitTemp(…, 1) will use, and its target lies outside the
    // patch directory.
    ASSERT_EQ(symlink(canary.c_str(), (m_dir + "patch/vorn.download.1").c_str()), 0);
    PatchDownloader p(1024);
    p.InitTemp(m_dir + "patch/", 1);
    const std::string body = bytes(3000);
    ASSERT_TRUE(p.Start(m_base, "bytes/3000", crcOf(body)));
    ASSERT_TRUE(p.Download());
    ASSERT_TRUE(p.Finish());
    // This alone would not be enough: rename moves a link itself, so after writing through it the
    // destination would lead to the canary and show the right bytes. The canary's contents tell
    // the two apart.
    EXPECT_EQ(readFile(m_dir + "patch/bytes/3000"), body);
    EXPECT_EQ(readFile(canary), "untouched");
}

}  // namespace
