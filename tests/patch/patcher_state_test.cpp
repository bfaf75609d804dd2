// The patcher's state without a server: start-up scan, list-line decisions, path resolution,
// the remove list, package unpacking and migration of the old naming scheme.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_utils.h"
#include "patch/vorn_patcher.h"
#include "tests/patch/patch_test_site.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using vorn::test::CrcOf;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

using Files = std::map<std::string, std::string>;

// Directories count as well as files, which the tests for created paths rely on.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Points the process-wide FileUtils and VornPatcher at a temporary directory of its own for each
// test. In the version table a negative number is a package copy and a positive one a patched
// copy: "a--3.txt" in the package shows as a.txt=-3, the same file under w/patch/ as a.txt=3.
class PatcherState : public ::testing::Test {
protected:
    // A folder package with these stored names, a patch directory (format 1) with these files,
    // then the start-up scan.
    void Prepare(const std::vector<std::string>& package, const Files& patched) {
        // Made explicitly so that a test with an empty package list still has a folder to set as
        // the package path.
        mkdir((dir().path() + "pkg").c_str(), 0770);
        // The content repeats the stored name, so reading a file shows which copy was served.
        for (const auto& n : package) dir().write("pkg/" + n, "package:" + n);
        std::string error;
        ASSERT_TRUE(files->setPackagePath(dir().path() + "pkg", &error)) << error;
        for (const auto& [n, content] : patched) dir().write("w/patch/" + n, content);
        // A missing VERSION file reads as format 0, so it is written along with the patched files.
        // Everything must be on disk before PrepareRun, whose scan builds the tables.
        dir().write("w/patch/VERSION", "1");
        files->setWritablePath(dir().path() + "w");
        p->Init({});
        ASSERT_TRUE(p->PrepareRun());
    }

    std::string PatchDir() const { return dir().path() + "w/patch/"; }

    // "-3", "9p" (pvr), or "none".
    std::string Entry(const std::string& key) const {
        // The lock guards the version table and is held until the entry has been turned into text,
        // because the iterator points into the table.
        std::lock_guard<std::mutex> lock(filePatchedLock);
        auto it = p->FileVersions().find(key);
        if (it == p->FileVersions().end()) return "none";
        return std::to_string(it->second.version) + (it->second.pvr ? "p" : "");
    }
    std::string Table() const {
        std::string out;
        std::lock_guard<std::mutex> lock(filePatchedLock);
        for (const auto& [k, v] : p->FileVersions())
            out += (out.empty() ? "" : " ") + k + "=" + std::to_string(v.version) + (v.pvr ? "p" : "");
        return out;
    }
    // Expected strings list entries by key; entries with the same key stay in the order in which
    // they were added.
    std::string RemoveList() const {
        std::string out;
        for (const auto& [k, v] : p->RemoveList())
            out += (out.empty() ? "" : " ") + k + ":" + std::to_string(v.version) + (v.pvr ? "p" : "");
        return out;
    }
    static std::string Queued(const VornPatcher::DownloadList& list) {
        std::string out;
        for (const auto& [name, crc] : list) out += (out.empty() ? "" : " ") + name + ":" + std::to_string(crc);
        return out;
    }

    const TempDir& dir() const { return *m_dir; }
    // A new empty directory for the next case of a table.
    void FreshDir() { m_dir = std::make_unique<TempDir>(); }

    // Held by pointer so that FreshDir can replace it. The new directory is made before the old
    // one is destroyed, so the two never share a path.
    std::unique_ptr<TempDir> m_dir = std::make_unique<TempDir>();
    ve::FileUtils* files = ve::FileUtils::getInstance();
    VornPatcher* p = VornPatcher::GetInstance();
};

