/*
 * Runs file access against real temporary directories, with the package once as a folder and once
 * as a zip. Names go through an optional callback, then to the package or, when absolute, to the
 * disk, and the tests check both the resolved path and the bytes read. The object under test is a
 * singleton, so the package, callback and notify flag set by one test would reach the next if the
 * fixture did not destroy it. The last test changes package and callback while other threads read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/file_utils.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using ve::FileUtils;
using vorn::test::LogCapture;
using vorn::test::TempDir;
using vorn::test::writeZip;

namespace {

// The length is given because the first byte is zero: built from the bare literal, the string
// would be empty. Zero and 0xff bytes show up any reading that treats content as text.
const std::string kBinary("\x00\x01\xff\x00z", 5);

enum class Kind { Folder, Zip };

// The same content as a folder and as a zip, so every case runs against both.
std::string makePackage(const TempDir& dir, Kind kind, const std::string& stem = "pkg") {
    // The folder form needs mkdir for emptydir because no file lies in it. It comes after the
    // writes, which have already brought the package folder into being.
    if (kind == Kind::Folder) {
        dir.write(stem + "/a.txt", "alpha");
        dir.write(stem + "/empty.txt", "");
        dir.write(stem + "/dir/sub/b.bin", kBinary);
        mkdir((dir.path() + stem + "/emptydir").c_str(), 0770);
        return dir.path() + stem;
    }
    std::string zip = dir.path() + stem + ".zip";
    // In the zip, directories are entries whose names end in a slash. "dir/" has one while
    // "dir/sub/" is only implied by the file below it, so both ways of storing a directory are
    // covered.
    writeZip(zip, {{"a.txt", "alpha"}, {"empty.txt", ""}, {"dir/", ""}, {"dir/sub/b.bin", kBinary}, {"emptydir/", ""}});
    return zip;
}

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class FilesTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so settings never leak into the next test. The fixture's
    // m_dir is destroyed later than this, so the files outlive the instance that may be using
    // them.
    void TearDown() override { FileUtils::destroyInstance(); }
    FileUtils* fu() { return FileUtils::getInstance(); }
    TempDir m_dir;
};

class PackageKinds : public FilesTest, public ::testing::WithParamInterface<Kind> {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests below can count on an open
    // package.
    void SetUp() override {
        m_packagePath = makePackage(m_dir, GetParam());
        std::string error;
        ASSERT_TRUE(fu()->setPackagePath(m_packagePath, &error)) << error;
    }
    std::string m_packagePath;
};

TEST_P(PackageKinds, ListsFilesOnlyRelativeAndSorted) {
    EXPECT_EQ(fu()->listPackageFiles(), (std::vector<std::string>{"a.txt", "dir/sub/b.bin", "empty.txt"}));
    EXPECT_TRUE(fu()->isPackageFile("dir/sub/b.bin"));
    EXPECT_FALSE(fu()->isPackageFile("dir"));
    EXPECT_FALSE(fu()->isPackageFile("emptydir"));
}

TEST_P(PackageKinds, ReadsTellMissingFromEmpty) {
    LogCapture logs;
    struct Case {
        const char* name;
        bool found;
        std::string content;
    } cases[] = {
        {"a.txt", true, "alpha"},
        {"empty.txt", true, ""},
        {"dir/sub/b.bin", true, kBinary},
        {"missing.txt", false, ""},
        {"dir", false, ""},
        {"dir/../a.txt", false, ""},  // a package holds no ".." names
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the check: for a.txt it begins as false and must become true.
        bool ok = !c.found;
        EXPECT_EQ(str(fu()->getFileData(c.name, &ok)), c.content) << c.name;
        EXPECT_EQ(ok, c.found) << c.name;
        EXPECT_EQ(fu()->isFileExist(c.name), c.found) << c.name;
    }
    // The loop asks for missing.txt twice, through getFileData and isFileExist, yet one message is
    // expected: a mere existence check must not report a missing file.
    EXPECT_EQ(logs.count("file not found: missing.txt"), 1u);
    EXPECT_EQ(logs.count("file not found: a.txt"), 0u);

    // Dropping the earlier messages is needed for the zero count below. With notification off, a
    // failed read is told by the flag alone.
    logs.clear();
    fu()->setPopupNotify(false);
    bool ok = true;
    fu()->getFileData("missing.txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(logs.count("file not found"), 0u);
}

TEST_P(PackageKinds, FullPathReadsTheSameBytes) {
    std::string full = fu()->fullPathForFilename("dir/sub/b.bin");
    ASSERT_TRUE(FileUtils::isAbsolutePath(full)) << full;
    // The package path of a folder ends in a slash, though makePackage returns it without one;
    // that of a zip does not. A file in pkg.zip is therefore named ".../pkg.zip/dir/sub/b.bin", as
    // if the archive were a directory.
    std::string prefix = GetParam() == Kind::Folder ? fu()->getPackagePath() : fu()->getPackagePath() + "/";
    EXPECT_EQ(full, prefix + "dir/sub/b.bin");
    bool ok = false;
    // Feeding the full path back must lead into the package again. For the zip no such file exists
    // on disk, so the archive's prefix has to be recognised.
    EXPECT_EQ(str(fu()->getFileData(full, &ok)), kBinary);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fu()->isFileExist(full));

    // Absolute paths outside the package are plain files.
    std::string plain = m_dir.write("outside/plain.txt", "plain");
    EXPECT_EQ(fu()->fullPathForFilename(plain), plain);
    EXPECT_EQ(fu()->getStringFromFile(plain), "plain");
}

TEST_P(PackageKinds, UnpackCreatesDirectoriesAndLeavesNoTemporaryFile) {
    std::string dest = m_dir.path() + "out/x/y/b.bin";
    ASSERT_TRUE(fu()->unpackPackageFile("dir/sub/b.bin", dest));
    EXPECT_EQ(vorn::test::readText(dest), kBinary);
    ASSERT_TRUE(fu()->unpackPackageFile("empty.txt", m_dir.path() + "out/x/empty.txt"));
    // m_dir also holds the package itself, so only paths that begin with "out/" are kept.
    // Comparing the whole list is what would reveal a leftover temporary file.
    std::vector<std::string> outTree;
    for (const auto& p : m_dir.tree())
        if (p.rfind("out/", 0) == 0) outTree.push_back(p);
    EXPECT_EQ(outTree, (std::vector<std::string>{"out/", "out/x/", "out/x/empty.txt", "out/x/y/", "out/x/y/b.bin"}));

    // Overwrites an older copy; a missing entry leaves the destination alone.
    m_dir.write("out/old.txt", "old");
    ASSERT_TRUE(fu()->unpackPackageFile("a.txt", m_dir.path() + "out/old.txt"));
    EXPECT_EQ(vorn::test::readText(m_dir.path() + "out/old.txt"), "alpha");
    EXPECT_FALSE(fu()->unpackPackageFile("missing.txt", m_dir.path() + "out/old.txt"));
    EXPECT_EQ(vorn::test::readText(m_dir.path() + "out/old.txt"), "alpha");
}

INSTANTIATE_TEST_SUITE_P(Files, PackageKinds, ::testing::Values(Kind::Folder, Kind::Zip),
                         [](const auto& info) { return info.param == Kind::Folder ? "Folder" : "Zip"; });

// The callback is a plain function: its answers come from these.
std::string g_patchedPath;
// Returning true makes out replace the name; on false out must be disregarded. The last branch
// fills it with "ignored" so that a caller using it anyway would look for a file of that name and
// fail the a.txt row.
bool patcherLikeCallback(const std::string& name, std::string& out) {
    if (name == "patched.txt") {
        out = g_patchedPath;  // absolute: a patched copy on disk
        return true;
    }
    if (name == "versioned.txt") {
        out = "a.txt";  // relative: a file inside the package
        return true;
    }
    out = "ignored";
    return false;  // the name is used unchanged
}

TEST_F(FilesTest, FullPathCallbackDecidesWhereNamesAreRead) {
    std::string pkg = makePackage(m_dir, Kind::Zip);
    ASSERT_TRUE(fu()->setPackagePath(pkg));
    g_patchedPath = m_dir.write("writable/patch/patched--3.txt", "patched copy");
    fu()->setFullPathCallback(&patcherLikeCallback);

    struct Case {
        // The last row points into g_patchedPath, so that string must stay unchanged while the
        // table is in use.
        const char* name;
        std::string fullPath;
        const char* content;  // null: missing
    } cases[] = {
        {"patched.txt", g_patchedPath, "patched copy"},
        {"versioned.txt", pkg + "/a.txt", "alpha"},
        {"a.txt", pkg + "/a.txt", "alpha"},
        {"nowhere.txt", pkg + "/nowhere.txt", nullptr},
        // Absolute names never reach the callback.
        {g_patchedPath.c_str(), g_patchedPath, "patched copy"},
    };
    // Resolving a name does not require the file to exist: nowhere.txt still gets a path inside
    // the package, and only the read reports it missing.
    for (const Case& c : cases) {
        EXPECT_EQ(fu()->fullPathForFilename(c.name), c.fullPath) << c.name;
        bool ok = false;
        std::string data = fu()->getStringFromFile(c.name, &ok);
        EXPECT_EQ(ok, c.content != nullptr) << c.name;
        if (c.content) {
            EXPECT_EQ(data, c.content) << c.name;
        }
    }

    fu()->setFullPathCallback(nullptr);
    EXPECT_FALSE(fu()->isFileExist("patched.txt"));
}

TEST_F(FilesTest, UnopenablePackageKeepsThePreviousOne) {
    ASSERT_TRUE(fu()->setPackagePath(makePackage(m_dir, Kind::Folder)));
    std::string before = fu()->getPackagePath();
    std::string notZip = m_dir.write("broken.zip", "this is not a zip file");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {{notZip, "cannot open package"}, {m_dir.path() + "absent", "package not found"}};
    // The two rows fail at different stages, one on a file that exists but is no archive, one on a
    // path with nothing there. Neither may disturb the open package, which the read after the loop
    // confirms.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(fu()->setPackagePath(c.path, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(fu()->getPackagePath(), before);
    }
    EXPECT_EQ(fu()->getStringFromFile("a.txt"), "alpha");
}

TEST_F(FilesTest, WritablePathGetsATrailingSlash) {
    // Empty only on a fresh instance, which the TearDown of the previous test provides.
    EXPECT_EQ(fu()->getWritablePath(), "");
    fu()->setWritablePath("/tmp/game");
    EXPECT_EQ(fu()->getWritablePath(), "/tmp/game/");
    fu()->setWritablePath("/tmp/other/");
    EXPECT_EQ(fu()->getWritablePath(), "/tmp/other/");
}

TEST_F(FilesTest, CreateDirectories) {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process.
    mode_t mask = umask(0);
    umask(mask);
    std::string nested = m_dir.path() + "a/b/c/";
    ASSERT_TRUE(FileUtils::createDirectories(nested));
    struct stat st {};
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Directories are requested with mode 0770 and the mask takes bits away: a mask of 022 leaves
    // 0750.
    EXPECT_EQ(st.st_mode & 0777, 0770u & ~mask);
    EXPECT_TRUE(FileUtils::createDirectories(m_dir.path() + "a/b"));  // existing is fine

    m_dir.write("a/file", "x");
    // Cleared first so that ENOTDIR must come from this call. The function has to keep errno
    // intact up to its return.
    errno = 0;
    EXPECT_FALSE(FileUtils::createDirectories(m_dir.path() + "a/file/d"));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesWholeFiles) {
    std::string path = m_dir.path() + "state.txt";
    ASSERT_TRUE(FileUtils::writeFileAtomically(path, "first", 5));
    // Shorter than the first content on purpose: writing over the old bytes without truncating
    // would leave "2irst".
    ASSERT_TRUE(FileUtils::writeFileAtomically(path, "2", 1));
    EXPECT_EQ(vorn::test::readText(path), "2");
    EXPECT_EQ(m_dir.tree(), (std::vector<std::string>{"state.txt"}));
    EXPECT_FALSE(FileUtils::writeFileAtomically(m_dir.path() + "no/such/dir/f", "x", 1));
    EXPECT_TRUE(FileUtils::removeFile(path));
    EXPECT_FALSE(FileUtils::removeFile(path));
}

// Callbacks the reader threads see change under them.
bool toAlpha(const std::string&, std::string& out) {
    out = "a.txt";
    return true;
}
bool toBeta(const std::string&, std::string& out) {
    out = "b.txt";
    return true;
}

// Both packages hold a.txt and b.txt with equal contents, so whichever callback and package a read
// meets, the answer must be "alpha" or "beta". Anything else means it saw a state halfway through
// a change.
TEST_F(FilesTest, ConcurrentReadsWhileCallbackAndPackageChange) {
    std::string folder = makePackage(m_dir, Kind::Folder, "f");
    m_dir.write("f/b.txt", "beta");
    std::string zip = m_dir.path() + "z.zip";
    writeZip(zip, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    // Package and callback must be in place before the first reader starts, since "any name"
    // exists in neither package and is found only through a callback.
    ASSERT_TRUE(fu()->setPackagePath(folder));
    fu()->setFullPathCallback(&toAlpha);

    constexpr int kReaders = 4;
    constexpr int kReads = 400;
    std::atomic<int> bad{0};
    std::atomic<int> done{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < kReads; ++i) {
                bool ok = false;
                std::string s = fu()->getStringFromFile("any name", &ok);
                if (!ok || (s != "alpha" && s != "beta")) ++bad;
                fu()->fullPathForFilename("any name");
            }
            ++done;
        });
    }
    for (int i = 0; done.load() < kReaders; ++i) {
        // Periods of 2 and 3 make the pairs repeat every six rounds and cover all four: round 0
        // gives toBeta with the zip, 1 toAlpha with the folder, 2 toBeta with the folder, 3
        // toAlpha with the zip.
        fu()->setFullPathCallback(i % 2 ? &toAlpha : &toBeta);
        // EXPECT and not ASSERT: returning here would destroy threads not yet joined, which ends
        // the process.
        EXPECT_TRUE(fu()->setPackagePath(i % 3 ? folder : zip));
        std::this_thread::yield();
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
