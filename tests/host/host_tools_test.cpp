// vorn-host's tools for game teams, off-screen: screen checks against golden images, the sound
// log, the remote console's port, and the package watch.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/golden_image.h"
#include "tests/host/host_run_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_fixture.h"

namespace fs = std::filesystem;
using vorn::test::colorNear;
using vorn::test::countOf;
using vorn::test::HostResult;
using vorn::test::HostRun;
using vorn::test::Png;
using vorn::test::readFile;
using vorn::test::readPng;

namespace {

const ve::Color4B kMagenta(255, 0, 255, 255);

// The golden image written by one run passes in the next; one pixel changed beyond the
// tolerance fails it, names the frame and the pixel, and leaves a difference image.
TEST_F(HostRun, ScreenChecksPassUnchangedFramesAndNameTheWorstPixelOfAChangedOne) {
    const fs::path golden = m_dir / "goldens" / "scene.png", shots = m_dir / "shots";
    const std::vector<std::string> base = {"--frames",  "4",       "--size",           "640x360",
                                           "--package", package(), "--screenshot-dir", shots.string()};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };

    HostResult written = run(with({"--expect", "3:" + golden.string(), "--update-golden"}));
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("vorn-host: frame 3: golden image " + golden.string() + " written"), std::string::npos)
        << written.err;
    ASSERT_TRUE(fs::exists(golden));

    HostResult same = run(with({"--expect", "3:" + golden.string()}));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.err.find("vorn-host: frame 3: matches " + golden.string()), std::string::npos) << same.err;

    // One pixel of the box, its red 3 above the frame's: beyond the default tolerance of 2.
    vorn::host::RgbaImage image;
    std::string error;
    ASSERT_TRUE(vorn::host::readPngImage(golden.string(), &image, &error)) << error;
    uint8_t* pixel = &image.pixels[(180u * 640u + 100u) * 4u];
    ASSERT_EQ(pixel[0], 230);
    pixel[0] = 233;
    ASSERT_TRUE(vorn::host::writePngImage(golden.string(), image, &error)) << error;

    HostResult changed = run(with({"--expect", "3:" + golden.string()}));
    EXPECT_EQ(changed.status, 4) << changed.err;
    const std::string diff = (fs::canonical(shots) / "frame-00003-diff.png").string();
    EXPECT_NE(changed.err.find("vorn-host: frame 3: differs from " + golden.string() +
                               ": 1 pixel differs by more than 2 (0 allowed); the worst at (100, 180): (230, 26, 26, "
                               "255) in the frame, (233, 26, 26, 255) in the golden image; the difference: " +
                               diff),
              std::string::npos)
        << changed.err;
    EXPECT_NE(changed.err.find("vorn-host: 1 of 1 screen checks failed"), std::string::npos) << changed.err;
    Png difference;
    ASSERT_TRUE(readPng(diff, &difference));
    EXPECT_TRUE(colorNear(difference.at(100, 180), kMagenta, 0)) << "the changed pixel";
    EXPECT_FALSE(colorNear(difference.at(101, 180), kMagenta, 0)) << "its neighbour matched";
    EXPECT_TRUE(fs::exists(shots / "frame-00003.png")) << "the frame itself beside it";

    // A tolerance of 3 lets it pass; so does one pixel allowed.
    EXPECT_EQ(run(with({"--expect", "3:" + golden.string() + ":3"})).status, 0);
    EXPECT_EQ(run(with({"--expect", "3:" + golden.string() + ":2:1"})).status, 0);

    HostResult missing = run(with({"--expect", "2:" + (m_dir / "none.png").string()}));
    EXPECT_EQ(missing.status, 4);
    EXPECT_NE(missing.err.find("frame 2: not checked against " + (m_dir / "none.png").string()), std::string::npos)
        << missing.err;
}

// Every sound request is a line on standard error, in order with what the scripts print: the
// button's sound as it is pressed comes before its click.
TEST_F(HostRun, SoundRequestsAreLoggedInOrderWithTheScripts) {
    const std::string pkg = packageWith("sounds", R"(
local scene = Scene:create()
local button = Button:itemFromFilePath('ui/b.png')
button:setPosition(100, 100)
button:setContentSize(200, 200)
button:setTag(3)
button:setIsEnabled(true)
scene:addChild(button)
button:registerSelectedHandler(function(pressed)
  if pressed then AudioEngine:playEffect('sounds/click.wav') end
end)
button:registerClickHandler(function(tag) print('script: click ' .. tag) end)
VornTouchDispatcher:sharedDispatcher():addHandler(button)
Director:getInstance():replaceScene(scene)
AudioEngine:playBackgroundMusic('sounds/music.ogg', true)
AudioEngine:setEffectsVolume(0.5)
function Update() return 0 end
function applicationDidEnterBackground() end
)");
    const std::vector<uint8_t> white(4 * 4 * 4, 255);
    const std::vector<uint8_t> png = vorn::test::encodeRgbaPng(4, 4, white);
    write("sounds/ui/b.png", std::string(png.begin(), png.end()));
    const fs::path input = write("press.txt", "3 touch began 1 100 260\n4 touch ended 1 100 260\n5 pause\n");
    HostResult r = run({"--frames", "6", "--size", "640x360", "--package", pkg, "--input", input.string()}, {}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string music = "audio: music play " + pkg + "/sounds/music.ogg loop";
    const std::string effect = "audio: effect " + pkg + "/sounds/click.wav";
    std::vector<std::string> heard;
    for (const std::string& line : r.lines(r.out))
        if (line.rfind("audio: ", 0) == 0 || line.rfind("script: ", 0) == 0) heard.push_back(line);
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "audio: music volume 1.00",  // the game's volumes given to the runner's backend
                         "audio: effects volume 1.00", music, "audio: effects volume 0.50", effect, "script: click 3",
                         "audio: music pause",  // the game went to the background
                     }))
        << r.out;
}

