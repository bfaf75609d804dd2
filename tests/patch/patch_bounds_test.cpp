// What a hostile content server or a tampered disk can make a patch run hold: one row per way,
// each a whole vorn-patch run against vorn-devserver's faults, watched from outside while it
// runs: its peak memory (VmHWM in /proc: the wait4 peak would count the test process itself,
// which posix_spawn's child shares until its exec), the bytes of its
// temporary files during the run and after it, the requests it sent (the server's log), how long
// it took and what it left on disk. Times are bounds on what the run did (one 60 s transfer
// timeout, one stalled report), not performance targets.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "patch/vorn_patcher.h"
#include "tests/patch/patch_test_site.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMiB = 1024 * 1024;

// One field of /proc/PID/status in KiB ("VmHWM"), 0 when the process is gone.
long long StatusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atoll(line.c_str() + key.size());
    return 0;
}

// The processes whose parent is `parent` (a wrapper's child: the run itself).
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, 5, "PPid:") != 0) continue;
            if (std::atoi(line.c_str() + 5) == parent) out.push_back(pid);
            break;
        }
    }
    closedir(proc);
    return out;
}

// Bytes of the downloaders' temporary files in a patch directory.
long long TempBytes(const std::string& patchDir) {
    long long total = 0;
    for (int i = 0; i < 10; ++i) {
        struct stat st {};
        if (lstat((patchDir + "vorn.download." + std::to_string(i)).c_str(), &st) == 0) total += st.st_size;
    }
    return total;
}

struct WatchedRun {
    int exitCode = -2;
    std::string out;  // the status line first
    std::string err;  // the engine's log lines
    long long peakKiB = 0;
    long long maxTempBytes = 0;
    double seconds = 0;
    std::string Status() const { return out.substr(0, out.find('\n')); }
};

