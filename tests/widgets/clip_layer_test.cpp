// Clip layers drawn into the pbuffer: where their children show, nested and alone.
#include <gtest/gtest.h>

#include "engine/gl/gl_ext.h"
#include "engine/nodes/layer_color.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/clip_layer.h"

using ve::Size;
using ve::Vec2;
using vorn::test::rgbNear;

namespace {

class ClipLayerTest : public vorn::test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        frame();
    }
    // A clip layer at world `origin` (its parent at the world origin) of `size`.
    ClipLayer* clip(ve::Node* parent, Vec2 origin, Size size) {
        ClipLayer* c = ClipLayer::node();
        // The wanted place is given in world points and a position counts from the parent. For the
        // inner layer below, world (40, 30) in a parent at (10, 10) becomes (30, 20).
        c->setPosition(parent->convertToNodeSpace(origin));
        c->setContentSize(size);
        parent->addChild(c);
        return c;
    }
    // A white layer covering the whole window, whatever its parent's position.
    void fillWhite(ve::Node* parent) {
        ve::LayerColor* white = ve::LayerColor::create(ve::Color4B(255, 255, 255, 255), kWidth, kHeight);
        white->setPosition(parent->convertToNodeSpace(Vec2(0, 0)));
        parent->addChild(white);
    }
    bool white(int x, int y) const { return rgbNear(pixelAt(x, y), kWhite); }
    bool black(int x, int y) const { return rgbNear(pixelAt(x, y), kBlack); }
};

TEST_F(ClipLayerTest, NestedLayersDrawOnlyTheIntersection) {
    // The outer layer covers 10 to 70 on both axes, the inner one 40 to 100 across and 30 to 90
    // up. They share 40 to 70 by 30 to 70, whose last pixel is (69, 69).
    ClipLayer* outer = clip(m_scene, {10, 10}, {60, 60});
    ClipLayer* inner = clip(outer, {40, 30}, {60, 60});
    fillWhite(inner);
    frame();
    EXPECT_TRUE(white(40, 30)) << "the intersection's lower-left pixel";
    EXPECT_TRUE(white(69, 69)) << "its upper-right pixel";
    EXPECT_TRUE(black(39, 50)) << "left of the inner layer, inside the outer one";
    EXPECT_TRUE(black(50, 29)) << "below the inner layer";
    EXPECT_TRUE(black(70, 50)) << "right of the outer layer, inside the inner one";
    EXPECT_TRUE(black(50, 70)) << "above the outer layer";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test is off again after the frame";
}

TEST_F(ClipLayerTest, ALayerWhollyOutsideItsParentsRectangleDrawsNothing) {
    ClipLayer* outer = clip(m_scene, {10, 10}, {40, 40});
    ClipLayer* inner = clip(outer, {80, 80}, {30, 30});
    fillWhite(inner);
    frame();
    // One frame has already been drawn when the counter is reset, so the count covers exactly one
    // repeat of an unchanged scene.
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 0u) << "neither the layer nor its children";
    EXPECT_TRUE(black(90, 90));
    // From (30, 30) the inner layer overlaps the outer one, which ends at 50, so (35, 35) lies in
    // both.
    inner->setPosition(outer->convertToNodeSpace(Vec2(30, 30)));
    frame();
    EXPECT_TRUE(white(35, 35)) << "scrolled back in, it draws again";
}

TEST_F(ClipLayerTest, TheOriginMovesTheRectangleAndSiblingsAfterItAreNotClipped) {
    ClipLayer* c = clip(m_scene, {20, 20}, {30, 30});
    // The layer covers 20 to 50 on both axes. The origin shifts the clipping to 30 to 60 across
    // and leaves 20 to 50 up, so (59, 49) is the last pixel drawn.
    c->setOrigin(10, 0);
    EXPECT_EQ(c->getOrigin(), Vec2(10, 0));
    fillWhite(c);
    // Added after the clip layer and therefore drawn after it, well outside its rectangle: a
    // scissor left on would swallow it.
    ve::LayerColor* later = ve::LayerColor::create(ve::Color4B(0, 0, 255, 255), 10, 10);
    later->setPosition(Vec2(100, 100));
    m_scene->addChild(later);
    frame();
    EXPECT_TRUE(black(25, 30)) << "the rectangle starts 10 points right of the layer";
    EXPECT_TRUE(white(30, 30));
    EXPECT_TRUE(white(59, 49));
    EXPECT_TRUE(black(60, 30));
    EXPECT_TRUE(rgbNear(pixelAt(105, 105), kBlue)) << "a sibling drawn afterwards is not clipped";
    c->setVisible(false);
    frame();
    EXPECT_TRUE(black(40, 30)) << "an invisible layer draws none of its children";
}

TEST_F(ClipLayerTest, TheTouchRectangleStartsAtTheAnchorPoint) {
    ClipLayer* c = clip(m_scene, {0, 0}, {20, 20});
    c->setAnchorPoint(Vec2(0.5f, 0.5f));
    c->setPosition(Vec2(50, 50));  // the content covers world 40..60
    // Touches count y from the top of the window and world points from the bottom, hence the flip:
    // in a window 128 high, world y 45 becomes 83.
    auto at = [](float x, float y) { return ve::Touch::create(1, x, kHeight - y); };
    // The rectangle tested is 50 to 70 on both axes, not the 40 to 60 of the content. The edge at
    // 70 still counts, and 70.5 is past it.
    EXPECT_FALSE(c->isTouchInMyRect(at(45, 45))) << "inside the content, below the anchor point";
    EXPECT_TRUE(c->isTouchInMyRect(at(50, 50))) << "the anchor point itself";
    EXPECT_TRUE(c->isTouchInMyRect(at(70, 70))) << "the far corner, 20 points on";
    EXPECT_FALSE(c->isTouchInMyRect(at(70.5f, 60)));
}

}  // namespace
