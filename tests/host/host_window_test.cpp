// vorn-host --window under an Xvfb of the test's own: the player's mouse and keys reach the
// game as the input script's events do, the window shows what the off-screen surface shows,
// a resize keeps the design, sounds reach the output, and closing ends the game by its lifecycle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/golden_image.h"
#include "tests/host/host_run_fixture.h"
#include "tests/host/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/wav_fixture.h"

namespace fs = std::filesystem;
using vorn::host::RgbaImage;
using vorn::test::colorNear;
using vorn::test::HostResult;
using vorn::test::HostRun;
using vorn::test::XSession;

namespace {

// A still scene (nothing moves, so any moment of the window is the same frame): a red box that
// the yellow button turns blue, the button's sound as it is pressed, a field attached to the
// keyboard from the start, the keys and the layer's touches printed.
const char* const kWindowMain = R"(
local scene = Scene:create()
scene:addChild(LayerColor:create({r = 20, g = 20, b = 31, a = 255}))
local box = LayerColor:create({r = 230, g = 26, b = 26, a = 255}, 200, 200)
box:setPosition(100, 260)
scene:addChild(box)

local button = Button:itemFromFilePath('yellow.png')
button:setPosition(900, 100)
button:setContentSize(200, 200)
button:setTag(5)
button:setIsEnabled(true)
scene:addChild(button)
button:registerSelectedHandler(function(pressed)
  if pressed then AudioEngine:playEffect('click.wav') end
end)
button:registerClickHandler(function(tag)
  box:setColor({r = 26, g = 77, b = 230})
  print('script: click ' .. tag)
end)
VornTouchDispatcher:sharedDispatcher():addHandler(button)

local board = Layer:create()
board:registerTouchHandler(function(phase, x, y)
  if phase == 'began' then print(string.format('script: touch began %d %d', x, y)) end
  return true
end)
scene:addChild(board)

local field = EditText:textFieldWithPlaceHolder(nil, {width = 300, height = 40}, 0, '', 24)
field:setPosition(700, 620)
scene:addChild(field)
field:registerTextHandler(function(event)
  if event == kTextChanged then print('script: typed [' .. field:getInputText() .. ']') end
end)

VornKeypad:registerKeypadHandler(function(kind)
  local win = Director:getInstance():getWinSize()
  local name = kind == kTypeBackClicked and 'back' or 'menu'
  print(string.format('script: key %s, design %dx%d', name, win.width, win.height))
end)
Director:getInstance():replaceScene(scene)
field:attachWithKeyboard()
print('script: ready')
function Update() return 0 end
function applicationDidEnterBackground() print('script: background') end
)";

const ve::Color4B kRed(230, 26, 26, 255), kBlue(26, 77, 230, 255), kYellow(240, 200, 40, 255);

ve::Color4B pixel(const RgbaImage& image, int x, int y) {
    const uint8_t* p = image.at(x, y);
    return ve::Color4B(p[0], p[1], p[2], p[3]);
}