// Runs argv to its end (bounded) and watches it every millisecond. With a wrapper (a shell that
// runs vorn-patch as its child) its children are watched too; the patch directory is looked at
// through the process's own view of the file system (/proc/PID/root), which a private mount
// (the full-disk row) needs.
WatchedRun RunWatched(const std::vector<std::string>& argv, const std::string& patchDir, bool wrapped = false) {
    WatchedRun run;
    BackgroundProcess child;
    std::string error;
    if (!child.Start(argv, &error)) {
        ADD_FAILURE() << error;
        return run;
    }
    const pid_t root = child.Pid();
    std::set<pid_t> watched = {root};
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds(120);
    while ((run.exitCode = child.Wait(0)) == -2 && Clock::now() < deadline) {
        if (wrapped)
            for (pid_t pid : ChildrenOf(root)) watched.insert(pid);
        for (pid_t pid : watched) run.peakKiB = std::max(run.peakKiB, StatusKiB(pid, "VmHWM"));
        run.maxTempBytes = std::max(run.maxTempBytes, TempBytes("/proc/" + std::to_string(root) + "/root" + patchDir));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (run.exitCode == -2) {
        ADD_FAILURE() << "the run did not end within 120 s";
        child.Signal(SIGKILL);
        child.Wait(10);
    }
    run.out = child.Out();
    run.err = child.Err();
    return run;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> PatchRunArgs(const ContentSite& site) {
    return {BinaryPath("vorn-patch"), "--writable", site.Writable(), "--version-url", site.VersionUrl()};
}

// vorn-patch's peak for a run with nothing hostile in it: the size every row is measured against.
long long IdleKiB() {
    static const long long idle = [] {
        ContentSite site;
        site.Write("a.txt", "a");
        site.Pack();
        if (!site.Serve()) return 0LL;
        const WatchedRun run = RunWatched(PatchRunArgs(site), site.PatchDir());
        EXPECT_EQ(run.Status(), "ok") << run.err;
        return run.peakKiB;
    }();
    return idle;
}

// The run's own mount of a small tmpfs over the writable directory, in a user and mount
// namespace of its own: a real full disk, seen by nobody else. The shell lists what the run
// left there after it ends, since the mount goes with the namespace.
std::vector<std::string> OnFullDisk(const ContentSite& site, const std::string& size) {
    std::vector<std::string> argv = {"/usr/bin/unshare",
                                     "--user",
                                     "--map-root-user",
                                     "--mount",
                                     "/bin/sh",
                                     "-c",
                                     "w=\"$1\"; shift; mount -t tmpfs -o size=" + size +
                                         " tmpfs \"$w\" || exit 99; \"$@\"; rc=$?; echo '--- left:'; "
                                         "find \"$w\" -type f | sort; exit $rc",
                                     "sh",
                                     site.Writable()};
    std::vector<std::string> run = PatchRunArgs(site);
    argv.insert(argv.end(), run.begin(), run.end());
    return argv;
}

bool FullDiskPossible() {
    const ToolRun probe = RunTool(
        {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
         "d=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && umount \"$d\"; rc=$?; rmdir \"$d\"; exit $rc"},
        10);
    return probe.exitCode == 0;
}

struct Row {
    const char* name;  // of the test
    const char* finding;
    // Content, the pack and the package; the server is started after it.
    std::function<void(ContentSite&)> publish;
    std::string faults;  // JSON for POST /_faults
    // What the disk holds before the run (planted links, a marker, an earlier run).
    std::function<void(ContentSite&)> before;
    bool withPackage = false;  // the run is given the app package
    bool fullDisk = false;     // the writable directory is a small disk of its own
    // Expectations.
    std::string status;
    std::vector<std::string> logLines;                     // each in the run's log, at least once
    std::vector<std::pair<std::string, size_t>> requests;  // server log text -> lines that hold it
    // During the run: the small files' own and the list's (a refused file's first block alone
    // would be more).
    long long maxTempBytes = 1024;
    double maxSeconds = 20;
    double minSeconds = 0;
    std::function<void(const ContentSite&, const WatchedRun&)> check;  // files on disk, reports
};

Row NewRow(const char* name, const char* finding) {
    Row r;
    r.name = name;
    r.finding = finding;
    return r;
}

// A pack with one small file; the server's version answer may point elsewhere.
void OneFile(ContentSite& site) {
    site.Write("good.txt", "good");
    site.Pack();
}

// A list of our own under files/crc_pvrflist_NAME and a version answer naming it.
std::string HostileList(const std::string& name) {
    return std::string(R"("version_answer": "ok\n{base}\nlist_)") + name + R"(\nI")";
}

const std::string kCanary = "canary/";  // beside the writable directory, outside it

std::vector<Row> Rows() {
    std::vector<Row> rows;
    {
        Row r = NewRow("GzipBombList",
                       "a gzip bomb list (256 MiB of zeros in 250 KiB) fails as a damaged list, past the inflated cap");
        r.publish = OneFile;
        r.faults =
            "{" + HostileList("bomb") + R"(, "rules": [{"path": "files/crc_pvrflist_bomb", "gzip_bomb": 268435456}]})";
        r.status = "download error";
        r.logLines = {"[VornPatcher] list file larger than 67108864 bytes once inflated"};
        r.requests = {{"GET /files/crc_pvrflist_bomb ", 1}, {"GET /files/good", 0}};
        r.maxTempBytes = 512 * 1024;  // the compressed list on its way
        r.check = [](const ContentSite& site, const WatchedRun&) {
            EXPECT_FALSE(fs::exists(site.PatchDir() + "crc_pvrflist_bomb")) << "fetched again by the next run";
        };
        rows.push_back(r);
    }
    {
        Row r = NewRow("ListLineBomb", "a bomb of list lines (32 MiB of one short line) stops at the entries' budget");
        r.publish = OneFile;
        r.faults =
            "{" + HostileList("lines") +
            R"(, "rules": [{"path": "files/crc_pvrflist_lines", "gzip_bomb": 33554432, "bomb_text": "a--1.txt,1\n"}]})";
        r.status = "download error";
        r.logLines = {"holds more entries than a run keeps"};
        r.requests = {{"GET /files/crc_pvrflist_lines ", 1}, {"GET /files/a--1.txt", 0}};
        r.maxTempBytes = 512 * 1024;
        rows.push_back(r);
    }
    {
        Row r = NewRow("EndlessVersionAnswer", "a version answer without end is refused at its headers");
        r.publish = OneFile;
        r.faults = R"({"rules": [{"path": "version.php", "endless": true}]})";
        r.status = "download error";
        r.logLines = {"?mkt=GOOG&ver=68932: no Content-Length"};
        r.requests = {{"GET /version.php", 1}, {"GET /files/", 0}};
        r.maxSeconds = 10;
        rows.push_back(r);
    }
    {
        Row r = NewRow("HugeVersionAnswer", "a version answer announcing 10 GiB is refused at its headers");
        r.publish = OneFile;
        r.faults = R"({"rules": [{"path": "version.php", "announce_length": 10737418240}]})";
        r.status = "download error";
        r.logLines = {"?mkt=GOOG&ver=68932: announces 10737418240 bytes, more than the 65536"};
        r.requests = {{"GET /version.php", 1}, {"GET /files/", 0}};
        r.maxSeconds = 10;
        rows.push_back(r);
    }
    {
        Row r = NewRow("LongVersionAnswer", "a version answer longer than 64 KiB is refused");
        r.publish = OneFile;
        r.faults = R"({"rules": [{"path": "version.php", "announce_length": 65537}]})";
        r.status = "download error";
        r.logLines = {"?mkt=GOOG&ver=68932: announces 65537 bytes"};
        r.requests = {{"GET /version.php", 1}};
        r.maxSeconds = 10;
        rows.push_back(r);
    }
    {
        Row r = NewRow("EndlessFile",
                       "a content file without end (no Content-Length) is refused six times, nothing written");
        r.publish = [](ContentSite& site) {
            site.Write("big.bin", Bytes(100000, 1));
            site.Pack();
        };
        r.faults = R"({"rules": [{"path": "files/big--1.bin", "endless": true}]})";
        r.status = "download error";
        r.logLines = {"files/big--1.bin: no Content-Length", "[VornPatcher] retry count limit exceeded"};
        r.requests = {{"GET /files/big--1.bin ", 6}};
        r.check = [](const ContentSite& site, const WatchedRun& run) {
            EXPECT_EQ(CountOf(run.err, "files/big--1.bin: no Content-Length"), 6u);
            EXPECT_FALSE(fs::exists(site.PatchDir() + "big--1.bin"));
        };
        rows.push_back(r);
    }
    {
        Row r = NewRow("HugeFile", "a content file announcing 10 GiB is refused at its headers six times");
        r.publish = [](ContentSite& site) {
            site.Write("big.bin", Bytes(100000, 1));
            site.Pack();
        };
        r.faults = R"({"rules": [{"path": "files/big--1.bin", "announce_length": 10737418240}]})";
        r.status = "download error";
        r.logLines = {
            "files/big--1.bin: announces 10737418240 bytes, more than the "
            "67108864 a transfer may take"};
        r.requests = {{"GET /files/big--1.bin ", 6}};
        rows.push_back(r);
    }
    {
        Row r = NewRow("RedirectLoop", "a redirect loop ends after 5 redirects per try");
        r.publish = [](ContentSite& site) {
            site.Write("loop.txt", "loop");
            site.Pack();
        };
        r.faults = R"({"rules": [{"path": "files/loop--1.txt", "redirect": "/files/loop--1.txt"}]})";
        r.status = "download error";
        r.logLines = {"files/loop--1.txt: Number of redirects hit maximum amount: Maximum (5) redirects followed"};
        r.requests = {{"GET /files/loop--1.txt ", 36}};  // six tries of one request and five redirects
        rows.push_back(r);
    }
    {
        Row r = NewRow(
            "PlantedLinks",
            "links planted in patch/ (a folder to a canary outside, the temporary file) are removed, never followed");
        r.publish = [](ContentSite& site) {
            site.Write("link/x.txt", "x");
            site.Write("good.txt", "good");
            site.Pack();
        };
        r.before = [](ContentSite& site) {
            fs::create_directories(site.Root() + kCanary);
            fs::create_directories(site.PatchDir());
            fs::create_directory_symlink(site.Root() + kCanary, site.PatchDir() + "link");
            fs::create_symlink(site.Root() + kCanary + "temp", site.PatchDir() + "vorn.download.0");
            fs::create_symlink(site.Root() + kCanary + "version", site.PatchDir() + "VERSION");
        };
        r.status = "ok";
        r.logLines = {"[VornPatcher] removed a symbolic link: "};
        r.requests = {{"GET /files/link/x--1.txt ", 1}};
        r.check = [](const ContentSite& site, const WatchedRun&) {
            EXPECT_TRUE(fs::is_empty(site.Root() + kCanary)) << "nothing reached the canary";
            EXPECT_FALSE(fs::is_symlink(site.PatchDir() + "link"));
            EXPECT_EQ(readText(site.PatchDir() + "link/x--1.txt"), "x");
            EXPECT_EQ(readText(site.PatchDir() + "VERSION"), "1");
        };
        rows.push_back(r);
    }
    {
        Row r =
            NewRow("StalledReports", "a stalled report endpoint holds the run 5 s in all; later reports are dropped");
        r.publish = [](ContentSite& site) {
            site.Write("c.bin", Bytes(400, 9));
            site.Pack();
        };
        r.faults = R"({"rules": [{"path": "files/c--1.bin", "flip": [10]},
                                 {"path": "logreport.php", "delay_ms": 60000}]})";
        r.status = "download error";
        r.logLines = {"[VornPatcher] report dropped, the upload failed: CRC ERROR",
                      "[VornPatcher] report dropped, the run's 5000 ms for reports are used up: CRC ERROR"};
        r.requests = {{"GET /files/c--1.bin ", 6}, {"fault: delay 60000 ms for logreport.php", 1}};
        r.minSeconds = 4.5;  // the one report that went out waited its time
        r.maxSeconds = 15;
        r.check = [](const ContentSite&, const WatchedRun& run) {
            EXPECT_EQ(CountOf(run.err, "for reports are used up: CRC ERROR"), 5u);
        };
        rows.push_back(r);
    }
    {
        Row r = NewRow("LongNameSegment", "a list name with a 297-byte segment is refused when the list is read");
        r.publish = [](ContentSite& site) {
            OneFile(site);
            const std::string good = "good--1.txt," + std::to_string(CrcOf("good")) + "\n";
            WriteGzip(site.Out() + "files/crc_pvrflist_long",
                      "d/" + std::string(297, 's') + "--1.txt," + std::to_string(CrcOf("x")) + "\n" + good);
        };
        r.faults = "{" + HostileList("long") + "}";
        r.status = "ok";
        r.logLines = {"[VornPatcher] skipping list line, a segment longer than the file system's longest name: d/sss"};
        r.requests = {{"GET /files/d/", 0}, {"GET /files/good--1.txt ", 1}};
        r.check = [](const ContentSite& site, const WatchedRun&) {
            EXPECT_EQ(readText(site.PatchDir() + "good--1.txt"), "good");
        };
        rows.push_back(r);
    }
    {
        Row r =
            NewRow("FullDisk", "a full disk says so in the log and in one report; the status stays \"download error\"");
        r.publish = [](ContentSite& site) {
            site.Write("big.bin", Bytes(1000000, 3));
            site.Pack();
        };
        r.fullDisk = true;
        r.status = "download error";
        r.logLines = {"files/big--1.bin: write failed: No space left on device"};
        r.requests = {{"GET /files/big--1.bin ", 6}, {"report logreport.php", 1}};
        r.maxTempBytes = 256 * 1024;
        r.check = [](const ContentSite& site, const WatchedRun& run) {
            const std::string left = run.out.substr(run.out.find("--- left:"));
            EXPECT_EQ(left.find("vorn.download."), std::string::npos) << left;
            EXPECT_EQ(left.find("big--1.bin"), std::string::npos) << left;
            const std::string reports = readText(site.Root() + "reports/logreport.log");
            EXPECT_EQ(CountOf(reports,
                              "tag: WRITE ERROR\nreport: (data: 1 / app: 68932) big--1.bin,write failed: "
                              "No space left on device\n"),
                      1u)
                << reports;
        };
        rows.push_back(r);
    }
    {
        Row r = NewRow("InterruptedRun",
                       "after an interrupted run only patched copies are checked: package copies are not fetched");
        r.publish = [](ContentSite& site) {
            for (int i = 0; i < 20; ++i)
                site.Write("pkg/f" + std::to_string(i) + ".txt", "package " + std::to_string(i));
            site.Pack();
            site.MakePackage();
            site.Write("new.txt", "new");
            site.Write("pkg/f3.txt", "changed");
            site.Pack();
        };
        r.withPackage = true;
        r.before = [](ContentSite& site) {
            // A first run patches new.txt and f3; then a kill leaves the mark, and f3's data was lost.
            const ToolRun first = RunTool({BinaryPath("vorn-patch"), "--writable", site.Writable(), "--package",
                                           site.Package(), "--version-url", site.VersionUrl()});
            ASSERT_EQ(first.out, "ok\n") << first.err;
            std::ofstream(site.PatchDir() + VornPatcher::kRunMarkerName);
            fs::resize_file(site.PatchDir() + "pkg/f3--2.txt", 0);
        };
        r.status = "ok";
        r.logLines = {"an earlier run was interrupted", "[VornPatcher] INVALID CRC"};
        // The first run's requests included: the list twice, f3 twice, new.txt once, no package copy.
        r.requests = {{"GET /files/crc_pvrflist_2 ", 2},
                      {"GET /files/pkg/f3--2.txt ", 2},
                      {"GET /files/new--1.txt ", 1},
                      {"GET /files/pkg/f0--1.txt ", 0},
                      {"GET /files/pkg/f19--1.txt ", 0}};
        r.check = [](const ContentSite& site, const WatchedRun& run) {
            EXPECT_EQ(CountOf(run.err, "INVALID CRC"), 1u) << "f3 only";
            EXPECT_EQ(readText(site.PatchDir() + "pkg/f3--2.txt"), "changed");
            EXPECT_FALSE(fs::exists(site.PatchDir() + VornPatcher::kRunMarkerName));
        };
        rows.push_back(r);
    }
    return rows;
}

