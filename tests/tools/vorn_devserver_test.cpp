// vorn-devserver started as a child process on an ephemeral port, talked to with libcurl.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/tool_test_files.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// Runs vorn-devserver as a child process and checks its answers over HTTP. A Client turns one
// request into a Fetch, which gathers the status, headers, body, announced length and connection
// count that the tests compare. The DevServerTest cases share one packed folder and one server,
// started before the first of them; a test posts its fault rules to _faults, makes requests, and
// TearDown deletes the rules so that the next test starts without them. The DevServerStartup cases
// start their own processes instead, since they look at flags, exit codes and stop signals.
struct Fetch {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
    std::string headers;
    curl_off_t contentLength = -1;
    long newConnections = 0;
    double seconds = 0;
    size_t maxBody = SIZE_MAX;  // the transfer is ended once the body grows past this

    // A case-sensitive search through the whole header block, so a name with its colon is enough
    // to match and the value may be left out.
    bool HasHeader(const std::string& line) const { return headers.find(line) != std::string::npos; }
};

// libcurl may hand over the headers in many calls. Returning anything but the size it offered
// would end the transfer with an error, so the full count goes back.
size_t Collect(char* data, size_t size, size_t n, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * n);
    return size * n;
}

// Takes the Fetch and not just its string because it needs the limit. The piece is appended before
// the check, so the body can end up somewhat longer than maxBody. Returning 0 for a piece that
// isn't empty makes libcurl stop with CURLE_WRITE_ERROR, which is how a test gets out of a body
// that has no end.
size_t CollectBody(char* data, size_t size, size_t n, void* fetch) {
    auto* f = static_cast<Fetch*>(fetch);
    f->body.append(data, size * n);
    return f->body.size() > f->maxBody ? 0 : size * n;
}

// One easy handle for a test, so connections are kept alive between requests as a patcher's are.
class Client {
public:
    Client() : m_curl(curl_easy_init()) {}
    ~Client() { curl_easy_cleanup(m_curl); }

    // Blocks until the transfer ends or 30 seconds pass. Nothing is thrown or asserted here: a
    // transport failure is left in code, and whatever arrived before it stays in body and headers.
    // Redirects aren't followed, as libcurl does that only when asked, so a test sees the 302
    // itself.
    Fetch Request(const std::string& url, const char* method = "GET", const std::string& body = "",
                  size_t maxBody = SIZE_MAX) {
        Fetch f;
        f.maxBody = maxBody;
        // Drops the options of the previous request, such as a POST body or a custom method, but
        // keeps the handle's open connections. A new handle here would make every newConnections
        // check of 0 fail.
        curl_easy_reset(m_curl);
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(m_curl, CURLOPT_PATH_AS_IS, 1L);  // traversal attempts reach the server as written
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, CollectBody);
        // The callbacks write into the local f. That works because curl_easy_perform returns only
        // when the transfer is over, and the next request sets these pointers anew.
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &f);
        curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, Collect);
        curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &f.headers);
        if (std::string(method) == "POST") {
            curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once.
            // Without it libcurl would measure the body with strlen and cut it at the first zero
            // byte.
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            curl_easy_setopt(m_curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
        } else if (std::string(method) != "GET") {
            // Replaces only the method word of what is otherwise a GET; used here for DELETE.
            curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, method);
        }
        f.code = curl_easy_perform(m_curl);
        // These values describe the handle's latest transfer, so they are read before the handle
        // is used again. The length is -1 when the server announced none, and the connection count
        // is 0 when an open connection was reused.
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &f.status);
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &f.contentLength);
        curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &f.newConnections);
        curl_easy_getinfo(m_curl, CURLINFO_TOTAL_TIME, &f.seconds);
        return f;
    }

private:
    CURL* m_curl;
};

