#include "engine/files/directory_walk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using ve::DirectoryEntry;
using ve::walkDirectory;
using ve::WalkOrder;
using vorn::test::TempDir;

namespace {

// Entries as "relative" for files and "relative/" for directories, in the order visited.
std::vector<std::string> visited(const std::string& root, WalkOrder order) {
    std::vector<std::string> out;
    walkDirectory(
        root,
        [&](const DirectoryEntry& e) {
            out.push_back(e.relative + (e.type == DT_DIR ? "/" : e.type == DT_LNK ? "@" : ""));
            return true;
        },
        order);
    return out;
}

// Names where a directory's entries and its neighbours interleave in string order: "-" and "."
// sort before "/", "0" after it.
class TrickyTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"a-b", "a.b", "a/x", "a/y/z", "a0", "ab/c", "A", "b"}) m_dir.write(f, f);
    }
    TempDir m_dir;
};

TEST_F(TrickyTree, SortedWalkComesOutInStringOrder) {
    EXPECT_EQ(visited(m_dir.path(), WalkOrder::kSorted),
              (std::vector<std::string>{"A", "a-b", "a.b", "a/", "a/x", "a/y/", "a/y/z", "a0", "ab/", "ab/c", "b"}));
}

TEST_F(TrickyTree, ListedWalkMeetsTheSameEntries) {
    std::vector<std::string> listed = visited(m_dir.path(), WalkOrder::kAsListed);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed,
              (std::vector<std::string>{"A", "a-b", "a.b", "a/", "a/x", "a/y/", "a/y/z", "a0", "ab/", "ab/c", "b"}));
}

TEST_F(TrickyTree, ADirectoryIsEnteredOnlyWhenVisitSaysSo) {
    std::vector<std::string> out;
    walkDirectory(
        m_dir.path(),
        [&](const DirectoryEntry& e) {
            out.push_back(e.relative);
            return e.relative != "a";
        },
        WalkOrder::kSorted);
    EXPECT_EQ(out, (std::vector<std::string>{"A", "a-b", "a.b", "a", "a0", "ab", "ab/c", "b"}));
}

// Many names alike in their first bytes, or in all of their first eight, bytes above 0x7f,
// names that are prefixes of others, and directories among them: the walk's order must be
// std::string order of the relative names, as a plain sort of them gives.
TEST(DirectoryWalk, ASortedWalkOfManyLookalikeNamesIsInStringOrder) {
    TempDir dir;
    std::vector<std::string> expected;
    uint32_t x = 12345;
    for (int i = 0; i < 300; ++i) {
        x = x * 1664525u + 1013904223u;
        std::string name;
        switch (i % 5) {
            case 0: name = "tile_" + std::to_string(x % 1000); break;     // differ in bytes 5 to 7
            case 1: name = "longprefix" + std::to_string(x % 97); break;  // alike in all first 8
            case 2:
                name = "longpref";
                name += static_cast<char>('a' + x % 26);
                break;                                                           // one byte past 8
            case 3: name = "\xc3\xa9t\xc3\xa9" + std::to_string(x % 50); break;  // UTF-8: above 0x7f
            default: name = "tile_" + std::to_string(x % 10); break;             // prefixes of case 0's
        }
        if (std::find(expected.begin(), expected.end(), name) != expected.end() ||
            std::find(expected.begin(), expected.end(), name + "/") != expected.end())
            continue;
        if (i % 7 == 0) {
            dir.write(name + "/inner", "x");
            expected.push_back(name + "/");
            expected.push_back(name + "/inner");
        } else {
            dir.write(name, "x");
            expected.push_back(name);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(visited(dir.path(), WalkOrder::kSorted), expected);
}

TEST(DirectoryWalk, SymbolicLinksAreReportedNotFollowed) {
    TempDir dir;
    dir.write("real/inside", "x");
    ASSERT_EQ(symlink((dir.path() + "real").c_str(), (dir.path() + "link").c_str()), 0);
    ASSERT_EQ(symlink((dir.path() + "real/inside").c_str(), (dir.path() + "file-link").c_str()), 0);
    EXPECT_EQ(visited(dir.path(), WalkOrder::kSorted),
              (std::vector<std::string>{"file-link@", "link@", "real/", "real/inside"}));
}

TEST(DirectoryWalk, AMissingRootIsAFailure) {
    TempDir dir;
    int calls = 0;
    EXPECT_FALSE(walkDirectory(dir.path() + "missing", [&](const DirectoryEntry&) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(walkDirectory(dir.path(), [&](const DirectoryEntry&) { return ++calls, true; }));
    EXPECT_EQ(calls, 0);  // an empty directory: nothing to visit
}

}  // namespace