// gtest names a failing row by this.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class PatchBounds : public ::testing::TestWithParam<Row> {};

TEST_P(PatchBounds, TheRunStaysWithinItsBounds) {
    const Row& row = GetParam();
    const long long idle = IdleKiB();
    ASSERT_GT(idle, 0);
    if (row.fullDisk && !FullDiskPossible()) GTEST_SKIP() << "no user and mount namespaces here: no private tmpfs";
    ContentSite site;
    row.publish(site);
    ASSERT_TRUE(site.Serve());
    if (!row.faults.empty()) site.SetFaults(row.faults);
    if (row.before) row.before(site);
    const size_t requestsBefore = site.ServerLogCount("GET /");
    std::vector<std::string> argv = row.fullDisk ? OnFullDisk(site, "256k") : PatchRunArgs(site);
    if (row.withPackage) {
        argv.push_back("--package");
        argv.push_back(site.Package());
    }
    fs::create_directories(site.Writable());
    const WatchedRun run = RunWatched(argv, site.PatchDir(), row.fullDisk);

    EXPECT_EQ(run.Status(), row.status) << run.err;
    for (const std::string& line : row.logLines)
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    for (const auto& [text, count] : row.requests) EXPECT_EQ(site.ServerLogCount(text), count) << text;
    EXPECT_GT(site.ServerLogCount("GET /"), requestsBefore) << "the run asked the server";
    EXPECT_LT(run.peakKiB - idle, 64 * kMiB / 1024) << "peak " << run.peakKiB << " KiB, idle " << idle << " KiB";
    EXPECT_LE(run.maxTempBytes, row.maxTempBytes);
    if (!row.fullDisk) {  // (the full disk's files went with its mount: its row looks at what the shell listed)
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(fs::exists(fs::symlink_status(site.PatchDir() + "vorn.download." + std::to_string(i))))
                << "the run's temporary files went with it";
    }
    EXPECT_LT(run.seconds, row.maxSeconds);
    EXPECT_GE(run.seconds, row.minSeconds);
    if (row.check) row.check(site, run);
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Findings, PatchBounds, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
