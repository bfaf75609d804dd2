// Paths below the patch directory never lead through a symbolic link: each case plants links
// to a canary folder outside, runs one operation, and the canary stays as it was.
#include "patch/dir_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using vorn::patch::DirBeneath;
using vorn::test::TempDir;

namespace {

// The descriptor is closed at once, so only success counts, but a file made through O_CREAT stays
// on disk and shows up in the tree compared later.
bool Opens(const DirBeneath& dir, const std::string& rel, int flags) {
    const int fd = dir.Open(rel, flags);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TEST(DirBeneath, LinksAreRemovedNeverFollowed) {
    struct Case {
        const char* what;
        // Both paths arrive ending in a slash, so names are appended to them directly.
        std::function<void(const std::string& root, const std::string& canary)> plant;
        std::function<bool(const DirBeneath&)> op;
        bool result;
        // Names are relative to the root, folders end in a slash, and the order must match what
        // dir.tree() returns: "a/b/" is compared as "root/a/b/".
        std::vector<std::string> root;  // what the root holds afterwards (the link gone)
    };
    const Case cases[] = {
        {"reading through a linked folder",
         [](auto& root, auto& canary) { symlink(canary.c_str(), (root + "a").c_str()); },
         [](const DirBeneath& d) { return Opens(d, "a/secret", O_RDONLY); },
         false,
         {}},
        {"reading a linked file",
         [](auto& root, auto& canary) { symlink((canary + "secret").c_str(), (root + "f").c_str()); },
         [](const DirBeneath& d) { return Opens(d, "f", O_RDONLY); },
         false,
         {}},
        {"making folders where a link stands, then a file in them",
         [](auto& root, auto& canary) { symlink(canary.c_str(), (root + "a").c_str()); },
         [](const DirBeneath& d) { return d.MakeDirs("a/b") && Opens(d, "a/b/new", O_WRONLY | O_CREAT); },
         true,
         {"a/", "a/b/", "a/b/new"}},
        {"creating over a linked file",
         [](auto& root, auto& canary) { symlink((canary + "secret").c_str(), (root + "f").c_str()); },
         [](const DirBeneath& d) { return Opens(d, "f", O_WRONLY | O_CREAT | O_TRUNC); },
         true,
         {"f"}},
        {"renaming into a linked folder",
         [](auto& root, auto& canary) {
             // The source has to exist, or the rename would fail for want of it and prove nothing
             // about the target. Once the link "a" is gone there is no folder to rename into, so
             // "t" stays where it was.
             close(open((root + "t").c_str(), O_WRONLY | O_CREAT, 0660));
             symlink(canary.c_str(), (root + "a").c_str());
         },
         [](const DirBeneath& d) { return d.Rename("t", "a/t"); },
         false,
         {"t"}},
        {"removing through a linked folder: nothing there",
         [](auto& root, auto& canary) { symlink(canary.c_str(), (root + "a").c_str()); },
         [](const DirBeneath& d) { return d.Remove("a/secret"); },
         true,
         {}},
        {"a linked file is no file",
         [](auto& root, auto& canary) { symlink((canary + "secret").c_str(), (root + "f").c_str()); },
         [](const DirBeneath& d) { return d.IsFile("f"); },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Root and canary share one temporary directory, so a single dir.tree() shows changes on
        // either side.
        const std::string root = dir.path() + "root/", canary = dir.path() + "canary/";
        dir.write("canary/secret", "secret");
        mkdir(root.c_str(), 0770);
        c.plant(root, canary);
        // Capturing has to start before the operation runs, or the removal line counted below
        // would be missed.
        vorn::test::LogCapture log;
        EXPECT_EQ(c.op(DirBeneath(root)), c.result);
        std::vector<std::string> expected = {"canary/", "canary/secret", "root/"};
        for (const std::string& entry : c.root) expected.push_back("root/" + entry);
        EXPECT_EQ(dir.tree(), expected);
        // The tree holds names only. A create with O_TRUNC that went through the link "f" would
        // leave the same names but an empty secret, which this catches.
        EXPECT_EQ(vorn::test::readText(canary + "secret"), "secret");
        // Each case plants one link, so exactly one removal is logged, for a path under the root.
        EXPECT_EQ(log.count("[VornPatcher] removed a symbolic link: " + root), 1u);
    }
}

// A FIFO planted under a content name would block a plain open for ever.
TEST(DirBeneath, OnlyRegularFilesAreOpened) {
    TempDir dir;
    // Without the FIFO, Open would also return -1, merely because "p" is missing.
    ASSERT_EQ(mkfifo((dir.path() + "p").c_str(), 0660), 0);
    mkdir((dir.path() + "d").c_str(), 0770);
    const DirBeneath d(dir.path());
    EXPECT_EQ(d.Open("p", O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);
    // A plain write-only open of a FIFO waits for a reader, so this direction could hang as well.
    EXPECT_EQ(d.Open("p", O_WRONLY), -1);
    // The system's own open accepts a directory for reading, so the refusal has to come from
    // DirBeneath.
    EXPECT_EQ(d.Open("d", O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
