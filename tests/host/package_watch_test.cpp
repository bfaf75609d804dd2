/*
 * Checks PackageWatch on a real temporary folder: changes to its files are gathered, and poll
 * returns their paths, relative to the package, once they have settled. The tests hand poll a time
 * in the future through after() instead of sleeping. A reported change is not reported again, so
 * the steps inside a test build on each other and their order matters.
 */
#include "host/package_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using vorn::host::PackageWatch;
using Strings = std::vector<std::string>;

namespace {

// Polls as if `ms` milliseconds had passed since the events (no waiting in the test).
Strings after(PackageWatch& w, int ms) { return w.poll(PackageWatch::Clock::now() + std::chrono::milliseconds(ms)); }

class PackageWatchTest : public ::testing::Test {
protected:
    // The files are written before the watch starts, so their creation is not a change: the first
    // poll of a test finds nothing.
    void SetUp() override {
        m_dir.write("main.lua", "-- main\n");
        m_dir.write("ui/button.png", "png");
        std::string error;
        ASSERT_TRUE(m_watch.start(m_dir.path(), &error)) << error;
    }
    // Declared before the watch, so it is destroyed after it and the folder outlives its watcher.
    vorn::test::TempDir m_dir;
    PackageWatch m_watch;
};

TEST_F(PackageWatchTest, ASavedFileIsReportedOnceTheBurstIsOver) {
    EXPECT_EQ(after(m_watch, 1000), Strings{}) << "nothing changed";
    m_dir.write("main.lua", "-- changed\n");
    EXPECT_EQ(m_watch.poll(), Strings{}) << "still settling";
    EXPECT_EQ(after(m_watch, 1000), Strings{"main.lua"});
    EXPECT_EQ(after(m_watch, 2000), Strings{}) << "reported once";
}

TEST_F(PackageWatchTest, AnEditorsSaveByRenameAndFilesInFoldersOldAndNew) {
    // Saved as editors do: a temporary file renamed over the old one, a backup beside it.
    m_dir.write(".main.lua.swp", "x");
    m_dir.write("main.lua.new", "-- new\n");
    std::filesystem::rename(m_dir / "main.lua.new", m_dir / "main.lua");
    m_dir.write("main.lua~", "-- backup\n");
    m_dir.write("ui/button.png", "new png");
    // The swap file and the ~ backup are left out, but main.lua.new is listed although the rename
    // has already taken it away.
    EXPECT_EQ(after(m_watch, 1000), (Strings{"main.lua", "main.lua.new", "ui/button.png"}));

    // A folder made after the start: its files count too.
    std::filesystem::create_directories(m_dir / "fx");
    // Polling here takes the folder's own entry, so the next list holds just the file written into
    // it.
    EXPECT_EQ(after(m_watch, 1000), Strings{"fx"});
    m_dir.write("fx/pop.plist", "<plist/>");
    EXPECT_EQ(after(m_watch, 1000), Strings{"fx/pop.plist"});

    std::filesystem::remove(m_dir / "ui/button.png");
    EXPECT_EQ(after(m_watch, 1000), Strings{"ui/button.png"}) << "a removed file is a change";
}

TEST_F(PackageWatchTest, APackageFolderMadeAnewIsWatchedAgain) {
    std::filesystem::remove_all(m_dir.path());
    // Removing the tree reports the subfolder itself as well as the files.
    EXPECT_EQ(after(m_watch, 1000), (Strings{"main.lua", "ui", "ui/button.png"})) << "what went";
    m_dir.write("main.lua", "-- rebuilt\n");
    // One entry stands for the whole new folder; main.lua is not named separately.
    EXPECT_EQ(after(m_watch, 1000), Strings{"(the package folder, made anew)"});
    m_dir.write("main.lua", "-- saved again\n");
    EXPECT_EQ(after(m_watch, 1000), Strings{"main.lua"}) << "watched as before";
}

TEST(PackageWatch, OnlyAFolderCanBeWatched) {
    vorn::test::TempDir dir;
    // The file exists, so the refusal is about its kind and not about a path that isn't there.
    const std::string zip = dir.write("game.zip", "zip");
    std::string error;
    PackageWatch watch;
    EXPECT_FALSE(watch.start(zip, &error));
    EXPECT_EQ(error, "--watch needs a package folder, not " + zip);
    PackageWatch missing;
    EXPECT_FALSE(missing.start(dir.path() + "none", &error));
}

}  // namespace