// Covers each way a stored name can meet the scan: patched newer than, older than and equal to the
// package copy, two patched copies of one file, and names that yield no entry because they have no
// version, version 0 or a version that is not a plain number.
TEST_F(PatcherState, StartUpScanBuildsTheTableAndTheRemoveList) {
    Prepare({"a--3.txt", "b--1.txt", "x--0.txt", "bg--2.pvr", "a/b--2.c/file", "plain.txt"},
            {{"a--4.txt", "4"},
             {"a--2.txt", "2"},  // older than the package's: stale
             {"b--1.txt", "1"},  // same as the package's: stale
             {"c--5.txt", "5"},
             {"c--6.txt", "6"},
             {"x--1a.png", "?"},  // version text that does not count
             {"crc_pvrflist_3", ""},
             {".run-in-progress", ""}});
    // For a.txt the package has 3 and the patch directory 4 and 2, so 4 wins and 2 is stale. For
    // b.txt both have 1, and on a tie the package copy wins. The version sits before the last dot
    // even when that dot is in a directory name, so a/b--2.c/file has the key a/b.c/file, and a
    // .pvr file is looked up under its .png name.
    EXPECT_EQ(Table(), "a.txt=4 a/b.c/file=-2 b.txt=-1 bg.png=-2p c.txt=6");
    EXPECT_EQ(RemoveList(), "a.txt:2 b.txt:1 c.txt:5");
}

// The two lookups give the same path but answer different questions: MakeFullPathThreadSafe is
// true when any known copy exists, GetPatchFileResolvedPath only when that copy is a patched one.
// The path is set even when the result is false.
TEST_F(PatcherState, PathsResolveToTheNewestCopy) {
    Prepare({"name--5.ext", "snd/hit--2.ogg"}, {{"bg--9.pvr", "pvr"}, {"snd/hit--3.ogg", "3"}});
    const std::string patch = PatchDir();
    struct Case {
        const char* name;
        bool fileUtilsResult;
        bool audioResult;
        std::string path;
    };
    // Package copies resolve to their stored name relative to the package, patched copies to a
    // full path in the patch directory, and an unknown name to itself.
    const Case cases[] = {
        {"name.ext", true, false, "name--5.ext"},  // package copy
        {"bg.png", true, true, patch + "bg--9.pvr"},
        {"snd/hit.ogg", true, true, patch + "snd/hit--3.ogg"},
        {"unknown.txt", false, false, "unknown.txt"},
    };
    PatchFilePathResolver audio;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_EQ(VornPatcher::MakeFullPathThreadSafe(c.name, out), c.fileUtilsResult);
        EXPECT_EQ(out, c.path);
        EXPECT_EQ(VornPatcher::GetPatchFileResolvedPath(c.name, out), c.audioResult);
        EXPECT_EQ(out, c.path);
        const ve::AudioResolvedPath r = audio.resolve(c.name);
        EXPECT_EQ(r.patched, c.audioResult);
        EXPECT_EQ(r.path, c.path);
    }
    // The engine's file access goes through the callback Init installed.
    EXPECT_EQ(files->getFullPathCallback(), &VornPatcher::MakeFullPathThreadSafe);
    // Reads by plain name: the first content comes from the package copy, the second from the
    // patched .pvr file behind the .png key.
    EXPECT_EQ(files->getStringFromFile("name.ext"), "package:name--5.ext");
    EXPECT_EQ(files->getStringFromFile("bg.png"), "pvr");
}

// A writable directory whose path holds ".png": only the stored name changes to ".pvr".
TEST_F(PatcherState, PvrPathKeepsTheDirectoryName) {
    // A replacement over the full path would also turn w.png into w.pvr and point to a directory
    // that does not exist.
    mkdir((dir().path() + "w.png").c_str(), 0770);
    mkdir((dir().path() + "pkg").c_str(), 0770);
    ASSERT_TRUE(files->setPackagePath(dir().path() + "pkg"));
    dir().write("w.png/patch/VERSION", "1");
    dir().write("w.png/patch/bg--9.pvr", "pvr");
    files->setWritablePath(dir().path() + "w.png");
    p->Init({});
    ASSERT_TRUE(p->PrepareRun());
    std::string out;
    EXPECT_TRUE(VornPatcher::MakeFullPathThreadSafe("bg.png", out));
    EXPECT_EQ(out, dir().path() + "w.png/patch/bg--9.pvr");
}

