// The patch run against every fault vorn-devserver can inject (on the version answer, the list
// and the content files) and against SIGKILL of vorn-patch at ten points of a 500-file run;
// every run is followed by a clean one. After each run the writable directory is checked as the
// next start-up would find it: no file under a final name that is not whole (a content file with
// another CRC than its list gives its version, a list with other lines than the server's), no
// stored version that resolves to a file that is not there whole, nothing the device had before
// lost; and the clean run brings every file up to date. The table of outcomes is printed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/file_utils.h"
#include "patch/versioned_name.h"
#include "patch/vorn_patcher.h"
#include "tests/patch/patch_test_site.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

using Clock = std::chrono::steady_clock;

// A server's text as the table shows it: bytes outside printable ASCII as \xNN.
std::string Shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += c >= 0x20 && c < 0x7f && c != '\\' ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
}

// A site whose server is two releases ahead of the package: release 1 is the app package,
// release 2 was installed by an earlier run (the device's state, kept as a template), release 3
// is what the server offers now. Every version's CRC and every list's lines are remembered.
class ReleasedSite {
public:
    // `write(site, release)` writes the content of a release into the site's source folder.
    bool Make(const std::function<void(ContentSite&, int)>& write, const std::vector<std::string>& serveArgs = {}) {
        for (int release = 1; release <= 3; ++release) {
            write(m_site, release);
            m_site.Pack();
            if (release == 1) m_site.MakePackage();
            const std::vector<ListLine> list = m_site.CurrentList();
            for (const ListLine& l : list) {
                m_crcs[l.name] = l.crc;
                if (release < 3) m_installed.insert(KeyOf(l.name));
            }
            m_lists.insert("crc_pvrf" + m_site.ListName());
            if (release == 2) {
                if (!m_site.Serve(serveArgs)) return false;
                const ToolRun first = RunTool(RunArgs());
                EXPECT_EQ(first.out, "ok\n") << first.err;
                fs::copy(m_site.Writable(), m_template.path(), fs::copy_options::recursive);
            }
        }
        m_current = m_site.CurrentList();
        return true;
    }

    ContentSite& Site() { return m_site; }
    const std::vector<ListLine>& Current() const { return m_current; }
    std::vector<std::string> RunArgs() const {
        return {BinaryPath("vorn-patch"), "--writable", m_site.Writable(), "--package", m_site.Package(),
                "--version-url", m_site.VersionUrl()};
    }
    // The device as release 2 left it.
    void ResetDevice() const {
        fs::remove_all(m_site.Writable());
        fs::copy(m_template.path(), m_site.Writable(), fs::copy_options::recursive);
    }

    struct Inspection {
        std::vector<std::string> broken;  // what the next start-up must never find
        size_t complete = 0;              // files of the current list at their current version
        size_t lost = 0;                  // files that no longer resolve to any whole version
        bool marker = false, temporary = false;
    };

    // The writable directory as the next start-up finds it.
    Inspection Inspect() const {
        Inspection r;
        const std::string patch = m_site.PatchDir();
        for (const auto& e : fs::recursive_directory_iterator(patch)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), patch).string();
            if (rel == "VERSION") continue;
            if (rel == VornPatcher::kRunMarkerName) {
                r.marker = true;
                continue;
            }
            if (rel.rfind("vorn.download.", 0) == 0) {
                r.temporary = true;
                continue;
            }
            const std::string bytes = readText(e.path().string());
            if (m_lists.count(rel)) {
                if (Inflated(e.path().string()) != Inflated(m_site.Out() + "files/" + rel))
                    r.broken.push_back(rel + ": a list with other lines than the server's");
                continue;
            }
            auto crc = m_crcs.find(rel);
            if (crc == m_crcs.end())
                r.broken.push_back(Shown(rel) + ": no list names it");
            else if (CrcOf(bytes) != crc->second)
                r.broken.push_back(rel + ": " + std::to_string(bytes.size()) + " bytes of another CRC than listed");
        }
        // What the next start-up's scan makes of it: each key resolves to the version it stores.
        m_site.SetUpPatcher();
        VornPatcher* patcher = VornPatcher::GetInstance();
        EXPECT_TRUE(patcher->PrepareRun());
        ve::FileUtils* files = ve::FileUtils::getInstance();
        std::set<std::string> keys = m_installed;
        std::map<std::string, uint32_t> currentCrc;
        for (const ListLine& l : m_current) {
            currentCrc[KeyOf(l.name)] = l.crc;
            keys.insert(KeyOf(l.name));
        }
        for (const std::string& key : keys) {
            std::string stored;
            if (!VornPatcher::MakeFullPath(key, stored)) {
                if (m_installed.count(key)) {
                    ++r.lost;
                    r.broken.push_back(key + ": no stored version");
                }
                continue;
            }
            if (stored.rfind(patch, 0) == 0) stored = stored.substr(patch.size());
            bool found = false;
            const std::vector<uint8_t> data = files->getFileData(key, &found);
            const uint32_t crc = CrcOf(std::string(data.begin(), data.end()));
            auto listed = m_crcs.find(stored);
            if (!found || listed == m_crcs.end() || listed->second != crc) {
                ++r.lost;
                r.broken.push_back(key + ": its stored version " + stored + " is not there whole");
            } else if (currentCrc.count(key) && currentCrc[key] == crc) {
                ++r.complete;
            }
        }
        return r;
    }