// A port of the test's choice serves the console; the tests' own runs use none.
TEST_F(HostRun, TheRemoteConsoleListensOnTheChosenPort) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    close(probe);

    vorn::test::BackgroundProcess host;
    std::string error;
    ASSERT_TRUE(host.Start(hostArgs({"--realtime", "--frames", "300", "--size", "64x36", "--package", package(),
                                     "--console-port", std::to_string(port)}),
                           &error))
        << error;
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (reply.empty() && std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const std::string line = "6 * 7\n";
            ASSERT_EQ(send(fd, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
            char buf[64];
            for (ssize_t n; reply.find('\n') == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
                reply.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(reply, "42\n");
    host.Signal(SIGKILL);
    host.Wait(10);
}

// Waits, bounded, until `text` appears in what `read` returns.
template <class Read>
bool waitFor(Read read, const std::string& text, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (read().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A game whose main.lua names its box's colour and counts its starts in the user settings.
std::string watchedMain(const std::string& colour, const std::string& rgb) {
    return R"(
local starts = UserSettings:getIntegerForKey('starts', 0) + 1
UserSettings:setIntegerForKey('starts', starts)
local scene = Scene:create()
scene:addChild(LayerColor:create({r = 20, g = 20, b = 31, a = 255}))
local box = LayerColor:create({)" +
           rgb + R"(, a = 255}, 200, 200)
box:setPosition(100, 260)
scene:addChild(box)
Director:getInstance():replaceScene(scene)
print('script: start ' .. starts .. ' )" +
           colour + R"(')
function Update() return 0 end
)";
}

// Saving main.lua restarts the game with the new picture; a syntax error shows the error panel
// and waits; the next good save recovers. The user settings live on through every restart.
TEST_F(HostRun, WatchRestartsOnASaveAndShowsAScriptErrorUntilTheNextOne) {
    const std::string pkg = packageWith("watched", watchedMain("red", "r = 230, g = 26, b = 26"));
    const fs::path shots = m_dir / "shots";
    vorn::test::BackgroundProcess host;
    std::string error;
    ASSERT_TRUE(host.Start(hostArgs({"--watch", "--realtime", "--frames", "360", "--size", "640x360", "--package", pkg,
                                     "--screenshot-dir", shots.string(), "--screenshot-every", "1"}),
                           &error))
        << error;
    auto out = [&] { return host.Out(); };
    auto err = [&] { return host.Err(); };
    auto save = [&](const std::string& text) {
        // As editors save: a new file renamed over the old one.
        std::ofstream(pkg + "/main.lua.tmp") << text;
        fs::rename(pkg + "/main.lua.tmp", pkg + "/main.lua");
    };

    ASSERT_TRUE(waitFor(out, "script: start 1 red")) << host.Err();
    save(watchedMain("blue", "r = 26, g = 77, b = 230"));
    ASSERT_TRUE(waitFor(out, "script: start 2 blue")) << host.Err();

    save("local broken = {\n");
    ASSERT_TRUE(waitFor(err, "script error; the game waits for a change of the package")) << host.Err();
    save(watchedMain("green", "r = 26, g = 204, b = 51"));
    ASSERT_TRUE(waitFor(out, "script: start 3 green")) << host.Err();

    EXPECT_EQ(host.Wait(30), 3) << "the run had a script error";
    const std::string log = host.Err();
    // Saved by a rename: the temporary file counts as one more.
    EXPECT_EQ(countOf(log, ": main.lua and 1 more changed: restarting the game\n"), 3u) << log;
    EXPECT_EQ(countOf(log, "lua dump:"), 1u) << "no restarts in between: the game waited" << log;
    EXPECT_NE(log.find("vorn-host: 1 script error in 360 frames; the last one:\n"), std::string::npos) << log;

    // The panel from the frame after the error's (the frame the runner names) on.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("frame ([0-9]+): script error; the game waits"))) << log;
    const int errorFrame = std::stoi(m[1]);
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", errorFrame + 1);
    Png panel;
    ASSERT_TRUE(readPng(shots / name, &panel)) << name;
    // The panel (150, 24, 24) at 235/255 over the box (26, 77, 230): reddish, not the box.
    const ve::Color4B overBox = panel.at(100, 180);
    EXPECT_GT(overBox.r, 120);
    EXPECT_LT(overBox.b, 60) << "the box is behind the panel";
    int light = 0;
    for (int y = 12; y < 120; ++y)
        for (int x = 12; x < 628; ++x) light += panel.at(x, y).g > 180 ? 1 : 0;
    EXPECT_GT(light, 200) << "the error's text on the panel";

    Png last;
    ASSERT_TRUE(readPng(shots / "frame-00360.png", &last));
    EXPECT_TRUE(colorNear(last.at(100, 180), ve::Color4B(26, 204, 51, 255), 3)) << "the recovered game, no panel";
    EXPECT_TRUE(colorNear(last.at(20, 20), ve::Color4B(20, 20, 31, 255), 3));
}

}  // namespace
