// Whole patch runs against vorn-devserver on loopback, with content packed by vorn-content.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/file_utils.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/patch/patch_test_site.h"
#include "tests/support/http_server.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// It uses lstat, so a symbolic link counts as existing even when its target does not. The checks
// that nothing was written therefore catch a dangling link too.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Every entry below root, relative, sorted.
std::vector<std::string> TempDirTreeOf(const std::string& root) {
    // Relative paths keep the temporary root's name out of the result, so two snapshots of one
    // site can be compared directly.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no fixed order, and the std::set_difference in the hostile-list test
    // needs both of its inputs sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// Fixture for whole runs: a test packs content, serves it, points the patcher at the site with
// SetUpPatcher, then calls RunPatch and checks the log, the server's request log and the disk. The
// site is new for each test, but the patcher and the file utilities come from getInstance-style
// accessors and outlive it, so SetUpPatcher has to come before the first run of a test.
class PatchRun : public ::testing::Test {
protected:
    // The package holds version 1 of everything; the server has moved on: ui/btn.png changed,
    // ui/new.png and sound/hit.ogg are new.
    void Publish() {
        // The package has to be made between the two packs: made after the second, it would
        // already hold everything and a run would have nothing to fetch. The first pack gives list
        // 1, the second list 2, in which ui/btn.png is version 2, ui/new.png and sound/hit.ogg are
        // version 1, and main.lua and en.txt are unchanged. The second pack names no version info,
        // and the tests still expect 1.0.3 from the first.
        site.Write("scripts/main.lua", "print('main')\n");
        site.Write("ui/btn.png", Bytes(3000, 1));
        site.Write("translate/en.txt", "hello");
        site.Pack({"--version-info", "1.0.3"});
        site.MakePackage();
        site.Write("ui/btn.png", Bytes(3000, 2));
        site.Write("ui/new.png", Bytes(70000, 3));
        site.Write("sound/hit.ogg", Bytes(500, 4));
        site.Pack();
    }
    // Compares the list the server publishes now with what is installed, so after a further Pack
    // it checks against the newer list. A failure is recorded with its reason and the test goes
    // on.
    void ExpectComplete() const {
        std::string why;
        EXPECT_TRUE(EveryListedFileIsComplete(site.CurrentList(), &why)) << why;
    }
    // The trailing space ends the path in the request line, so a longer name that starts the same
    // is not counted. The count covers the whole server log, so requests of earlier runs in the
    // same test are included.
    size_t Gets(const std::string& path) const { return site.ServerLogCount("GET /files/" + path + " "); }
    std::string Patched(const std::string& name) const { return readText(site.PatchDir() + name); }

    ContentSite site;
    VornPatcher* patcher = VornPatcher::GetInstance();
    ve::FileUtils* files = ve::FileUtils::getInstance();
};

TEST_F(PatchRun, FreshInstallFetchesWhatThePackageLacks) {
    Publish();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();
    EXPECT_EQ(site.RunPatch(), "ok");
    ExpectComplete();
    EXPECT_EQ(patcher->GetProgress(), 1.0f);
    EXPECT_EQ(patcher->GetDataVersion(), "2");
    EXPECT_EQ(patcher->GetVersionInfo(), "1.0.3");
    EXPECT_EQ(Patched("ui/btn--2.png"), Bytes(3000, 2));
    EXPECT_EQ(Gets("scripts/main--1.lua"), 0u) << "the package copy is current";
    EXPECT_EQ(Gets("crc_pvrflist_2"), 1u);
    EXPECT_EQ(files->getFullPathCallback(), &VornPatcher::MakeFullPathThreadSafe) << "other threads open files too";
    // The tree is compared whole, so an unexpected file fails the test as well as a missing one.
    // The package's main.lua and en.txt must not appear here, because their copies in the package
    // are current.
    EXPECT_EQ(site.WritableTree(),
              (std::vector<std::string>{"files/", "patch/", "patch/VERSION", "patch/crc_pvrflist_2", "patch/sound/",
                                        "patch/sound/hit--1.ogg", "patch/ui/", "patch/ui/btn--2.png",
                                        "patch/ui/new--1.png", "vornfriends/", "vornfriends/etc/", "vornfriends/pic/"}))
        << "no marker, no temporary file";
}

TEST_F(PatchRun, SecondRunFetchesNoList) {
    Publish();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();
    ASSERT_EQ(site.RunPatch(), "ok");
    // Capturing starts after the first run, so the log counts below belong to the second run
    // alone, while the server's counts still span both.
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(Gets("crc_pvrflist_2"), 1u);
    // No file name follows the prefix, so this counts requests for content of every kind: list 2,
    // btn--2, new--1 and hit--1 make 4, all from the first run.
    EXPECT_EQ(site.ServerLogCount("GET /files/"), 4u) << "the list and three files, once";
    EXPECT_EQ(log.count("[VornPatcher] remain: 0"), 1u) << "the patcher's lines name it";
    EXPECT_EQ(log.count("[VornPatcher] download time: "), 1u);
    ExpectComplete();
}

TEST_F(PatchRun, ValidationRunFetchesDamagedCopiesAgain) {
    Publish();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();
    ASSERT_EQ(site.RunPatch(), "ok");
    std::string damaged = Bytes(3000, 2);
    // One flipped bit leaves the length at 3000, so only reading the bytes and computing the CRC
    // can show the damage.
    damaged[100] ^= 1;
    site.Write("../w/patch/ui/btn--2.png", damaged);
    // The request holds for one run: the run deletes the stored list, checks the copies and clears
    // the request, which is why the list is fetched twice in all and ShouldValidatePatch is false
    // at the end.
    patcher->InvalidatePatch();
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] PATCH INVALIDATED, delete list file: crc_pvrflist_2"), 1u);
    // btn, and the package copies of main.lua and en.txt: no patched file, so CRC 0.
    EXPECT_EQ(log.count("INVALID CRC"), 3u);
    EXPECT_EQ(Patched("ui/btn--2.png"), Bytes(3000, 2));
    EXPECT_EQ(Gets("ui/btn--2.png"), 2u);
    EXPECT_EQ(Gets("ui/new--1.png"), 1u) << "an intact copy is kept";
    EXPECT_EQ(Gets("crc_pvrflist_2"), 2u);
    EXPECT_FALSE(patcher->ShouldValidatePatch());
    ExpectComplete();
}