// Content packed by vorn-content, served by one server for the whole suite; faults are set per test.
class DevServerTest : public ::testing::Test {
protected:
    // A failure here is kept in s_setupError and reported by SetUp for each test. The packer
    // creates the root, so it has to run before the link is put into files/ and before the server
    // is started on that root.
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        const fs::path src = *s_dir / "src";
        // 8 bytes of signature and 100 of filler, so there is plenty left to lose when a test has
        // the connection closed after 10.
        WriteFile(src / "ui/btn.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p'));
        WriteFile(src / "scripts/main.lua", "print('hello')\n");
        // The length matters: the flip test uses offsets 0 and 39, the first and last byte, and
        // the trickle test works out its time from 40 bytes.
        WriteFile(src / "data/table", std::string(40, 't'));
        const ToolRun pack = RunTool({BinaryPath("vorn-content"), "pack", src.string(), Root().string()});
        if (pack.exitCode != 0) {
            s_setupError = "pack failed: " + pack.err;
            return;
        }
        // Lies beside the served root, not in it, and is written after packing, so it doesn't get
        // into the file list. The link in files/ gives it a name inside the root, which
        // NothingOutsideTheRootIsServed then asks for.
        WriteFile(*s_dir / "secret.txt", kSecret);
        fs::create_symlink(*s_dir / "secret.txt", Root() / "files/link.txt");
        s_server = new DevServer();
        if (!s_server->Start({"--root", Root().string(), "--reports", (*s_dir / "reports").string()}, &s_setupError))
            return;
    }
    // The server goes first because it serves from the folder that TempDir stands for. After a
    // failed pack s_server is still null, and deleting null does nothing.
    static void TearDownTestSuite() {
        delete s_server;
        delete s_dir;
        s_server = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_setupError.empty()) << s_setupError; }
    // googletest calls this even when the assertion in SetUp failed, so a server that was never
    // created has to be allowed for. The rules live in the shared server and would otherwise carry
    // over into the next test.
    void TearDown() override {
        if (s_server) {
            EXPECT_EQ(client.Request(Url("_faults"), "DELETE").status, 200);
        }
    }

    static fs::path Root() { return *s_dir / "out"; }
    // The server's URL ends in a slash, so paths are given without a leading one.
    static std::string Url(const std::string& path) { return s_server->Url() + path; }
    static std::string FilesUrl() { return s_server->Url() + "files/"; }
    // The assertion returns from this helper only; a refused rule set is reported as a failure,
    // but the calling test runs on.
    void SetFaults(const std::string& json) {
        const Fetch f = client.Request(Url("_faults"), "POST", json);
        ASSERT_EQ(f.status, 200) << f.body;
    }
    // Reads the packed file from disk as the reference for a download. It takes the versioned
    // name, such as ui/btn--1.png for the source ui/btn.png.
    static std::string Packed(const std::string& versioned) { return ReadFile(Root() / "files" / versioned); }

    static constexpr const char* kSecret = "top secret outside the root";
    static inline TempDir* s_dir = nullptr;
    static inline DevServer* s_server = nullptr;
    static inline std::string s_setupError;
    // googletest builds a new fixture object for each test, so each test begins with no open
    // connection.
    Client client;
};

TEST_F(DevServerTest, VersionQueryIsAnsweredAndLogged) {
    const Fetch f = client.Request(Url("version.php?mkt=GOOG&ver=68932&kakao=1"));
    EXPECT_EQ(f.status, 200);
    // The four lines are the status word, the base address for files, the name of the list and a
    // 1. A patcher appends file names straight to the second line, so its final slash counts.
    EXPECT_EQ(f.body, "ok\n" + FilesUrl() + "\nlist_1\n1\n");
    EXPECT_EQ(f.contentLength, static_cast<curl_off_t>(f.body.size()));
    EXPECT_TRUE(s_server->WaitForLog("version query: mkt=GOOG&ver=68932&kakao=1\n")) << s_server->Log();

    EXPECT_EQ(client.Request(Url("version.php?mkt=GOOG&ver=68932&cn360=1")).status, 200);
    EXPECT_TRUE(s_server->WaitForLog("version query: mkt=GOOG&ver=68932&cn360=1\n"));
    // A query without ver is refused.
    EXPECT_EQ(client.Request(Url("version.php?mkt=GOOG")).status, 400);
}