class HostWindow : public HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        if (!XSession::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
        std::string error;
        ASSERT_TRUE(m_x.start(&error)) << error;
        setenv("DISPLAY", m_x.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        m_package = packageWith("window-package", kWindowMain);
        std::vector<uint8_t> yellow;
        for (int i = 0; i < 16; ++i) yellow.insert(yellow.end(), {kYellow.r, kYellow.g, kYellow.b, kYellow.a});
        const std::vector<uint8_t> png = vorn::test::encodeRgbaPng(4, 4, yellow);
        write("window-package/yellow.png", std::string(png.begin(), png.end()));
        write("window-package/click.wav", vorn::test::toneWav(12000, 660));
    }

    // Starts the runner in a window of 640x360 and waits for it and the game.
    void open(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--window", "--size", "640x360", "--dt", "0.0333", "--package", m_package};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(m_host.Start(hostArgs(args), &error)) << error;
        m_window = m_x.findWindow("vorn-host: ");
        ASSERT_NE(m_window, 0u) << m_host.Err();
        ASSERT_TRUE(waitForOut("script: ready")) << m_host.Err();
    }

    bool waitForOut(const std::string& text, int seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_host.Out().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits, bounded, until the window's pixel at (x, y) is near `color`.
    bool waitForPixel(int x, int y, ve::Color4B color) {
        for (int i = 0; i < 100; ++i) {
            const RgbaImage shown = m_x.capture(m_window);
            if (x < shown.width && y < shown.height && colorNear(pixel(shown, x, y), color, 3)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Closes the window as its close button does; the game's lifecycle ends it with status 0.
    void closeAndExpectTheLifecycle() {
        m_x.close(m_window);
        EXPECT_EQ(m_host.Wait(20), 0) << m_host.Err();
        EXPECT_NE(m_host.Out().find("script: background\n"), std::string::npos) << "paused through the lifecycle";
        EXPECT_NE(m_host.Err().find("the window was closed"), std::string::npos) << m_host.Err();
    }

    XSession m_x;
    vorn::test::BackgroundProcess m_host;
    XWindow m_window = 0;
    std::string m_package;
};

TEST_F(HostWindow, OpensAtItsSizeAndShowsWhatTheOffScreenSurfaceShows) {
    open();
    int w = 0, h = 0;
    m_x.size(m_window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    ASSERT_TRUE(waitForPixel(100, 180, kRed)) << "the box";
    const RgbaImage shown = m_x.capture(m_window);
    closeAndExpectTheLifecycle();

    const fs::path shot = m_dir / "headless.png";
    HostResult headless =
        run({"--frames", "10", "--size", "640x360", "--package", m_package, "--screenshot-at", "10:" + shot.string()});
    ASSERT_EQ(headless.status, 0) << headless.err;
    RgbaImage golden;
    std::string error;
    ASSERT_TRUE(vorn::host::readPngImage(shot.string(), &golden, &error)) << error;
    const vorn::host::GoldenComparison c = vorn::host::compareWithGolden(shown, golden, vorn::host::GoldenRule{});
    EXPECT_TRUE(c.passes(vorn::host::GoldenRule{})) << describeComparison(c, shown, golden, vorn::host::GoldenRule{});
}

TEST_F(HostWindow, TheMouseIsTheTouchAndKeysReachTheKeypadAndTheField) {
    open();
    // The button's middle: world (1000, 200), view pixels (500, 260) at half scale.
    m_x.click(m_window, 500, 260);
    ASSERT_TRUE(waitForOut("script: click 5\n")) << m_host.Out() << m_host.Err();
    EXPECT_TRUE(waitForPixel(100, 180, kBlue)) << "the box recoloured";

    m_x.key(m_window, "Escape");
    ASSERT_TRUE(waitForOut("script: key back, design 1280x720\n")) << m_host.Out();
    m_x.key(m_window, "F1");
    ASSERT_TRUE(waitForOut("script: key menu, design 1280x720\n")) << m_host.Out();

    m_x.type(m_window, "Mina");
    ASSERT_TRUE(waitForOut("script: typed [Mina]\n")) << m_host.Out() << m_host.Err();
    m_x.key(m_window, "BackSpace");
    ASSERT_TRUE(waitForOut("script: typed [Min]\n")) << m_host.Out();
    m_x.key(m_window, "Return");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_host.Err().find("keyboard: detached") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(m_host.Err().find("keyboard: detached"), std::string::npos) << "Return is Done";
    m_x.type(m_window, "x");  // no field attached: the window takes no text

    // With Ctrl, a second finger mirrored around the centre: view (100, 300) and (540, 60),
    // world (200, 120) and (1080, 600).
    m_x.click(m_window, 100, 300, true);
    ASSERT_TRUE(waitForOut("script: touch began 1080 600\n")) << m_host.Out();
    EXPECT_NE(m_host.Out().find("script: touch began 200 120\n"), std::string::npos) << m_host.Out();
    closeAndExpectTheLifecycle();
    EXPECT_EQ(m_host.Out().find("typed [Minx]"), std::string::npos) << m_host.Out();
    EXPECT_EQ(m_host.Err().find("keyboard: text typed while no field is attached"), std::string::npos);
}

TEST_F(HostWindow, AResizeKeepsTheDesignSizeAndTheGameFillsTheWindow) {
    open();
    m_x.resize(m_window, 960, 540);
    // 0.75 view pixels a world point now: the box (world 100..300 x 260..460) at 75..225 x 195..345.
    ASSERT_TRUE(waitForPixel(150, 270, kRed)) << m_host.Err();
    const RgbaImage shown = m_x.capture(m_window);
    EXPECT_EQ(shown.width, 960);
    EXPECT_TRUE(colorNear(pixel(shown, 77, 197), kRed, 3)) << "the box's corner, scaled";
    EXPECT_TRUE(colorNear(pixel(shown, 223, 343), kRed, 3)) << "the opposite corner";
    EXPECT_FALSE(colorNear(pixel(shown, 70, 270), kRed, 3)) << "left of it";
    EXPECT_FALSE(colorNear(pixel(shown, 150, 350), kRed, 3)) << "below it";
    m_x.key(m_window, "F1");
    ASSERT_TRUE(waitForOut("script: key menu, design 1280x720\n")) << "the design stays as the game chose it";
    // The button's middle, world (1000, 200), is at view (750, 390) now.
    m_x.click(m_window, 750, 390);
    ASSERT_TRUE(waitForOut("script: click 5\n")) << m_host.Out();
    closeAndExpectTheLifecycle();
}

TEST_F(HostWindow, TheButtonsSoundReachesTheAudioOutput) {
    const fs::path output = m_dir / "audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    open();
    m_x.click(m_window, 500, 260);
    ASSERT_TRUE(waitForOut("script: click 5\n")) << m_host.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the tone is 100 ms long
    closeAndExpectTheLifecycle();

    // Signed 16-bit stereo at 44.1 kHz, as the mixer opens the output.
    const std::string bytes = vorn::test::readFile(output);
    ASSERT_GT(bytes.size(), 4410u) << "the output ran";
    EXPECT_GT(vorn::test::loudestSample(bytes), 6000) << "the tone (12000 at full volume) was mixed in";
}

TEST_F(HostRun, WithoutADisplayTheWindowSaysSoInOneLine) {
    HostResult r = run({"--window", "--frames", "1", "--size", "64x36", "--package", package()},
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vorn-host: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); without "
              "--window the game runs off-screen\n");
}

}  // namespace