// One row is a starting state, a single list line and the outcome. A queued file leaves its table
// entry at the old version, because the entry changes only once the download has succeeded.
struct LineCase {
    const char* what;
    std::vector<std::string> package;
    Files patched;
    std::string line;
    ListCheck check;
    std::string queued;                // "name:crc ..."
    std::string key;                   // table entry to look at afterwards
    std::string entry;                 // its value afterwards
    std::string removeList;            // the whole remove list afterwards
    std::vector<std::string> deleted;  // patched files the decision deleted
};

// The list decides by equality, not by which version is newer: a listed version that differs from
// the current one is fetched even when it is lower. A patched copy displaced this way goes on the
// remove list, while a package copy does not. With equal versions, the ListCheck value decides
// whose CRC is compared: nobody's, patched copies' or every copy's.
TEST_F(PatcherState, ListLineDecisions) {
    const std::string bee = std::to_string(CrcOf("bee"));
    // One more than the true value is enough to be wrong, since CRCs are compared exactly.
    const std::string beeWrong = std::to_string(CrcOf("bee") + 1);
    const LineCase cases[] = {
        {"a new name is fetched",
         {},
         {},
         "ui/new--1.png,10",
         ListCheck::kNone,
         "ui/new--1.png:10",
         "ui/new.png",
         "none",
         "",
         {}},
        {"package copy of the listed version",
         {"img/a--3.pvr"},
         {},
         "img/a--3.pvr,123",
         ListCheck::kNone,
         "",
         "img/a.png",
         "-3p",
         "",
         {}},
        {"package copy in a validation run: no patched file, CRC 0",
         {"img/a--3.pvr"},
         {},
         "img/a--3.pvr,123",
         ListCheck::kEveryCopy,
         "img/a--3.pvr:123",
         "img/a.png",
         "-3p",
         "",
         {}},
        {"package copy after an interrupted run: a kill cannot damage it, kept",
         {"img/a--3.pvr"},
         {},
         "img/a--3.pvr,123",
         ListCheck::kPatchedCopies,
         "",
         "img/a.png",
         "-3p",
         "",
         {}},
        {"patched copy after an interrupted run, CRC wrong: fetched again",
         {},
         {{"ui/b--2.png", "bee"}},
         "ui/b--2.png," + beeWrong,
         ListCheck::kPatchedCopies,
         "ui/b--2.png:" + beeWrong,
         "ui/b.png",
         "2",
         "",
         {"ui/b--2.png"}},
        {"patched copy, validation, CRC right",
         {},
         {{"ui/b--2.png", "bee"}},
         "ui/b--2.png," + bee,
         ListCheck::kEveryCopy,
         "",
         "ui/b.png",
         "2",
         "",
         {}},
        {"patched copy, validation, CRC wrong",
         {},
         {{"ui/b--2.png", "bee"}},
         "ui/b--2.png," + beeWrong,
         ListCheck::kEveryCopy,
         "ui/b--2.png:" + beeWrong,
         "ui/b.png",
         "2",
         "",
         {"ui/b--2.png"}},
        {"patched copy, CRC not checked outside validation",
         {},
         {{"ui/b--2.png", "bee"}},
         "ui/b--2.png," + beeWrong,
         ListCheck::kNone,
         "",
         "ui/b.png",
         "2",
         "",
         {}},
        {"a newer listed version",
         {},
         {{"ui/b--2.png", "bee"}},
         "ui/b--3.png,5",
         ListCheck::kNone,
         "ui/b--3.png:5",
         "ui/b.png",
         "2",
         "ui/b.png:2",
         {}},
        {"an older listed version wins too; package copies are never removed",
         {"s--5.lua"},
         {},
         "s--4.lua,5",
         ListCheck::kNone,
         "s--4.lua:5",
         "s.lua",
         "-5",
         "",
         {}},
        {"the listed copy is on disk already: kept and named at once",
         {},
         {{"ui/c--2.png", "2"}, {"ui/c--3.png", "3"}},
         "ui/c--2.png,99",
         ListCheck::kNone,
         "",
         "ui/c.png",
         "2",
         "ui/c.png:3",
         {}},
        {"the last dot lies in a directory name",
         {"a/b--2.c/file"},
         {},
         "a/b--2.c/file,9",
         ListCheck::kNone,
         "",
         "a/b.c/file",
         "-2",
         "",
         {}},
        {"version text read as atoi reads it",
         {"x--1.png"},
         {},
         "x--1a.png,7",
         ListCheck::kNone,
         "",
         "x.png",
         "-1",
         "",
         {}},
        {"a line without a CRC has CRC 0", {}, {}, "n--1.txt", ListCheck::kNone, "n--1.txt:0", "n.txt", "none", "", {}},
        {"an empty name skips the line", {}, {}, ",123", ListCheck::kNone, "", "", "none", "", {}},
        {"pvr copies keep their flag on the remove list",
         {},
         {{"bg--9.pvr", "p"}},
         "bg--10.pvr,1",
         ListCheck::kNone,
         "bg--10.pvr:1",
         "bg.png",
         "9p",
         "bg.png:9p",
         {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs an empty directory, as files left from the row before would enter its
        // scan.
        FreshDir();
        Prepare(c.package, c.patched);
        VornPatcher::DownloadList queue;
        p->CompareListLine(c.line, c.check, queue);
        EXPECT_EQ(Queued(queue), c.queued);
        EXPECT_EQ(Entry(c.key), c.entry);
        EXPECT_EQ(RemoveList(), c.removeList);
        for (const auto& [name, content] : c.patched) {
            // A copy with the wrong CRC is deleted at once, whereas copies on the remove list must
            // still be on disk here: the list only plans their removal.
            const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
            EXPECT_EQ(Exists(PatchDir() + name), !deleted) << name;
        }
    }
}

// Each name is put in an otherwise complete line, with a CRC and metadata, so the name alone can
// be the reason for skipping it. A skipped line must leave no trace in the queue, the table, the
// metadata or on disk.
TEST_F(PatcherState, HostileListNamesAreLoggedAndSkipped) {
    Prepare({}, {});
    // The explicit length 10 keeps the NUL byte inside the name; a plain literal would end at "a".
    // The 297-letter segment grows to 304 bytes with "--1.png", past the 255 a file system takes,
    // although the whole name is short enough for a list line.
    const std::vector<std::string> names = {
        ".", "..", "a/../../b", "/etc/x", "a\\b", std::string("a\0b--1.png", 10), "a\nb--1.png", "a\rb--1.png",
        "tab\t--1.png", std::string(600, 'n') + "--1.png", "../x--1.png", "a//b--1.png", "./a--1.png",
        // a segment the file system cannot name (NAME_MAX 255): its rename would fail on every run
        "d/" + std::string(297, 's') + "--1.png",
        // the patcher's own files in the patch directory
        "VERSION", "vorn.download.1", "vorn.download.0/x--1.png", ".run-in-progress"};
    LogCapture log;
    VornPatcher::DownloadList queue;
    for (const auto& n : names) p->CompareListLine(n + ",123,meta", ListCheck::kNone, queue);
    EXPECT_EQ(Queued(queue), "");
    // Equality with the number of names means that each one is logged, not just dropped. The
    // capture starts after Prepare, so start-up messages are not in it.
    EXPECT_EQ(log.count("[VornPatcher] skipping list line"), names.size());
    EXPECT_EQ(Table(), "");
    for (const auto& n : names) EXPECT_EQ(p->GetMetadata(n), nullptr);
    // Nothing was made for them anywhere.
    EXPECT_EQ(dir().tree(), (std::vector<std::string>{"pkg/", "w/", "w/files/", "w/patch/", "w/patch/VERSION",
                                                      "w/vornfriends/", "w/vornfriends/etc/", "w/vornfriends/pic/"}));
}

// Checks the limit of 511 bytes per line, newline excluded, from both sides, and that one bad line
// does not disturb the lines around it.
TEST_F(PatcherState, ListFilesAreReadWholeLineByLine) {
    Prepare({}, {});
    const std::string name511(507, 'k');  // + "--1" = 510 bytes; with ",5" the line is 512 bytes
    std::string list;
    list += "a--1.txt,11,w=1,h=2\n";
    list += "b--1.txt,12\r\n";  // the carriage return ends up in the CRC text, which strtoul stops at
    list += std::string(600, 'x') + "--1.txt,13\n";  // too long: skipped whole, not read as two names
    // The length 15 counts the embedded NUL and the newline, so the zero byte really reaches the
    // file.
    list += std::string("n\0ul--1.txt,14\n", 15);
    // 254 + 1 + 254 = 509 bytes, and ",5" brings the line to exactly 511. The slash keeps each
    // segment below 255 bytes, so only the line length is tested.
    const std::string name509 = std::string(254, 'm') + "/" + std::string(254, 'm');  // segments a file system takes
    list += name509 + ",5\n";     // 511 bytes without its newline: fits
    list += name511 + "--1,5\n";  // 512 bytes without its newline: too long
    list += "\n";
    list += "last--1.txt,15";  // no newline at the end
    vorn::test::WriteGzip(PatchDir() + "crc_pvrflist_1", list);
    LogCapture log;
    VornPatcher::DownloadList queue;
    ASSERT_TRUE(p->ReadListFile("crc_pvrflist_1", ListCheck::kNone, queue));
    // The long name comes before last--1.txt, as in the file: the queue keeps the order of the
    // lines and is not sorted.
    EXPECT_EQ(Queued(queue), "a--1.txt:11 b--1.txt:12 " + name509 + ":5 last--1.txt:15");
    ASSERT_NE(p->GetMetadata("a.txt"), nullptr);
    EXPECT_EQ(*p->GetMetadata("a.txt"), "w=1,h=2");
    // The two are the 600-letter name and the 512-byte line; the line with the NUL is counted
    // separately below.
    EXPECT_EQ(log.count("longer than 511 bytes"), 2u);
    EXPECT_EQ(log.count("control byte"), 1u);

    // A plain (not compressed) list reads the same; a damaged gzip does not read at all.
    dir().write("w/patch/plain", "c--1.txt,16\n");
    // Emptied so that the next comparison sees only the lines of the second file.
    queue.clear();
    ASSERT_TRUE(p->ReadListFile("plain", ListCheck::kNone, queue));
    EXPECT_EQ(Queued(queue), "c--1.txt:16");
    std::string gz = vorn::test::readText(PatchDir() + "crc_pvrflist_1");
    // Half of the compressed bytes still start with a gzip header but lack the end of the stream
    // and its checksum, so the damage shows only while reading.
    dir().write("w/patch/cut", gz.substr(0, gz.size() / 2));
    queue.clear();
    EXPECT_FALSE(p->ReadListFile("cut", ListCheck::kNone, queue));

    // A list with nothing to fetch reads; one whose every line is skipped is no list at all.
    const struct {
        const char* what;
        std::string bytes;
        bool reads;
    } kinds[] = {
        {"empty", "", true},
        {"blank lines only", "\n\n", true},
        {"one usable line among skipped ones", "/abs--1.txt,1\nok--1.txt,2\n", true},
        {"unsafe names only", "/abs--1.txt,1\n../up--1.txt,2\n", false},
        {"an empty name only", ",3\n", false},
        {"a line too long only", std::string(600, 'x') + "--1.txt,4\n", false},
    };
    // One usable line is enough for success: "/abs--1.txt" is dropped, "ok--1.txt" is taken and
    // the result is true. Failure needs at least one line that is not blank and none that is
    // usable.
    for (const auto& k : kinds) {
        dir().write("w/patch/kind", k.bytes);
        queue.clear();
        EXPECT_EQ(p->ReadListFile("kind", ListCheck::kNone, queue), k.reads) << k.what;
    }
}

// Metadata is stored under the plain name, and the first value for a name stays: keep--2.txt finds
// "first" in place and does not replace it. Text after the second comma is taken whole, so "x,y"
// stays one value, and a line without that field stores nothing.
TEST_F(PatcherState, MetadataOfEarlierRunsStays) {
    Prepare({}, {});
    VornPatcher::DownloadList queue;
    p->CompareListLine("keep--1.txt,1,first", ListCheck::kNone, queue);
    ASSERT_TRUE(p->PrepareRun());  // a new run empties the tables, not the metadata
    p->CompareListLine("keep--2.txt,1,second", ListCheck::kNone, queue);
    p->CompareListLine("other--1.txt,1,x,y", ListCheck::kNone, queue);
    p->CompareListLine("bare--1.txt,1", ListCheck::kNone, queue);
    ASSERT_NE(p->GetMetadata("keep.txt"), nullptr);
    EXPECT_EQ(*p->GetMetadata("keep.txt"), "first");
    ASSERT_NE(p->GetMetadata("other.txt"), nullptr);
    EXPECT_EQ(*p->GetMetadata("other.txt"), "x,y");
    EXPECT_EQ(p->GetMetadata("bare.txt"), nullptr);
}

// The list accepts duplicates and ignores version 0, which is no patched copy. Removal needs both
// key and version to match and takes out a single entry: version 1 without the flag removes "a:1p"
// and leaves both "a:2" entries.
TEST_F(PatcherState, RemoveListEntries) {
    Prepare({}, {});
    p->AddToFileRemoveList("a", Version{0, false});  // not a patched copy: ignored
    p->AddToFileRemoveList("a", Version{2, false});
    p->AddToFileRemoveList("a", Version{1, true});
    p->AddToFileRemoveList("a", Version{2, false});
    EXPECT_EQ(RemoveList(), "a:2 a:1p a:2");
    EXPECT_FALSE(p->RemoveFromFileRemoveList("a", Version{3, false}));
    EXPECT_FALSE(p->RemoveFromFileRemoveList("b", Version{2, false}));
    EXPECT_EQ(RemoveList(), "a:2 a:1p a:2");
    EXPECT_TRUE(p->RemoveFromFileRemoveList("a", Version{1, false}));  // the pvr flag is not compared
    EXPECT_EQ(RemoveList(), "a:2 a:2");
}

// The scan makes ui/d.png version 2 with 1 as stale; listing version 3 adds 2 to the remove list.
// A successful download then moves the entry to 3 and deletes both old files. Below translate/ the
// entries leave the list in the same way, but the old file stays on disk.
TEST_F(PatcherState, DownloadedFileReplacesStaleCopiesButTranslationsStay) {
    Prepare({}, {{"ui/d--1.png", "1"}, {"ui/d--2.png", "2"}, {"translate/t--1.txt", "1"}});
    ASSERT_EQ(RemoveList(), "ui/d.png:1");
    VornPatcher::DownloadList queue;
    p->CompareListLine("ui/d--3.png,1", ListCheck::kNone, queue);
    p->CompareListLine("translate/t--2.txt,1", ListCheck::kNone, queue);
    // The entries are ordered by key, so translate/ comes first although its line was compared
    // last.
    EXPECT_EQ(RemoveList(), "translate/t.txt:1 ui/d.png:1 ui/d.png:2");
    // No server is involved, so the test puts the new files where a download would leave them
    // before reporting success.
    dir().write("w/patch/ui/d--3.png", "3");
    dir().write("w/patch/translate/t--2.txt", "2");
    p->OnDownloadSuccess("ui/d--3.png");
    p->OnDownloadSuccess("translate/t--2.txt");
    EXPECT_EQ(Entry("ui/d.png"), "3");
    EXPECT_EQ(Entry("translate/t.txt"), "2");
    EXPECT_EQ(RemoveList(), "");
    EXPECT_FALSE(Exists(PatchDir() + "ui/d--1.png"));
    EXPECT_FALSE(Exists(PatchDir() + "ui/d--2.png"));
    EXPECT_TRUE(Exists(PatchDir() + "translate/t--1.txt"));
}

TEST_F(PatcherState, DirectoriesAndFormatVersion) {
    Prepare({}, {});
    const std::string base = dir().path() + "w/";
    EXPECT_TRUE(p->EnsurePathExists(base, "patch/x/y/z"));
    EXPECT_TRUE(Exists(base + "patch/x/y/z"));
    // Directories that already exist and a trailing slash are no error.
    EXPECT_TRUE(p->EnsurePathExists(base, "patch/x/y/"));
    // A regular file in the middle of the path makes mkdir below it fail with ENOTDIR, which the
    // log line must carry.
    dir().write("w/patch/blocker", "");
    LogCapture log;
    EXPECT_FALSE(p->EnsurePathExists(base, "patch/blocker/sub"));
    EXPECT_EQ(
        log.count("VornPatcher Error: mkdir " + base + "patch/blocker/sub/ failed (" + std::to_string(ENOTDIR) + ")"),
        1u);

    // A missing file and text that is not a number both read as format 0, so a damaged VERSION
    // looks like one that was never written.
    unlink((PatchDir() + "VERSION").c_str());
    EXPECT_EQ(p->ReadPatchFormatVersion(), 0);
    dir().write("w/patch/VERSION", "junk");
    EXPECT_EQ(p->ReadPatchFormatVersion(), 0);
    EXPECT_TRUE(p->WritePatchFormatVersion(1));
    EXPECT_EQ(vorn::test::readText(PatchDir() + "VERSION"), "1");
    EXPECT_EQ(p->ReadPatchFormatVersion(), 1);

    EXPECT_FALSE(p->ShouldValidatePatch());
    // The request to validate is kept as a file in the writable directory, beside patch/ and not
    // in it; ValidatePatch withdraws the request.
    p->InvalidatePatch();
    EXPECT_TRUE(p->ShouldValidatePatch());
    EXPECT_TRUE(Exists(base + "invalid_patch"));
    p->ValidatePatch();
    EXPECT_FALSE(p->ShouldValidatePatch());
}

// n separators give n + 1 pieces, so "a\nb\n" ends in an empty third piece and an empty input
// gives one empty piece. Earlier contents of the output are dropped, and a carriage return stays
// part of its piece.
TEST(PatcherSplit, KeepsEmptyPieces) {
    std::vector<std::string> out = {"stale"};
    split("a\nb\n", '\n', out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", ""}));
    split("", '\n', out);
    EXPECT_EQ(out, (std::vector<std::string>{""}));
    split("ok\r\n\nx", '\n', out);
    EXPECT_EQ(out, (std::vector<std::string>{"ok\r", "", "x"}));
}

// The old scheme puts "_N" at the end of the name, the new one "--N" before the last dot:
// img/a.png_7 becomes img/a--7.png, and x.y/z_2 becomes x--2.y/z because its last dot is in the
// directory. notes_v2 has no plain number and list_0 has version 0, so both keep their names.
TEST_F(PatcherState, OldNamingSchemeIsMigrated) {
    mkdir((dir().path() + "pkg").c_str(), 0770);
    ASSERT_TRUE(files->setPackagePath(dir().path() + "pkg"));
    // Each file contains its original name, so the content shows later which file ended up under a
    // migrated name.
    for (const char* n :
         {"img/a.png_7", "data_3", "notes_v2", "list_0", "ui/b--4.png", "ui/b.png_4", "x.y/z_2", "already--1.txt"})
        dir().write(std::string("w/patch/") + n, n);
    files->setWritablePath(dir().path() + "w");
    p->Init({});
    LogCapture log;
    p->MigratePatchedFiles();
    std::vector<std::string> left;
    p->GetPatchedFileList(left);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"already--1.txt", "data--3", "img/a--7.png", "list_0", "notes_v2",
                                              "ui/b--4.png", "x--2.y/z"}));
    // The target existed: the old file went, the one in place stayed.
    EXPECT_EQ(vorn::test::readText(PatchDir() + "ui/b--4.png"), "ui/b--4.png");
    EXPECT_EQ(vorn::test::readText(PatchDir() + "img/a--7.png"), "img/a.png_7");
    // A plain POSIX rename would silently replace the target, so the EEXIST in the log shows that
    // the existing file was noticed and kept.
    EXPECT_EQ(log.count("[VornPatcher] rename failed... " + PatchDir() + "ui/b.png_4 " + std::to_string(EEXIST)), 1u);
}