// The road a patcher takes: answer, list, every listed file with its length and CRC, on one
// kept-alive connection.
TEST_F(DevServerTest, ListAndFilesAsThePatcherFetchesThem) {
    // This request opens the connection. The ones after it are expected to report 0 new
    // connections.
    const Fetch answer = client.Request(Url("version.php?mkt=GOOG&ver=68932"));
    ASSERT_EQ(answer.status, 200);
    const std::string base = FilesUrl();
    const Fetch list = client.Request(base + "crc_pvrflist_1");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.newConnections, 0) << "the connection was not kept alive";
    EXPECT_TRUE(list.HasHeader("Keep-Alive:")) << list.headers;
    // The list travels gzipped, and the loop below needs its text.
    const std::string text = Gunzip(list.body);
    ASSERT_FALSE(text.empty());
    int files = 0;
    for (size_t begin = 0; begin < text.size();) {
        const size_t nl = text.find('\n', begin);
        const std::string line = text.substr(begin, nl - begin);
        begin = nl + 1;
        const size_t comma = line.find(',');
        const std::string name = line.substr(0, comma);
        // stoul stops at the first character that isn't a digit, so anything after the CRC on the
        // line is ignored: "name,123,4" gives 123.
        const unsigned long crc = std::stoul(line.substr(comma + 1));
        const Fetch f = client.Request(base + name);
        SCOPED_TRACE(name);
        EXPECT_EQ(f.code, CURLE_OK);
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.contentLength, static_cast<curl_off_t>(f.body.size()));
        // The CRC is taken over the bytes as sent, without unpacking them.
        EXPECT_EQ(ZlibCrc(f.body), crc);
        EXPECT_EQ(f.body, Packed(name));
        EXPECT_EQ(f.newConnections, 0);
        ++files;
    }
    // One line for each of the three source files. It also catches a list that is too short, for
    // which the checks in the loop would simply run less often.
    EXPECT_EQ(files, 3);
}

