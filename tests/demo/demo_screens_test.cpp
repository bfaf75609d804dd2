// The demo game guards its own screens: vorn-host --expect compares frames of a scripted run
// (demo/input.txt) with the golden images committed in golden/. Their frames are ones a run
// draws the same every time: no content server (the patch fails at once and the package's
// content plays), a fixed frame time, and screens that show from a set frame on whenever the
// game started (the text screen 241-480, the effects screen from 721). After an intended change
// of those screens, write them anew (one command line):
//   build/default/bin/vorn-host --frames 860 --lang en --version-url http://127.0.0.1:1/version.php
//     --input demo/input.txt --console-port 0 --update-golden --expect 300:tests/demo/golden/...
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DemoScreens, MatchTheirGoldenImages) {
    vorn::test::TempDir dir;
    const std::string golden = VORN_SOURCE_DIR "/tests/demo/golden/";
    const std::vector<std::string> args = {
        VORN_HOST_EXE, "--package", VORN_DEMO_PACKAGE, "--writable", dir.path() + "writable", "--frames", "860",
        "--lang", "en", "--version-url", "http://127.0.0.1:1/version.php", "--console-port", "0", "--input",
        VORN_SOURCE_DIR "/demo/input.txt", "--screenshot-dir", dir.path() + "shots",
        // The text screen after its list was scrolled and a quest chosen, then with the name typed.
        "--expect", "300:" + golden + "text-screen-300.png", "--expect", "460:" + golden + "text-screen-460.png",
        // The effects screen: effects, particles, the glow and the masked portrait, after a lost context.
        "--expect", "850:" + golden + "effects-screen-850.png"};
    const vorn::test::ToolRun r = vorn::test::RunTool(args, 120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* frame : {"frame 300: matches", "frame 460: matches", "frame 850: matches"})
        EXPECT_NE(r.err.find(frame), std::string::npos) << frame;
}

}  // namespace