// Unpacking turns package copies into patched ones: the file is written under its stored name and
// its table entry goes from negative to positive. The result is the number of files unpacked, and
// names that already have a patched copy are not counted.
TEST_F(PatcherState, PackageFilesAreUnpackedIntoThePatchDirectory) {
    const std::string zip = dir().path() + "app.zip";
    vorn::test::writeZip(zip, {{"sound/a--1.ogg", "A"},
                               {"sound/b--2.ogg", "B"},
                               {"sounds/c--1.ogg", "C"},
                               {"data/x--4.txt", "X"},
                               {"img/t--3.pvr", "T"},
                               {"patched--1.txt", "old"}});
    std::string error;
    ASSERT_TRUE(files->setPackagePath(zip, &error)) << error;
    dir().write("w/patch/VERSION", "1");
    dir().write("w/patch/patched--2.txt", "new");
    files->setWritablePath(dir().path() + "w");
    p->Init({});
    ASSERT_TRUE(p->PrepareRun());

    LogCapture log;
    // With true the name is a prefix of the key. The trailing slash matters, since "sound" alone
    // would also match sounds/c.ogg.
    EXPECT_EQ(p->UnzipFilesFromResource("sound/", true), 2);
    EXPECT_EQ(p->UnzipFilesFromResource("sound/", true), 0) << "they are patched copies now";
    EXPECT_EQ(vorn::test::readText(PatchDir() + "sound/b--2.ogg"), "B");
    EXPECT_FALSE(Exists(PatchDir() + "sounds/c--1.ogg"));
    EXPECT_EQ(log.count("[VornPatcher] sound/a--1.ogg file unzipped to " + PatchDir() + "sound/a--1.ogg"), 1u);
    EXPECT_EQ(Entry("sound/a.ogg"), "1");
    EXPECT_EQ(files->fullPathForFilename("sound/a.ogg"), PatchDir() + "sound/a--1.ogg");

    EXPECT_EQ(p->UnzipFilesFromResource("data/x", false), 0) << "exact match only";
    // With false the name must equal the whole plain key, so "data/x" finds nothing while
    // "data/x.txt" finds data/x--4.txt.
    EXPECT_EQ(p->UnzipFilesFromResource("data/x.txt", false), 1);
    EXPECT_EQ(p->UnzipFilesFromResource("patched.txt", false), 0) << "a patched copy already";
    // Asked for by its .png key, the file is still written as .pvr, and a read through the .png
    // name then returns the unpacked copy.
    EXPECT_EQ(p->UnzipFilesFromResource("img/t.png", false), 1);
    EXPECT_EQ(vorn::test::readText(PatchDir() + "img/t--3.pvr"), "T");
    EXPECT_EQ(files->getStringFromFile("img/t.png"), "T");
    // A file that no call matched keeps its negative version and is still served from the package.
    EXPECT_EQ(Entry("sounds/c.ogg"), "-1");
}

}  // namespace
