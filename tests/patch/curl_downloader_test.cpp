#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "patch/curl_downloader.h"
#include "tests/support/http_server.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Downloader : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-dl-XXXXXX";
        m_dir = std::string(mkdtemp(tmpl)) + "/";
        auto& r = m_server.routes();
        r.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            size_t n = std::stoul(req.matches[1]);
            std::string body(n, '\0');
            for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i * 7 + 3);
            res.set_content(body, "application/octet-stream");
        });
        // Chunked: every byte arrives, but no length is announced.
        r.Get("/nolength", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) sink.write("abcdef", 6);
                sink.done();
                return true;
            });
        });
        r.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        m_base = m_server.start();
    }
    void TearDown() override { std::system(("rm -rf " + m_dir).c_str()); }

    static uint32_t crcOf(const std::string& s) { return Crc32(0, s.data(), s.size()); }
    static std::string bytes(size_t n) {
        std::string body(n, '\0');
        for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i * 7 + 3);
        return body;
    }

    vorn::test::LoopbackServer m_server;
    std::string m_base, m_dir;
};

TEST_F(Downloader, MemoryModeCollectsTheBodyAndItsCrc) {
    CURLDownloader d(32768);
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
        ASSERT_TRUE(d.Init(m_base + "bytes/" + std::to_string(c.body), path));
        ASSERT_TRUE(d.Download());
        EXPECT_EQ(d.GetFileWriteCount(), c.expectedWrites) << c.capacity << "/" << c.body;
        EXPECT_EQ(readFile(path), bytes(c.body));
    }
}

TEST_F(Downloader, AResponseWithoutLengthIsNeverComplete) {
    CURLDownloader d(1024);
    ASSERT_TRUE(d.Init(m_base + "nolength"));
    ASSERT_TRUE(d.Download());
    EXPECT_EQ(d.GetStringFromBuffer(), "abcdef");
    EXPECT_LT(d.GetContentSize(), 0);
    EXPECT_FALSE(d.IsCompleted());
}

TEST_F(Downloader, HttpErrorsAreNotTransferFailuresButNotComplete) {
    CURLDownloader d(1024);
    ASSERT_TRUE(d.Init(m_base + "missing"));
    EXPECT_TRUE(d.Download());
    EXPECT_EQ(d.GetStatusCode(), 404);
    EXPECT_FALSE(d.IsCompleted());
}

TEST_F(Downloader, CrcMismatchReportsThroughTheCallbackOnly) {
    std::vector<std::string> reports;
    CURLDownloader d(1024);
    const uint32_t good = crcOf(bytes(10));
    ASSERT_TRUE(d.Init(m_base + "bytes/10", m_dir + "x", good + 1));
    ASSERT_TRUE(d.Download());
    EXPECT_FALSE(d.IsCompleted()) << "no callback: silently false";
    ASSERT_TRUE(d.Init(m_base + "bytes/10", m_dir + "x", good + 1, [&](const char* kind, const char* detail) {
        reports.push_back(std::string(kind) + "|" + detail);
    }));
    ASSERT_TRUE(d.Download());
    EXPECT_FALSE(d.IsCompleted());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "CRC ERROR|" + m_base + "bytes/10," + std::to_string(good + 1) + "," + std::to_string(good));
    ASSERT_TRUE(d.Init(m_base + "bytes/10", m_dir + "x", good));
    ASSERT_TRUE(d.Download());
    EXPECT_TRUE(d.IsCompleted());
}

TEST_F(Downloader, OnlyWebSchemesAreFetched) {
    std::ofstream(m_dir + "secret") << "local";
    CURLDownloader d(1024);
    ASSERT_TRUE(d.Init("file://" + m_dir + "secret"));
    EXPECT_FALSE(d.Download());
    EXPECT_EQ(d.GetStringFromBuffer(), "");
}

TEST_F(Downloader, FinishRenamesACompleteFileOverTheOldOne) {
    PatchDownloader p(1024);
    p.InitTemp(m_dir, 3);
    EXPECT_EQ(p.GetTempPath(), m_dir + "vorn.download.3");
    std::system(("mkdir -p " + m_dir + "bytes").c_str());
    std::ofstream(m_dir + "bytes/300") << "old contents";
    std::string body = bytes(300);
    ASSERT_TRUE(p.Start(m_base, "bytes/300", crcOf(body)));
    EXPECT_TRUE(p.IsBusy());
    ASSERT_TRUE(p.Download());

    ASSERT_TRUE(p.Finish());
    EXPECT_FALSE(p.IsBusy());
    EXPECT_EQ(readFile(m_dir + "bytes/300"), body);
    EXPECT_NE(access((m_dir + "vorn.download.3").c_str(), F_OK), 0) << "the temporary file moved";

    // An incomplete transfer leaves the destination untouched.
    std::ofstream(m_dir + "bytes/300") << "kept";
    ASSERT_TRUE(p.Start(m_base, "bytes/300", crcOf(body) ^ 1));
    ASSERT_TRUE(p.Download());
    EXPECT_FALSE(p.Finish());
    EXPECT_EQ(readFile(m_dir + "bytes/300"), "kept");
}

// Complete on the wire but not on disk (the disk is full): the copy in place stays.
TEST_F(Downloader, AFileThatCouldNotBeWrittenIsNeverRenamedIntoPlace) {
    PatchDownloader p(1024);
    p.InitTemp(m_dir, 0);
    ASSERT_EQ(symlink("/dev/full", (m_dir + "vorn.download.0").c_str()), 0);
    std::system(("mkdir -p " + m_dir + "bytes").c_str());
    std::ofstream(m_dir + "bytes/5000") << "old";
    const std::string body = bytes(5000);
    ASSERT_TRUE(p.Start(m_base, "bytes/5000", crcOf(body)));
    ASSERT_TRUE(p.Download());
    EXPECT_TRUE(p.IsCompleted()) << "every byte arrived";
    EXPECT_TRUE(p.HasWriteError());
    EXPECT_FALSE(p.Finish());
    EXPECT_EQ(readFile(m_dir + "bytes/5000"), "old");
}

}  // namespace
