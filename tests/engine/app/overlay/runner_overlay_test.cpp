// The runner's overlay: drawn over whatever scene runs, its error text cut to what fits.
#include "engine/app/runner_overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/app/director.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/scene.h"
#include "tests/support/gl_fixture.h"

using ve::RunnerOverlay;
using vorn::test::colorNear;

namespace {

// The scene is one plain blue layer, so a pixel that is not pure blue was drawn by the overlay.
class RunnerOverlayTest : public vorn::test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ve::Scene* scene = ve::Scene::create();
        scene->addChild(ve::LayerColor::create(ve::Color4B(0, 0, 255, 255)));
        ve::Director::getInstance()->runWithScene(scene);
    }
    // The overlay is a singleton and outlives the test, so both its parts are switched off here or
    // the next test would start with them showing.
    void TearDown() override {
        RunnerOverlay::getInstance()->hideError();
        RunnerOverlay::getInstance()->setFrameText("");
        GLTest::TearDown();
    }
};

TEST_F(RunnerOverlayTest, TheErrorPanelCoversTheSceneUntilHidden) {
    frame();
    EXPECT_TRUE(colorNear(pixelAt(64, 64), ve::Color4B(0, 0, 255, 255))) << "the scene alone";
    RunnerOverlay::getInstance()->showError("main.lua:1: boom");
    frame();
    // The panel (150, 24, 24) at alpha 235, premultiplied as layers draw, over blue: red 150 * 235 / 255,
    // green 24 * 235 / 255, blue the same plus 255 * 20 / 255; alpha 235 * 235 / 255 + 255 * 20 / 255.
    EXPECT_TRUE(colorNear(pixelAt(100, 30), ve::Color4B(138, 22, 42, 237), 3)) << "inside the panel, below the text";
    EXPECT_TRUE(colorNear(pixelAt(2, 2), ve::Color4B(0, 0, 255, 255))) << "the margin shows the scene";
    EXPECT_TRUE(RunnerOverlay::getInstance()->isShowingError());

    // A new scene takes over: the panel stays above it.
    ve::Scene* next = ve::Scene::create();
    next->addChild(ve::LayerColor::create(ve::Color4B(0, 255, 0, 255)));
    // showError is not called again, so the panel has to survive the change of scene by itself.
    ve::Director::getInstance()->replaceScene(next);
    frame();
    // The same sum with the background's channel moved: green is now 22 + 20 = 42 and blue falls
    // to 22.
    EXPECT_TRUE(colorNear(pixelAt(100, 30), ve::Color4B(138, 42, 22, 237), 3)) << "over the new scene's green";

    RunnerOverlay::getInstance()->hideError();
    frame();
    EXPECT_TRUE(colorNear(pixelAt(100, 30), ve::Color4B(0, 255, 0, 255)));
    EXPECT_FALSE(RunnerOverlay::getInstance()->isShowingError());
}

TEST_F(RunnerOverlayTest, TheFrameLabelSitsInTheTopLeftCornerOnADarkBacking) {
    RunnerOverlay::getInstance()->setFrameText("30 fps");
    // Pixel rows count from the bottom, so kHeight - 2 is near the top edge and 2 near the bottom.
    frame();
    // The backing: black at 160/255 over blue: blue 255 * 95 / 255, alpha 160 * 160 / 255 + 95.
    EXPECT_TRUE(colorNear(pixelAt(1, kHeight - 2), ve::Color4B(0, 0, 95, 195), 3)) << "top-left corner";
    EXPECT_TRUE(colorNear(pixelAt(1, 2), ve::Color4B(0, 0, 255, 255))) << "bottom-left: the scene";
    // Empty text takes away the dark backing as well as the letters.
    RunnerOverlay::getInstance()->setFrameText("");
    frame();
    EXPECT_TRUE(colorNear(pixelAt(1, kHeight - 2), ve::Color4B(0, 0, 255, 255))) << "hidden";
}

// The cutting is a static function on plain strings, so this test needs neither the GL fixture nor
// a scene.
TEST(RunnerOverlayText, ErrorTextsAreCutToTheLinesThatFitWithTabsAsSpaces) {
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"one line", "main.lua:1: boom", "main.lua:1: boom"},
        {"a traceback", "e\nstack traceback:\n\t[C]: in ?", "e\nstack traceback:\n    [C]: in ?"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunnerOverlay::shownErrorText(c.text), c.shown);
    }
    std::string thirty;
    // The last line gets no newline, so the text is exactly 30 lines and not 30 plus an empty one.
    for (int i = 1; i <= 30; ++i) thirty += "line " + std::to_string(i) + (i < 30 ? "\n" : "");
    const std::string shown = RunnerOverlay::shownErrorText(thirty);
    EXPECT_EQ(shown.substr(shown.rfind('\n') + 1), "(4 more lines in the log)");
    EXPECT_NE(shown.find("\nline 26\n"), std::string::npos);
    EXPECT_EQ(shown.find("line 27"), std::string::npos);
}

}  // namespace
