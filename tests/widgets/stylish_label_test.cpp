// Stroked labels: the 36 offsets, the batch, whole-pixel drawing, colour and opacity.
// Text in DejaVu Sans Mono at 20 points; "█" (U+2588, a full block) inks its whole cell:
// 12 points wide, from 5 below the baseline to 19 above, so its edges are sharp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/widgets/widget_fixture.h"
#include "widgets/stretched_sprite.h"
#include "widgets/stylish_label.h"

using ve::Color3B;
using ve::Size;
using ve::Vec2;
using vorn::test::rgbNear;

namespace {

// Checks a label's stroke first as data, then as pixels. The first two tests read the offset table
// and the sprite batch directly, following the stroke through addStroke, setString, removeStroke
// and setDimensions; the other two draw a frame and read single pixels back. A stroke consists of
// settings, which stay, and a batch built from the current text, which can go and come back. A
// change to a label shows in pixelAt only after another frame().
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kBlock = "\xE2\x96\x88";

class StylishLabelTest : public vorn::test::WidgetTest {
protected:
    // Draws one frame before the test body, so labels are added to a scene that is already on the
    // stage.
    void SetUp() override {
        WidgetTest::SetUp();
        frame();
    }
    // The font library goes last, so it still exists while the base fixture tears down.
    void TearDown() override {
        WidgetTest::TearDown();
        ve::FontLibrary::destroyInstance();
    }
};

TEST_F(StylishLabelTest, StrokeOffsetsAreThreeRingsStartingStraightUp) {
    const std::vector<Vec2>& p = StylishLabelTTF::strokePositions();
    ASSERT_EQ(p.size(), 36u);
    struct Expected {
        size_t index;
        float x, y;
        const char* what;
    };
    // An offset is (r sin a, r cos a), with a counted clockwise from straight up and each ring
    // starting at 0. Index 13 is 13 * 20 = 260 degrees on the outer ring; index 21 is 21 - 18 = 3
    // steps into the middle ring, 3 * 30 = 90 degrees; index 35 is 35 - 30 = 5 steps into the
    // inner ring, 5 * 60 = 300 degrees.
    const Expected expected[] = {
        {0, 0, 1, "outer ring (18 offsets, 20 degrees apart), straight up"},
        {1, 0.34202f, 0.93969f, "20 degrees clockwise"},
        {9, 0, -1, "180 degrees: straight down"},
        {13, -0.98481f, -0.17365f, "260 degrees"},
        {18, 0, 2.0f / 3, "middle ring (12 offsets, 30 degrees apart), radius 2/3"},
        {21, 2.0f / 3, 0, "90 degrees: to the right"},
        {30, 0, 1.0f / 3, "inner ring (6 offsets, 60 degrees apart), radius 1/3"},
        {35, -0.28868f, 0.16667f, "300 degrees"},
    };
    for (const Expected& e : expected) {
        EXPECT_NEAR(p[e.index].x, e.x, 1e-4) << e.what;
        EXPECT_NEAR(p[e.index].y, e.y, 1e-4) << e.what;
    }
}

TEST_F(StylishLabelTest, TheStrokeIsBuiltByTheFirstTextAndSurvivesRemoveStroke) {
    StylishLabelTTF* label = StylishLabelTTF::labelWithoutString(Size(60, 30), ve::TextAlignment::kCenter, kMono, 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(60, 30));
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_NE(dynamic_cast<StretchedSprite*>(label->getTextSprite()), nullptr);

    label->addStroke(2, Color3B(255, 0, 0));
    EXPECT_TRUE(label->isStrokeEnabled());
    EXPECT_EQ(label->getStrokeBatch(), nullptr) << "no text yet: only the settings";
    label->setColor(Color3B(0, 0, 255));
    label->setString("Go");
    ve::SpriteBatchNode* batch = label->getStrokeBatch();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getTexture(), label->getTexture());
    // 36 copies in the stroke colour plus the text itself.
    ASSERT_EQ(batch->getChildrenCount(), 37u);
    auto* firstCopy = dynamic_cast<ve::Sprite*>(batch->getChildren().front());
    EXPECT_EQ(firstCopy->getPosition(), Vec2(0, 2)) << "width times the first offset";
    EXPECT_EQ(firstCopy->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(batch->getChildren().back(), label->getStrokeTop()) << "the text on top, drawn last";
    EXPECT_EQ(label->getStrokeTop()->getColor(), Color3B(0, 0, 255));

    label->removeStroke();
    EXPECT_EQ(label->getStrokeBatch(), nullptr);
    EXPECT_TRUE(label->isStrokeEnabled()) << "the settings stay";
    EXPECT_EQ(label->getStrokeWidth(), 2);
    label->setString("Go!");
    ASSERT_NE(label->getStrokeBatch(), nullptr) << "so the next text is stroked again";
    EXPECT_EQ(label->getStrokeBatch()->getTexture(), label->getTexture());

    // The children of a batch share one texture, so a label drawn again needs its batch to follow,
    // or the stroke would still show the old picture.
    label->setDimensions(Size(80, 30));
    EXPECT_EQ(label->getContentSize(), Size(80, 30));
    EXPECT_EQ(label->getTexture()->getContentSizeInPixels(), Size(80, 30)) << "drawn again for the new size";
    EXPECT_EQ(label->getStrokeBatch()->getTexture(), label->getTexture()) << "and stroked again";
}

TEST_F(StylishLabelTest, DrawnAtWholePixels) {
    struct Case {
        float x;
        int firstInked;
    };
    // The left edge is rounded to the nearest column and a half goes up. Left at 10.4, the block
    // would cover only 60 percent of column 10 and come out grey there.
    for (const Case& c : {Case{10.4f, 10}, Case{10.5f, 11}, Case{10.6f, 11}}) {
        SCOPED_TRACE(c.x);
        StylishLabelTTF* label = placeAt(StylishLabelTTF::labelWithString(kBlock, kMono, 20), Vec2(c.x, 40));
        frame();
        EXPECT_TRUE(rgbNear(pixelAt(c.firstInked - 1, 50), kBlack)) << "nothing before the first column";
        EXPECT_TRUE(rgbNear(pixelAt(c.firstInked, 50), kWhite)) << "a whole column, not a blend of two";
        EXPECT_TRUE(rgbNear(pixelAt(c.firstInked + 11, 50), kWhite)) << "the block's last column";
        // Takes the block away so the next case meets a black background.
        label->removeFromParent();
    }
}

TEST_F(StylishLabelTest, OpacityFadesTheTextButNotTheStroke) {
    StylishLabelTTF* label = placeAt(StylishLabelTTF::labelWithString(kBlock, kMono, 20), Vec2(40, 40));
    label->addStroke(2, Color3B(255, 0, 0));
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(46, 52), kWhite)) << "inside the block: the text";
    // The block covers columns 40 to 51. With width 2 the copy at 260 degrees lies 2 * 0.985 =
    // 1.97 further left, so column 39 is fully red.
    EXPECT_TRUE(rgbNear(pixelAt(39, 52), kRed)) << "left of the block: the stroke";
    label->setOpacity(0);
    EXPECT_EQ(label->getStrokeTop()->getOpacity(), 0);
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(46, 52), kRed)) << "the text faded: the copies beneath show";
    EXPECT_TRUE(rgbNear(pixelAt(39, 52), kRed));
    label->setOpacity(255);
    label->setColor(Color3B(0, 255, 0));
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(46, 52), kGreen)) << "the colour reaches the text on top";
    EXPECT_TRUE(rgbNear(pixelAt(39, 52), kRed));
}

}  // namespace
