// Whole runs that fail on this side rather than on the server's: the run ends with
// "unknown patch error", which no server fault produces.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/file_utils.h"
#include "patch/vorn_patcher.h"
#include "tests/patch/patch_test_site.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

TEST(PatchRunLocalFailure, ADirectoryThatCannotBeMadeEndsTheRunWithUnknownPatchError) {
    ContentSite site;
    site.Write("ui/a.txt", "a");
    site.Pack();
    ASSERT_TRUE(site.Serve());
    site.SetUpPatcher({}, false);
    // A file stands where the run must make the directory of ui/a--1.txt.
    fs::create_directories(site.PatchDir());
    site.Write("../w/patch/ui", "not a directory");
    LogCapture log;
    EXPECT_EQ(site.RunPatch(), "unknown patch error");
    EXPECT_EQ(log.count("VornPatcher Error: mkdir " + site.PatchDir() + "ui/ failed (20)"), 1u) << "ENOTDIR";
    EXPECT_EQ(site.ServerLogCount("GET /files/ui/"), 0u);
    EXPECT_LT(VornPatcher::GetInstance()->GetProgress(), 1.0f);
    EXPECT_EQ(ve::FileUtils::getInstance()->getFullPathCallback(), &VornPatcher::MakeFullPathThreadSafe);
}

}  // namespace