TEST_F(DevServerTest, StatusFaultByGlob) {
    // The path of a rule is matched without a leading slash. The second request shows that files
    // outside the glob are left alone.
    SetFaults(R"({"rules": [{"path": "files/ui/*", "status": 404}]})");
    EXPECT_EQ(client.Request(FilesUrl() + "ui/btn--1.png").status, 404);
    EXPECT_EQ(client.Request(FilesUrl() + "scripts/main--1.lua").status, 200);
}

TEST_F(DevServerTest, CloseAfterBytesLeavesTheBodyIncomplete) {
    SetFaults(R"({"rules": [{"path": "files/ui/btn--1.png", "close_after": 10}]})");
    const std::string full = Packed("ui/btn--1.png");
    const Fetch f = client.Request(FilesUrl() + "ui/btn--1.png");
    // The headers still announce the full length, so libcurl can tell that the body was cut at 10
    // bytes. Status 200 with a transport error is what a dropped download looks like to a client.
    EXPECT_EQ(f.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.contentLength, static_cast<curl_off_t>(full.size()));
    EXPECT_EQ(f.body, full.substr(0, 10));
    // The next request needs a new connection, and gets the whole file once the fault is gone.
    SetFaults(R"({"rules": []})");
    const Fetch again = client.Request(FilesUrl() + "ui/btn--1.png");
    EXPECT_EQ(again.body, full);
}

TEST_F(DevServerTest, FlippedBytesChangeTheCrc) {
    SetFaults(R"({"rules": [{"path": "files/data/*", "flip": [0, 39]}]})");
    const std::string full = Packed("data/table--1");
    const Fetch f = client.Request(FilesUrl() + "data/table--1");
    EXPECT_EQ(f.status, 200);
    ASSERT_EQ(f.body.size(), full.size());
    EXPECT_NE(ZlibCrc(f.body), ZlibCrc(full));
    std::string expected = full;
    // A flipped byte has all its bits inverted, so 0x74 arrives as 0x8b. The length stays the
    // same, and only the CRC gives the damage away.
    expected[0] = static_cast<char>(~expected[0]);
    expected[39] = static_cast<char>(~expected[39]);
    EXPECT_EQ(f.body, expected);
}

TEST_F(DevServerTest, BodiesWithoutContentLength) {
    const std::string full = Packed("ui/btn--1.png");
    SetFaults(R"({"rules": [{"path": "files/ui/*", "no_length": "chunked"}]})");
    Fetch f = client.Request(FilesUrl() + "ui/btn--1.png");
    EXPECT_EQ(f.code, CURLE_OK);
    // Without a Content-Length libcurl reports -1. It removes the chunk framing itself, so the
    // body still compares equal to the file.
    EXPECT_EQ(f.contentLength, -1);
    EXPECT_TRUE(f.HasHeader("Transfer-Encoding: chunked")) << f.headers;
    EXPECT_EQ(f.body, full);

    SetFaults(R"({"rules": [{"path": "files/ui/*", "no_length": "close"}]})");
    f = client.Request(FilesUrl() + "ui/btn--1.png");
    // With neither a length nor chunks the end of the connection marks the end of the body, which
    // libcurl accepts as a complete transfer.
    EXPECT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.contentLength, -1);
    EXPECT_FALSE(f.HasHeader("Transfer-Encoding")) << f.headers;
    EXPECT_EQ(f.body, full);
    // The body ended with the connection.
    EXPECT_EQ(client.Request(FilesUrl() + "data/table--1").newConnections, 1);
}

TEST_F(DevServerTest, FailFirstRequestsThenSucceed) {
    SetFaults(
        R"({"rules": [{"path": "files/data/*", "fail_first": 2}, {"path": "version.php", "fail_first": 1, "fail_status": 500}]})");
    // 503 is the status when a rule names no fail_status. The count belongs to the rule: these
    // three requests don't use up the single failure set for version.php.
    EXPECT_EQ(client.Request(FilesUrl() + "data/table--1").status, 503);
    EXPECT_EQ(client.Request(FilesUrl() + "data/table--1").status, 503);
    EXPECT_EQ(client.Request(FilesUrl() + "data/table--1").status, 200);
    EXPECT_EQ(client.Request(Url("version.php?mkt=GOOG&ver=68932")).status, 500);
    EXPECT_EQ(client.Request(Url("version.php?mkt=GOOG&ver=68932")).status, 200);
}

// What a hostile server sends: bodies without end (with no length or a made-up one), a gzip bomb,
// a redirect to itself.
TEST_F(DevServerTest, EndlessBodiesBombsAndRedirectLoops) {
    SetFaults(R"({"rules": [{"path": "files/ui/*", "endless": true},
                            {"path": "files/data/*", "announce_length": 10737418240},
                            {"path": "files/bomb", "gzip_bomb": 1048576, "bomb_text": "a,1\n"},
                            {"path": "files/loop", "redirect": "/files/loop"}]})");
    const std::string btn = Packed("ui/btn--1.png");
    // The limit of 1 MiB makes the client end the transfer, hence the write error. The real file
    // comes first and the endless part follows it.
    Fetch f = client.Request(FilesUrl() + "ui/btn--1.png", "GET", "", 1 << 20);
    EXPECT_EQ(f.code, CURLE_WRITE_ERROR) << "still coming after 1 MiB";
    EXPECT_EQ(f.contentLength, -1);
    EXPECT_EQ(f.body.substr(0, btn.size()), btn);

    f = client.Request(FilesUrl() + "data/table--1", "GET", "", 1 << 20);
    EXPECT_EQ(f.code, CURLE_WRITE_ERROR);
    // 10737418240 is 10 * 2^30, or 10 GiB, announced for a file of 40 bytes. The server really
    // does send on past the file, since the client's limit is reached here too.
    EXPECT_EQ(f.contentLength, 10737418240);
    EXPECT_EQ(f.body.substr(0, 40), Packed("data/table--1"));

    f = client.Request(FilesUrl() + "bomb");  // no such file: the bomb is the whole body
    EXPECT_EQ(f.status, 200);
    // The body has to be small on the wire while it unpacks to 1 MiB.
    EXPECT_LT(f.body.size(), 16384u);
    std::string lines;
    // 1048576 bytes divided by the 4 bytes of "a,1\n" gives 262144 repeats.
    for (int i = 0; i < 262144; ++i) lines += "a,1\n";
    EXPECT_EQ(Gunzip(f.body), lines);

    f = client.Request(FilesUrl() + "loop");
    // A single step of the loop is enough: the location is the address just requested.
    EXPECT_EQ(f.status, 302);
    EXPECT_TRUE(f.HasHeader("Location: /files/loop")) << f.headers;
}

// Only lower bounds: a slow machine makes these slower, never faster.
TEST_F(DevServerTest, DelayAndTrickle) {
    SetFaults(R"({"rules": [{"path": "version.php", "delay_ms": 300}, {"path": "files/data/*", "trickle_bps": 100}]})");
    Fetch f = client.Request(Url("version.php?mkt=GOOG&ver=68932"));
    EXPECT_EQ(f.status, 200);
    EXPECT_GE(f.seconds, 0.3);
    f = client.Request(FilesUrl() + "data/table--1");  // 40 bytes at 100 per second
    EXPECT_EQ(f.body, Packed("data/table--1"));
    // 40 bytes at 100 per second take about 0.4 s; the bound leaves room for the first bytes going
    // out at once.
    EXPECT_GE(f.seconds, 0.35);
}

TEST_F(DevServerTest, CustomVersionAnswer) {
    // In this raw string \n is a JSON escape that the server decodes. {base} stands for the files/
    // address here, whereas in a redirect it is the server's own root address, so "files/" has to
    // be written out there.
    SetFaults(R"({"version_answer": "maintenance\n{base}\n"})");
    EXPECT_EQ(client.Request(Url("version.php?mkt=GOOG&ver=68932")).body, "maintenance\n" + FilesUrl() + "\n");
}

TEST_F(DevServerTest, RedirectsToTheGivenLocation) {
    SetFaults(R"({"rules": [{"path": "files/moved", "redirect": "{base}files/data/table--1"},
                            {"path": "files/away", "redirect": "file:///etc/passwd"}]})");
    Fetch f = client.Request(FilesUrl() + "moved");
    EXPECT_EQ(f.status, 302);
    EXPECT_TRUE(f.HasHeader("Location: " + FilesUrl() + "data/table--1")) << f.headers;
    // The location is handed on as given, whatever its scheme. The client doesn't follow it, so
    // nothing is opened.
    f = client.Request(FilesUrl() + "away");
    EXPECT_EQ(f.status, 302);
    EXPECT_TRUE(f.HasHeader("Location: file:///etc/passwd")) << f.headers;
    EXPECT_TRUE(s_server->WaitForLog("fault: redirect to file:///etc/passwd for files/away\n")) << s_server->Log();
}

TEST_F(DevServerTest, BadFaultsAreRefusedAndKeepTheOldOnes) {
    SetFaults(R"({"rules": [{"path": "files/*", "status": 418}]})");
    // In turn: broken JSON, an unknown key, a rule without a path and an unknown value for a known
    // key. The 418 at the end shows that a refused set replaces nothing.
    for (const char* bad : {"{", R"({"rules": [{"path": "x", "statuz": 1}]})", R"({"rules": [{"status": 500}]})",
                            R"({"rules": [{"path": "x", "no_length": "maybe"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(client.Request(Url("_faults"), "POST", bad).status, 400);
    }
    EXPECT_EQ(client.Request(FilesUrl() + "data/table--1").status, 418);
}

TEST_F(DevServerTest, NothingOutsideTheRootIsServed) {
    // Parent steps, plain and percent-encoded, backslashes, an encoded zero byte, an absolute
    // path, the link that leads out, and the empty path. Two entries would name a packed file if
    // "." or a doubled slash were tidied away, and they are refused as well.
    for (const char* path :
         {"../secret.txt", "files/../../secret.txt", "%2e%2e/secret.txt", "files/%2e%2e/%2e%2e/secret.txt",
          "files/..%2f..%2fsecret.txt", "files/./ui/btn--1.png", "files//ui/btn--1.png", "files\\..\\..\\secret.txt",
          "files/a%00b", "%2fetc/passwd", "files/link.txt", ""}) {
        SCOPED_TRACE(path);
        const Fetch f = client.Request(Url(path));
        // Which of the three refusals is given doesn't matter, only that it is one of them and
        // that the body doesn't carry the text.
        EXPECT_TRUE(f.status == 403 || f.status == 404 || f.status == 400) << f.status;
        EXPECT_EQ(f.body.find(kSecret), std::string::npos);
    }
    // The ordinary path still works, so the refusals above don't come from a server that refuses
    // everything.
    EXPECT_EQ(client.Request(Url("files/ui/btn--1.png")).status, 200);
}

TEST_F(DevServerTest, ReportUploadsAreStored) {
    // Has no newline at its end, unlike the report below. The stored log must show one after it,
    // so the server adds what is missing to keep entries apart.
    const std::string dump = "data: 1\napp: 68932\nerror: boom, twice";
    const std::string report = "tag: CRC ERROR\nreport: (data: 1 / app: 68932) x,1,2\n";
    EXPECT_EQ(client.Request(Url("luadump.php"), "POST", dump).status, 200);
    EXPECT_EQ(client.Request(Url("logreport.php"), "POST", report).status, 200);
    EXPECT_TRUE(s_server->WaitForLog("report luadump.php: " + std::to_string(dump.size()) + " bytes"));
    EXPECT_TRUE(s_server->WaitForLog("report logreport.php: " + std::to_string(report.size()) + " bytes"));
    EXPECT_NE(ReadFile(*s_dir / "reports/luadump.log").find(dump + "\n"), std::string::npos);
    EXPECT_NE(ReadFile(*s_dir / "reports/logreport.log").find(report), std::string::npos);
}

// Faults given at start-up, by flags and by file, and a clean stop on SIGTERM.
TEST(DevServerStartup, FaultFlagsFileAndShutdown) {
    TempDir dir;
    // Written by hand, so this root needs no run of the packer. The answer given by
    // --version-answer takes precedence over it.
    WriteFile(dir / "root/version.txt", "ok\n{base}\nlist_1\n\n");
    WriteFile(dir / "root/files/a--1.txt", "0123456789");
    WriteFile(dir / "faults.json", R"({"rules": [{"path": "files/a--1.txt", "close_after": 3}]})");
    DevServer server;
    std::string error;
    // Rules come from both a file and flags. The shell-like "busy\\nlater" reaches the server as a
    // backslash and an n, which it turns into a line break.
    ASSERT_TRUE(server.Start({"--root", (dir / "root").string(), "--faults", (dir / "faults.json").string(), "--fault",
                              "files/b*:status=410", "--fault", "files/a*:flip=0+1", "--fault", "files/c*:body={}",
                              "--version-answer", "busy\\nlater"},
                             &error))
        << error;
    // rfind with position 0 can match only at the start, so this asks whether the URL begins with
    // the loopback address.
    EXPECT_EQ(server.Url().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(server.Url().back(), '/');
    Client client;
    EXPECT_EQ(client.Request(server.Url() + "version.php?mkt=GOOG&ver=1").body, "busy\nlater");
    EXPECT_EQ(client.Request(server.Url() + "files/b--1.txt").status, 410);
    const Fetch c = client.Request(server.Url() + "files/c--1.txt");  // no such file: the fault answers
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.body, "{}");
    // A GET on _faults returns the rules in force as JSON. The search text includes the spaces
    // around the colon, so it depends on how the server formats its output.
    EXPECT_NE(client.Request(server.Url() + "_faults").body.find("\"body\" : \"{}\""), std::string::npos);
    const Fetch a = client.Request(server.Url() + "files/a--1.txt");  // the file's rule comes first
    EXPECT_EQ(a.code, CURLE_PARTIAL_FILE);
    // Were the flag's rule used, the first bytes would be inverted; "012" shows that only
    // close_after from the file was applied.
    EXPECT_EQ(a.body, "012");
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.Log().find("stopping on SIGTERM"), std::string::npos) << server.Log();
}

// A stop signal that comes right after the URL line, before the server's loop has begun, still
// ends it (it once waited for a request that never came). The window is narrow: many tries.
TEST(DevServerStartup, StopsEvenWhenSignalledAtOnce) {
    TempDir dir;
    WriteFile(dir / "root/version.txt", "ok\n{base}\nlist_1\n\n");
    for (int attempt = 0; attempt < 40; ++attempt) {
        DevServer server;
        std::string error;
        ASSERT_TRUE(server.Start({"--root", (dir / "root").string(), "--quiet"}, &error)) << error;
        // A fresh server for each attempt, and the first failure ends the test with the log of the
        // server concerned.
        ASSERT_EQ(server.Stop(), 0) << "attempt " << attempt << ": " << server.Log();
    }
}

// A stop signal at any moment after the start ends the server: while it starts, as it prints its
// URL, while it serves. Once it has printed its URL it ends cleanly. Random moments, many tries.
TEST(DevServerStartup, StopsWhenSignalledAtAnyMoment) {
    TempDir dir;
    WriteFile(dir / "root/version.txt", "ok\n{base}\nlist_1\n\n");
    // Printed with each failure through SCOPED_TRACE, so the sequence of delays can be repeated.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int attempt = 0; attempt < 60; ++attempt) {
        // From 0 to 39999 microseconds, meant to spread the signal over start-up and the first
        // moments of serving.
        const int delayUs = static_cast<int>(random() % 40000);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", attempt " + std::to_string(attempt) + ", stop after " +
                     std::to_string(delayUs) + " us");
        // Started directly and not through DevServer, so the signal can also come before the URL
        // has been printed.
        BackgroundProcess server;
        std::string error;
        ASSERT_TRUE(server.Start(
            {BinaryPath("vorn-devserver"), "--root", (dir / "root").string(), "--port", "0", "--quiet"}, &error))
            << error;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        server.Signal(SIGTERM);
        const int code = server.Wait(10);
        // -2 is the result of Wait when the time ran out with the process still alive.
        ASSERT_NE(code, -2) << "still running 10 s after the stop; its log:\n" << server.Err();
        // Empty output means the signal came before the URL line, and then any way of ending is
        // accepted. Once something was printed, the exit code must be 0.
        if (!server.Out().empty()) {
            EXPECT_EQ(code, 0) << server.Err();
        }
    }
}

TEST(DevServerStartup, BadArgumentsAreExplained) {
    TempDir dir;
    // Each row holds the arguments, the exit code and a piece of the message. Code 2 goes with
    // arguments that are wrong in themselves, such as port 70000, which is above 65535; code 1
    // with a folder or file that can't be used.
    ExpectRefused({BinaryPath("vorn-devserver")},
                  {
                      {{}, 2, "--root DIR is required"},
                      {{"--root", (dir / "nothere").string()}, 1, "no such folder"},
                      {{"--root", dir.path(), "--port", "70000"}, 2, "not a port number"},
                      {{"--root", dir.path(), "--fault", "files/*"}, 2, "expected GLOB:key=value"},
                      {{"--root", dir.path(), "--fault", "files/*:status=9999"}, 2, "status"},
                      {{"--root", dir.path(), "--faults", (dir / "none.json").string()}, 1, "cannot read"},
                      {{"--root", dir.path(), "--frob"}, 2, "unknown argument --frob"},
                  });
}

}  // namespace