TEST_F(PatchRun, FiveFailuresInARowAreRetriedTheSixthEndsTheRun) {
    // Version 1 goes into the package and version 2 only onto the server, so the run needs exactly
    // one file and every failure counted belongs to it.
    site.Write("one.txt", "1");
    site.Pack();
    site.MakePackage();
    site.Write("one.txt", "2");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();

    // Requests 1 to 5 fail and the sixth succeeds, so there are five retry lines and the run still
    // ends "ok".
    site.SetFaults(R"({"rules": [{"path": "files/one--2.txt", "fail_first": 5}]})");
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] retry download <file: one--2.txt, count: "), 5u);
    EXPECT_EQ(Patched("one--2.txt"), "2");

    // Without this the copy from the run above would be current and nothing would be requested, so
    // the new fault would never be met.
    fs::remove(site.PatchDir() + "one--2.txt");
    site.SetFaults(R"({"rules": [{"path": "files/one--2.txt", "fail_first": 6}]})");
    log.clear();
    EXPECT_EQ(site.RunPatch(), "download error");
    EXPECT_EQ(log.count("[VornPatcher] retry count limit exceeded"), 1u);
    // Six failures give six of these lines but only five retries, as the sixth failure ends the
    // run instead of starting another request.
    EXPECT_EQ(log.count("[VornPatcher] download failed: " + site.Server().Url() + "files/one--2.txt: HTTP status 503"),
              6u)
        << "every failed request names its URL and why";
    EXPECT_FALSE(Exists(site.PatchDir() + "one--2.txt"));
    EXPECT_LT(patcher->GetProgress(), 1.0f);
    EXPECT_EQ(files->getFullPathCallback(), &VornPatcher::MakeFullPathThreadSafe);
    EXPECT_FALSE(Exists(patcher->GetRunMarkerPath())) << "a failed run still ends its mark";
}