private:
    static std::string KeyOf(const std::string& versioned) {
        std::string plain, version;
        vorn::patch::ParseVersionedName(versioned, &plain, &version);
        return plain;
    }
    // A list's text: inflated when it is gzip (a list's bytes after its gzip stream are not read).
    static std::string Inflated(const std::string& path) {
        std::string text;
        gzFile f = gzopen(path.c_str(), "rb");
        if (!f) return "<unreadable>";
        char buf[65536];
        int n;
        while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        if (n < 0) text += "<damaged>";
        gzclose(f);
        return text;
    }

    ContentSite m_site;
    TempDir m_template;
    std::map<std::string, uint32_t> m_crcs;  // versioned name -> CRC, every release
    std::set<std::string> m_lists;           // list file names, every release
    std::set<std::string> m_installed;       // keys the device holds before a run (releases 1 and 2)
    std::vector<ListLine> m_current;
};

// One line of the printed table.
struct Outcome {
    std::string fault;
    std::string status;
    size_t complete = 0, lost = 0;
    std::string cleanStatus;
    size_t cleanComplete = 0;
};

void PrintTable(const char* title, const std::vector<Outcome>& rows, size_t files) {
    std::printf("\n%s (%zu files in the current list)\n", title, files);
    std::printf("  %-58s %-22s %9s %5s   %-12s %9s\n", "fault", "outcome", "complete", "lost", "clean run",
                "complete");
    for (const Outcome& o : rows)
        std::printf("  %-58s %-22s %9zu %5zu   %-12s %9zu\n", o.fault.c_str(), Shown(o.status).c_str(), o.complete,
                    o.lost, o.cleanStatus.c_str(), o.cleanComplete);
    std::fflush(stdout);
}

std::string StatusOf(const std::string& out) { return out.substr(0, out.find('\n')); }

// The run after a fault: no faults, from the state the faulted run left.
void CleanRun(ReleasedSite& site, Outcome& o, const std::string& what) {
    site.Site().ClearFaults();
    const ToolRun clean = RunTool(site.RunArgs(), 120);
    o.cleanStatus = StatusOf(clean.out);
    const ReleasedSite::Inspection after = site.Inspect();
    o.cleanComplete = after.complete;
    EXPECT_EQ(o.cleanStatus, "ok") << what << "\n" << clean.err;
    EXPECT_EQ(after.complete, site.Current().size()) << what << ": the clean run left files behind";
    for (const std::string& b : after.broken) ADD_FAILURE() << what << ", after the clean run: " << b;
    EXPECT_FALSE(after.marker) << what;
    EXPECT_FALSE(after.temporary) << what;
}

// ------------------------------------------------------------------ server faults

struct FaultRow {
    const char* fault;   // shown in the table
    std::string json;    // POST /_faults
    std::string status;  // the faulted run's status; "*" for a text of the server's other than "ok"
};