TEST_F(PatchRun, ASuccessResetsTheFailureCount) {
    // Separate directories let each fault rule match just one of the two files.
    site.Write("ra/a.txt", "a");
    site.Write("rb/b.txt", "b");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    // Six failures in all, but a's success comes between a's four and b's two (b answers late).
    site.SetFaults(R"({"rules": [{"path": "files/ra/*", "fail_first": 4},
                                 {"path": "files/rb/*", "fail_first": 2, "delay_ms": 700}]})");
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(log.count("[VornPatcher] retry download <file: ra/a--1.txt, count: 4>"), 1u);
    // b's second failure must be numbered 2. Had a's success not reset the count, it would be 4 +
    // 2 = 6, which ends the run.
    EXPECT_EQ(log.count("[VornPatcher] retry download <file: rb/b--1.txt, count: 2>"), 1u);
    ExpectComplete();
}

TEST_F(PatchRun, CrcMismatchIsReportedToTheServer) {
    site.Write("c.bin", Bytes(400, 9));
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    // The flipped byte leaves the length alone, so the transfer itself succeeds and only the CRC
    // check can refuse the file. The fault applies to every request, so the retries fail as well.
    site.SetFaults(R"({"rules": [{"path": "files/c--1.bin", "flip": [10]}]})");
    EXPECT_EQ(site.RunPatch(), "download error");
    std::string flipped = Bytes(400, 9);
    // The fault inverts all eight bits of the byte, so the same is done here to work out the CRC
    // the patcher will have computed.
    flipped[10] = static_cast<char>(~flipped[10]);
    // The order is fixed: the URL, the CRC the list promises, then the CRC of the bytes that
    // arrived.
    const std::string detail = site.Server().Url() + "files/c--1.bin," + std::to_string(CrcOf(Bytes(400, 9))) + "," +
                               std::to_string(CrcOf(flipped));
    const std::string reports = readText(site.Root() + "reports/logreport.log");
    const std::string one = "tag: CRC ERROR\nreport: (data: 1 / app: 68932) " + detail + "\n";
    size_t count = 0;
    for (size_t at = reports.find(one); at != std::string::npos; at = reports.find(one, at + 1)) ++count;
    // One report for each failed attempt: the first try and its five retries.
    EXPECT_EQ(count, 6u) << reports;
    EXPECT_FALSE(Exists(site.PatchDir() + "c--1.bin"));
}

// A run that ends "download error" says which request failed and why.
TEST_F(PatchRun, ADownloadErrorLogsTheFailingRequestAndItsReason) {
    site.Write("a.txt", "a");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    struct Case {
        const char* faults;
        std::string line;
    };
    // The first case lets the version query through and fails the list, the second fails the query
    // itself. The expected text for the query includes the market and app version that the patcher
    // appends to the URL.
    const Case cases[] = {
        {R"({"rules": [{"path": "files/crc_pvrflist_1", "status": 404}]})",
         "[VornPatcher] list download failed: " + site.Server().Url() + "files/crc_pvrflist_1: HTTP status 404"},
        {R"({"rules": [{"path": "version.php", "status": 500}]})",
         "[VornPatcher] version query failed: " + site.VersionUrl() + "?mkt=GOOG&ver=68932: HTTP status 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        site.SetFaults(c.faults);
        // A new capture for each case keeps the lines of the case before out of the count.
        LogCapture log;
        EXPECT_EQ(site.RunPatch(), "download error");
        EXPECT_EQ(log.count(c.line), 1u);
    }

    // Nobody listening: libcurl's own words.
    vorn::SetVersionServerUrl("http://127.0.0.1:1/version.php");
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "download error");
    EXPECT_EQ(log.count("[VornPatcher] version query failed: http://127.0.0.1:1/version.php?mkt=GOOG&ver=68932: "
                        "Couldn't connect to server"),
              1u);
}

// After a script error the restart's run takes the version answer of a moment ago; any other
// run, or one after a refusal, asks the server.
TEST_F(PatchRun, ARestartAfterAScriptErrorReusesARecentVersionAnswer) {
    Publish();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();
    // There is no trailing space here, unlike in Gets, because a query string follows the path.
    auto queries = [&] { return site.ServerLogCount("GET /version.php"); };
    ASSERT_EQ(site.RunPatch(), "ok");
    ASSERT_EQ(queries(), 1u);

    LogCapture log;
    // This covers the next run only: the run after it, started without this call, goes to the
    // server again and brings the count to 2.
    patcher->ReuseRecentVersionAnswer();
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(queries(), 1u) << "the answer of the run before";
    EXPECT_EQ(log.count("[VornPatcher] version answer of "), 1u);
    EXPECT_EQ(patcher->GetVersionInfo(), "1.0.3");
    EXPECT_EQ(patcher->GetDataVersion(), "2");
    ExpectComplete();

    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(queries(), 2u) << "not asked for: the server is asked";

    // The backslash-n is a JSON escape that the server turns into a line break, so the status is
    // "maintenance" and "back soon" is the version info.
    site.SetFaults(R"({"version_answer": "maintenance\nback soon"})");
    EXPECT_EQ(site.RunPatch(), "maintenance");
    patcher->ReuseRecentVersionAnswer();
    EXPECT_EQ(site.RunPatch(), "maintenance") << "a refusal leaves nothing to reuse";
    // The two refused runs each asked: 2 before them, plus 1, plus 1 although reuse was requested
    // for the second.
    EXPECT_EQ(queries(), 4u);
}

TEST_F(PatchRun, LogReportPostsThreeParts) {
    site.Write("a.txt", "a");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    // No run comes first, so the expected body takes the data version from the patcher instead of
    // a fixed number. The log is read straight after the call, which relies on LogReport returning
    // only once the server has the report.
    VornPatcher::LogReport("my tag", "some text, with a comma");
    const std::string reports = readText(site.Root() + "reports/logreport.log");
    const std::string body =
        "tag: my tag\nreport: (data: " + patcher->GetDataVersion() + " / app: 68932) some text, with a comma\n";
    // The byte count in front of the body is matched too, so a text cut short or extended would
    // not pass.
    EXPECT_NE(reports.find(std::to_string(body.size()) + " bytes\n" + body), std::string::npos) << reports;
}

// A list that arrives whole but is not the server's is not kept: the next run fetches it again
// instead of failing, or of ending "ok" with nothing brought up to date, for as long as the list
// name stays.
TEST_F(PatchRun, AListThatIsNotTheServersIsFetchedAgainByTheNextRun) {
    Publish();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();
    struct Case {
        const char* faults;
        const char* logLine;
    };
    const Case cases[] = {
        // Text of the right length: its one "name" is fetched and fails.
        {R"({"rules": [{"path": "files/crc_pvrflist_2", "body": "{}"}]})",
         "[VornPatcher] list file crc_pvrflist_2 fetched again by the next run"},
        // Lines of which none names a file the patcher may write: the run would end "ok" with
        // nothing brought up to date.
        {R"({"rules": [{"path": "files/crc_pvrflist_2", "body": "/etc/passwd,1\n../up--1.txt,2\n"}]})",
         "[VornPatcher] list file damaged: crc_pvrflist_2 has 2 lines and none names a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        site.SetFaults(c.faults);
        LogCapture log;
        EXPECT_EQ(site.RunPatch(), "download error");
        EXPECT_EQ(log.count(c.logLine), 1u);
        // A bad list left here would be taken as current by the next run, which would then not ask
        // the server for it.
        EXPECT_FALSE(Exists(site.PatchDir() + "crc_pvrflist_2"));
        site.ClearFaults();
        EXPECT_EQ(site.RunPatch(), "ok");
        ExpectComplete();
        // The good run has just stored list 2. Unless it is removed, the next case would use that
        // copy and never request the list its fault replaces.
        fs::remove_all(site.PatchDir());
    }
}

TEST_F(PatchRun, AServerTextOtherThanOkIsTheStatus) {
    site.Write("a.txt", "a");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    struct Case {
        const char* answer;
        const char* status;
        const char* versionInfo;
    };
    // The first line of an answer is the status and the second the version info; with a status
    // other than "ok" the rest is ignored. "closed" has no second line, so its version info must
    // be empty and not the "Back at noon" of the case before. Lines are split at the line feed
    // alone, which is why the carriage returns survive.
    const Case cases[] = {
        {R"(maintenance\nBack at noon\nlist_9\nignored)", "maintenance", "Back at noon"},
        {"closed", "closed", ""},
        {R"(update\r\nhttp://store/x\r)", "update\r", "http://store/x\r"},  // a carriage return stays
        // An empty status reads as "still running" to the scripts: the run says what happened.
        {R"(\nnot ok)", "download error", "not ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The answer is pasted into a JSON string, so its line breaks have to stay written as
        // escapes until the server parses them.
        site.SetFaults(std::string(R"({"version_answer": ")") + c.answer + "\"}");
        EXPECT_EQ(site.RunPatch(), c.status);
        EXPECT_EQ(patcher->GetVersionInfo(), c.versionInfo);
    }
    // Counted over all the cases: a refused run stops before it requests a list or a file.
    EXPECT_EQ(site.ServerLogCount("GET /files/"), 0u);
}

TEST_F(PatchRun, StaleCopiesGoButTranslationsStay) {
    Publish();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher();
    ASSERT_EQ(site.RunPatch(), "ok");
    // There is no run between the two packs, so the patcher goes from list 2 straight to list 4.
    // List 3 and version 2 of en.txt exist only on the server.
    site.Write("ui/btn.png", Bytes(3000, 5));
    site.Write("translate/en.txt", "hello again");
    site.Pack();
    site.Write("translate/en.txt", "hello at last");
    site.Pack();  // list_4: translate/en.txt version 3, ui/btn.png version 3
    ASSERT_EQ(site.RunPatch(), "ok");
    // A third pack makes the run's patched copies stale.
    site.Write("ui/btn.png", Bytes(3000, 6));
    site.Write("translate/en.txt", "hello for ever");
    site.Pack();  // list_5
    ASSERT_EQ(site.RunPatch(), "ok");
    // Each of the later runs replaces one patched button: version 2 gives way to 3, and 3 to 4.
    // The translation goes through the same steps, yet its version 3 remains beside version 4.
    EXPECT_FALSE(Exists(site.PatchDir() + "ui/btn--2.png"));
    EXPECT_FALSE(Exists(site.PatchDir() + "ui/btn--3.png"));
    EXPECT_TRUE(Exists(site.PatchDir() + "ui/btn--4.png"));
    EXPECT_TRUE(Exists(site.PatchDir() + "translate/en--3.txt")) << "stale, but kept for the game's own use";
    EXPECT_TRUE(Exists(site.PatchDir() + "translate/en--4.txt"));
    EXPECT_FALSE(Exists(site.PatchDir() + "crc_pvrflist_4")) << "old lists go";
    EXPECT_TRUE(Exists(site.PatchDir() + "crc_pvrflist_5"));
    ExpectComplete();
}

TEST_F(PatchRun, ExcludedPrefixesAreNeverFetched) {
    Publish();
    ASSERT_TRUE(site.Serve());
    // "ui/new" is not a directory, which shows that the exclusions are compared as plain prefixes
    // of the name. The run still ends "ok" with those files absent, so ExpectComplete is not used
    // here.
    site.SetUpPatcher({"sound/", "ui/new"});
    EXPECT_EQ(site.RunPatch(), "ok");
    EXPECT_EQ(Gets("sound/hit--1.ogg"), 0u);
    EXPECT_EQ(Gets("ui/new--1.png"), 0u);
    EXPECT_EQ(Gets("ui/btn--2.png"), 1u);
}

TEST_F(PatchRun, HostileListNamesWriteNothingOutsideThePatchDirectory) {
    site.Write("good.txt", "good");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    // A server that lists names pointing elsewhere, and serves files under them where it can.
    const std::string good = "good--1.txt," + std::to_string(CrcOf("good")) + "\n";
    std::string list;
    // Ten names, each to be refused. The explicit length 11 keeps the zero byte inside the string,
    // where the plain constructor would stop at "nul". The long name has 600 + 7 = 607 bytes,
    // above the limit of 511. The last one has the form of the patcher's own temporary downloads.
    for (const std::string& name :
         {std::string("../escape--1.txt"), std::string("../../w/escape--1.txt"), std::string("/tmp/vorn-abs--1.txt"),
          std::string("a/../../escape--1.txt"), std::string("a\\..\\escape--1.txt"), std::string("a\rb--1.txt"),
          std::string("nul\0--1.txt", 11), std::string("./dot--1.txt"), std::string(600, 'n') + "--1.txt",
          std::string("vorn.download.2")})
        list += name + "," + std::to_string(CrcOf("evil")) + "\n";
    // The good line comes last, so fetching it proves that a refused line does not end the reading
    // of the list.
    list += good;
    WriteGzip(site.Out() + "files/crc_pvrflist_evil", list);
    // With this file in place, a request for files/../escape--1.txt could succeed, so its absence
    // afterwards is not merely due to a 404.
    site.Write("../out/escape--1.txt", "evil");
    site.SetFaults(R"({"version_answer": "ok\n{base}\nlist_evil\nI"})");
    // Taken after all the set-up and just before the run, so whatever is new in the later snapshot
    // was created by the run.
    const std::vector<std::string> before = TempDirTreeOf(site.Root());
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "ok");
    // The comma is part of the match and leaves out the line for the overlong name, which is
    // counted next: 9 + 1 = 10 refused names.
    EXPECT_EQ(log.count("[VornPatcher] skipping list line,"), 9u);
    EXPECT_EQ(log.count("longer than 511 bytes"), 1u);
    EXPECT_EQ(Patched("good--1.txt"), "good");
    EXPECT_EQ(site.ServerLogCount("GET /files/"), 2u) << "only the list and the good file were asked for";
    // This path lies outside the site's root, so the two snapshots could not show it.
    EXPECT_FALSE(Exists("/tmp/vorn-abs--1.txt"));
    std::vector<std::string> after = TempDirTreeOf(site.Root());
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, (std::vector<std::string>{"w/files", "w/patch", "w/patch/VERSION", "w/patch/crc_pvrflist_evil",
                                               "w/patch/good--1.txt", "w/vornfriends", "w/vornfriends/etc",
                                               "w/vornfriends/pic"}));
}

TEST_F(PatchRun, OnlyVerifiedWebTransfers) {
    // file:// as the base URL: nothing is read from the disk.
    TempDir local;
    WriteGzip(local.path() + "crc_pvrflist_1", "x--1.txt,1\n");
    LoopbackServer server;
    server.routes().Get("/version.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\nfile://" + local.path() + "\nlist_1\n", "text/plain");
    });
    server.routes().Get("/redirect/version.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n" + server.url() + "moved/\nlist_1\n", "text/plain");
    });
    server.routes().Get("/moved/crc_pvrflist_1", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file://" + local.path() + "crc_pvrflist_1");
    });
    server.start();
    site.SetUpPatcher({}, false);
    for (const std::string& url : {server.url() + "version.php", server.url() + "redirect/version.php"}) {
        SCOPED_TRACE(url);
        vorn::SetVersionServerUrl(url);
        EXPECT_EQ(site.RunPatch(), "download error");
        EXPECT_FALSE(Exists(site.PatchDir() + "crc_pvrflist_1"));
    }
}

// A self-signed certificate for 127.0.0.1, written as PEM files.
void MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    // An ASSERT in a helper returns from the helper only, so the calling test goes on; its
    // is_valid check is what stops it then.
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    // X.509 numbers its versions from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until an hour from now, so the dates give no reason to refuse it and
    // only the missing trust does.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // The name belongs to the certificate: the entry is added in place, and the pointer must not
    // be freed.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes after all the fields are set, because the signature covers them. The call
    // returns the signature's length, or 0 when it fails.
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    FILE* f = std::fopen(certPath.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(keyPath.c_str(), "wb");
    // Without a cipher the key is written unencrypted, so the server can load it without a
    // passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    // The certificate holds its own reference to the key, so both are freed here.
    EVP_PKEY_free(key);
}

TEST_F(PatchRun, AnUntrustedCertificateIsRefused) {
    TempDir keys;
    MakeSelfSignedCertificate(keys.path() + "cert.pem", keys.path() + "key.pem");
    httplib::SSLServer server((keys.path() + "cert.pem").c_str(), (keys.path() + "key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    // Atomic because the handler runs on a server thread while the test reads the count.
    std::atomic<int> answered{0};
    server.Get("/version.php", [&](const httplib::Request&, httplib::Response& res) {
        ++answered;
        res.set_content("ok\nhttps://127.0.0.1/\nlist_1\n", "text/plain");
    });
    // Binding first makes the port known before the thread starts. The loop below then waits for
    // the server to run, so that stop() acts on a live server and join() can return.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    site.SetUpPatcher({}, false);
    vorn::SetVersionServerUrl("https://127.0.0.1:" + std::to_string(port) + "/version.php");
    // EXPECT and not ASSERT: returning early would destroy a thread that is still joinable, which
    // ends the whole process.
    EXPECT_EQ(site.RunPatch(), "download error");
    EXPECT_EQ(answered.load(), 0) << "the handshake failed before any request";
    server.stop();
    serving.join();
}

TEST_F(PatchRun, ANewRunWaitsForTheEarlierOne) {
    Publish();
    // 70000 bytes at 20000 a second take about 3.5 s, long enough for the second run to be started
    // while the first is still in this file.
    ASSERT_TRUE(site.Serve({"--fault", "files/ui/new--1.png:trickle_bps=20000"}));
    site.SetUpPatcher();
    ASSERT_TRUE(patcher->Start());
    // Let it reach the slow file, then restart as the patch scene may at any time.
    for (int i = 0; i < 500 && patcher->GetProgress() < 0.09f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The faults go before the second run starts, so it is not held up by the slow file as well.
    // The wait before this is at most 500 times 10 ms, or 5 s.
    site.ClearFaults();
    EXPECT_EQ(site.RunPatch(), "ok");
    ExpectComplete();
}

// The GL thread keeps resolving paths and polling the run while the patch thread works; a
// texture worker resolves paths too, also while the GL thread starts the next run.
TEST_F(PatchRun, ResolutionAndPollingWhileThePatchThreadRuns) {
    Publish();
    // At 200000 bytes a second the file takes about 0.35 s, which leaves time for many polls
    // during the first run.
    ASSERT_TRUE(site.Serve({"--fault", "files/ui/new--1.png:trickle_bps=200000"}));
    site.SetUpPatcher();
    // The last name is in no list, so lookups that find nothing run alongside the patch thread
    // too.
    const std::vector<std::string> names = {"scripts/main.lua", "ui/btn.png", "ui/new.png", "sound/hit.ogg",
                                            "none.txt"};
    std::atomic<bool> stop{false};
    std::atomic<size_t> resolved{0};
    // The worker is not stopped between the two runs, so its lookups also overlap the second
    // Start.
    std::thread worker([&] {
        while (!stop)
            for (const auto& n : names)
                if (!files->fullPathForFilename(n).empty()) ++resolved;
    });
    auto pollRun = [&] {
        // Starts at zero for each run, since the growth of progress is checked within one run and
        // a new run begins again.
        float last = 0;
        size_t polls = 0;
        while (patcher->IsPatchRunning()) {
            for (const auto& n : names) files->fullPathForFilename(n);
            const float progress = patcher->GetProgress();
            EXPECT_GE(progress, last) << "progress only grows";
            last = progress;
            // The results are dropped; what matters is that these reads happen while the patch
            // thread may be changing the same values.
            patcher->GetStatus();
            patcher->GetVersionInfo();
            patcher->GetDataVersion();
            ++polls;
        }
        // The thread is waited for before the caller reads the final status or starts the next
        // run.
        patcher->WaitForPatchThread();
        return polls;
    };
    ASSERT_TRUE(patcher->Start());
    // At least one poll shows that Start returned while the run was still going on.
    EXPECT_GT(pollRun(), 0u);
    EXPECT_EQ(patcher->GetStatus(), "ok");
    site.Write("ui/new.png", Bytes(70000, 7));
    site.Pack();
    ASSERT_TRUE(patcher->Start());
    // The number of polls is not checked here: the new file is ui/new--2.png, which the fault for
    // version 1 does not slow, so the run may end before the first poll.
    pollRun();
    EXPECT_EQ(patcher->GetStatus(), "ok");
    stop = true;
    worker.join();
    // Guards against a worker that never found a file, in which case the overlap would have tested
    // nothing.
    EXPECT_GT(resolved.load(), 0u);
    ExpectComplete();
}

}  // namespace