std::vector<FaultRow> FaultRows() {
    const std::string v = R"({"rules": [{"path": "version.php", )";
    const std::string l = R"({"rules": [{"path": "files/crc_pvrflist_*", )";
    const std::string f = R"({"rules": [{"path": "files/d/*", )";
    const std::string one = R"({"rules": [{"path": "files/d/f07--3.bin", )";
    return {
        {"version answer: status 500", v + R"("status": 500}]})", "download error"},
        {"version answer: fail first 1", v + R"("fail_first": 1}]})", "download error"},
        {"version answer: delay 300 ms", v + R"("delay_ms": 300}]})", "ok"},
        {"version answer: close after 3 bytes", v + R"("close_after": 3}]})", "download error"},
        {"version answer: flip byte 0", v + R"("flip": [0]}]})", "*"},
        {"version answer: chunked, no length", v + R"("no_length": "chunked"}]})", "download error"},
        {"version answer: ends with the connection", v + R"("no_length": "close"}]})", "download error"},
        {"version answer: trickle 200 B/s", v + R"("trickle_bps": 200}]})", "ok"},
        {"version answer: endless", v + R"("endless": true}]})", "download error"},
        {"version answer: announces 10 GiB", v + R"("announce_length": 10737418240}]})", "download error"},
        {"version answer: gzip bomb of 1 MiB", v + R"("gzip_bomb": 1048576}]})", "*"},
        {"version answer: redirect loop", v + R"("redirect": "{base}version.php"}]})", "download error"},
        {"version answer: redirect to file:", v + R"("redirect": "file:///etc/hostname"}]})", "download error"},
        {"version answer: body of a maintenance text", v + R"("body": "maintenance\nback at noon"}]})", "maintenance"},
        {"version answer: maintenance", R"({"version_answer": "maintenance\nback soon"})", "maintenance"},
        {"version answer: names a list not there", R"({"version_answer": "ok\n{base}files/\nlist_404\nI"})",
         "download error"},
        {"version answer: names an unsafe list", R"({"version_answer": "ok\n{base}files/\nlist_/../x\nI"})",
         "download error"},
        {"list: status 404", l + R"("status": 404}]})", "download error"},
        {"list: fail first 1", l + R"("fail_first": 1}]})", "download error"},
        {"list: delay 200 ms", l + R"("delay_ms": 200}]})", "ok"},
        {"list: close after 10 bytes", l + R"("close_after": 10}]})", "download error"},
        {"list: flip byte 20", l + R"("flip": [20]}]})", "download error"},
        {"list: flip byte 0 (no longer gzip)", l + R"("flip": [0]}]})", "download error"},
        {"list: chunked, no length", l + R"("no_length": "chunked"}]})", "download error"},
        {"list: ends with the connection", l + R"("no_length": "close"}]})", "download error"},
        {"list: trickle 2000 B/s", l + R"("trickle_bps": 2000}]})", "ok"},
        {"list: endless", l + R"("endless": true}]})", "download error"},
        {"list: announces 10 GiB", l + R"("announce_length": 10737418240}]})", "download error"},
        {"list: filler after the list", l + R"("announce_length": 4096}]})", "ok"},
        {"list: gzip bomb of 256 MiB", l + R"("gzip_bomb": 268435456}]})", "download error"},
        {"list: gzip bomb of 1 MiB of list lines", l + R"("gzip_bomb": 1048576, "bomb_text": "x--1.bin,1\n"}]})",
         "download error"},
        {"list: redirect to a content file", l + R"("redirect": "{base}files/d/f07--3.bin"}]})", "download error"},
        {"list: redirect loop", l + R"("redirect": "{base}files/crc_pvrflist_3"}]})", "download error"},
        {"list: body of another text", l + R"("body": "{}"}]})", "download error"},
        {"files: status 404", f + R"("status": 404}]})", "download error"},
        {"files: fail first 2", f + R"("fail_first": 2}]})", "ok"},
        {"files: fail first 6", f + R"("fail_first": 6}]})", "download error"},
        {"files: fail first 3 with status 429", f + R"("fail_first": 3, "fail_status": 429}]})", "ok"},
        {"files: delay 100 ms", f + R"("delay_ms": 100}]})", "ok"},
        {"files: close after 100 bytes", f + R"("close_after": 100}]})", "download error"},
        {"files: flip byte 10", f + R"("flip": [10]}]})", "download error"},
        {"files: chunked, no length", f + R"("no_length": "chunked"}]})", "download error"},
        {"files: chunked, cut after 100 bytes", f + R"("no_length": "chunked", "close_after": 100}]})",
         "download error"},
        {"files: end with the connection", f + R"("no_length": "close"}]})", "download error"},
        {"one file: trickle 200 kB/s", one + R"("trickle_bps": 200000}]})", "ok"},
        {"files: endless", f + R"("endless": true}]})", "download error"},
        {"files: announce 10 GiB", f + R"("announce_length": 10737418240}]})", "download error"},
        {"files: filler to 300 kB", f + R"("announce_length": 300000}]})", "download error"},
        {"files: gzip bomb of 1 MiB", f + R"("gzip_bomb": 1048576}]})", "download error"},
        {"files: redirect to another file", f + R"("redirect": "{base}files/d/f01--2.bin"}]})", "download error"},
        {"files: redirect loop", one + R"("redirect": "{base}files/d/f07--3.bin"}]})", "download error"},
        {"files: redirect to file:", f + R"("redirect": "file:///etc/hostname"}]})", "download error"},
        {"files: body of another text", f + R"("body": "{}"}]})", "download error"},
        {"files: flip, reports stalled", R"({"rules": [{"path": "files/d/*", "flip": [1]},
                                                     {"path": "logreport.php", "delay_ms": 3000}]})",
         "download error"},
    };
}

// 20 files below d/ (f00 to f19, 3 to 70 kB); release 2 changes f00 to f09 and adds f20 to
// f24; release 3 changes f05 to f14 and adds f25 to f27.
void WriteRelease(ContentSite& site, int release) {
    auto write = [&](int i, int version) {
        char name[32];
        std::snprintf(name, sizeof name, "d/f%02d.bin", i);
        site.Write(name, Bytes(3000 + static_cast<size_t>(i) * 3500, static_cast<unsigned>(i * 10 + version)));
    };
    if (release == 1)
        for (int i = 0; i < 20; ++i) write(i, 1);
    if (release == 2)
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21, 22, 23, 24}) write(i, 2);
    if (release == 3)
        for (int i : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 25, 26, 27}) write(i, 3);
}

TEST(PatchFaultMatrix, NoServerFaultLeavesABrokenFileAndTheNextRunRepairsAll) {
    ReleasedSite site;
    ASSERT_TRUE(site.Make(WriteRelease));
    std::vector<Outcome> table;
    for (const FaultRow& row : FaultRows()) {
        SCOPED_TRACE(row.fault);
        site.ResetDevice();
        site.Site().SetFaults(row.json);
        const ToolRun run = RunTool(site.RunArgs(), 120);
        Outcome o;
        o.fault = row.fault;
        o.status = StatusOf(run.out);
        const ReleasedSite::Inspection after = site.Inspect();
        o.complete = after.complete;
        o.lost = after.lost;
        if (row.status == "*")
            EXPECT_TRUE(o.status != "ok" && o.status != "download error" && !o.status.empty()) << o.status;
        else
            EXPECT_EQ(o.status, row.status) << run.err;
        if (o.status == "ok") {
            EXPECT_EQ(after.complete, site.Current().size()) << "ok, yet files are not current";
        }
        for (const std::string& b : after.broken) ADD_FAILURE() << b;
        EXPECT_FALSE(after.marker) << "an orderly end removes its mark";
        EXPECT_FALSE(after.temporary) << "an orderly end removes its temporary files";
        CleanRun(site, o, row.fault);
        table.push_back(o);
    }
    PrintTable("Server faults", table, site.Current().size());
}

// ------------------------------------------------------------------ the runner killed

// 497 files in d/, 2 to 9 kB, and three of 1 MiB in e/ (last in name order) that arrive at
// 2 MB/s, so that a kill can find a transfer half done. The package holds one other file;
// release 2 brings the 500, release 3 changes them all.
void WriteLargeRelease(ContentSite& site, int release) {
    if (release == 1) {
        site.Write("readme.txt", "the package");
        return;
    }
    site.Remove("readme.txt");
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i < 497 ? "d/f%03d.bin" : "e/f%03d.bin", i);
        const size_t size = i < 497 ? 2000 + static_cast<size_t>(i % 8) * 1000 : 1048576;
        site.Write(name, Bytes(size, static_cast<unsigned>(i * 10 + release)));
    }
}

// Files of the current list in place below patch/ (all in d/ and e/).
size_t CurrentFilesInPlace(const std::string& patchDir, const std::set<std::string>& current) {
    size_t n = 0;
    for (const char* dir : {"d", "e"}) {
        DIR* d = opendir((patchDir + dir).c_str());
        if (!d) continue;
        while (dirent* e = readdir(d))
            if (current.count(std::string(dir) + "/" + e->d_name)) ++n;
        closedir(d);
    }
    return n;
}

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

struct KillPoint {
    std::string name;
    // Whether the run has reached the point, looking at the patch directory.
    std::function<bool(const std::string& patchDir, const std::set<std::string>& current)> reached;
};

std::vector<KillPoint> KillPoints() {
    std::vector<KillPoint> points;
    // (Its bytes stay in the downloader's buffer until it is complete.)
    points.push_back({"the list on its way", [](const std::string& p, const std::set<std::string>&) {
                          return SizeOf(p + "vorn.download.0") >= 0 && SizeOf(p + "crc_pvrflist_3") < 0;
                      }});
    points.push_back({"the list in place, no file yet", [](const std::string& p, const std::set<std::string>&) {
                          return SizeOf(p + "crc_pvrflist_3") > 0;
                      }});
    for (size_t n : {1, 50, 120, 200, 300, 400, 496})
        points.push_back({"after " + std::to_string(n) + " files",
                          [n](const std::string& p, const std::set<std::string>& current) {
                              return CurrentFilesInPlace(p, current) >= n;
                          }});
    // Past the downloader's first 256 KiB buffer written out: in a temporary file, or (a patcher
    // that writes in place) under its final name.
    points.push_back({"a 1 MiB file half in", [](const std::string& p, const std::set<std::string>& current) {
                          if (CurrentFilesInPlace(p, current) < 497) return false;
                          for (int i = 0; i < 3; ++i)
                              if (SizeOf(p + "vorn.download." + std::to_string(i)) >= 262144) return true;
                          for (const std::string& name : current) {
                              if (name.rfind("e/", 0) != 0) continue;
                              const off_t size = SizeOf(p + name);
                              if (size >= 262144 && size < 1048576) return true;
                          }
                          return false;
                      }});
    return points;
}

TEST(PatchFaultMatrix, AKilledRunLeavesNoBrokenFileAndTheNextRunRepairsAll) {
    ReleasedSite site;
    ASSERT_TRUE(site.Make(WriteLargeRelease));
    ASSERT_EQ(site.Current().size(), 500u);
    std::set<std::string> current;
    for (const ListLine& l : site.Current()) current.insert(l.name);
    std::vector<Outcome> table;
    for (const KillPoint& point : KillPoints()) {
        SCOPED_TRACE(point.name);
        site.ResetDevice();
        // The list and the large files arrive slowly enough to be caught in flight.
        site.Site().SetFaults(R"({"rules": [{"path": "files/crc_pvrflist_3", "trickle_bps": 100000},
                                            {"path": "files/e/*", "trickle_bps": 2000000},
                                            {"path": "files/d/*", "delay_ms": 1}]})");
        BackgroundProcess run;
        std::string error;
        ASSERT_TRUE(run.Start(site.RunArgs(), &error)) << error;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        bool reached = false;
        while (!(reached = point.reached(site.Site().PatchDir(), current)) && run.Wait(0) == -2 &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        run.Signal(SIGKILL);
        const int exit = run.Wait(10);
        ASSERT_TRUE(reached) << "the run ended (" << exit << ") before the point\n" << run.Err();
        Outcome o;
        o.fault = "SIGKILL " + point.name;
        o.status = exit == -1 ? "killed" : "ended " + std::to_string(exit);
        const ReleasedSite::Inspection after = site.Inspect();
        o.complete = after.complete;
        o.lost = after.lost;
        for (const std::string& b : after.broken) ADD_FAILURE() << b;
        CleanRun(site, o, o.fault);
        table.push_back(o);
    }
    PrintTable("vorn-patch killed", table, site.Current().size());
}

}  // namespace
