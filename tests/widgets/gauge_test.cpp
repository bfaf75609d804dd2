// Gauges: the bar's width follows the percentage; the actions animate it.
#include <gtest/gtest.h>

#include "engine/actions/action_manager.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/gauge.h"
#include "widgets/scale9_sprite.h"

using ve::Size;
using ve::Vec2;
using vorn::test::colorNear;

namespace {

// A green gauge 100 x 20 with its lower-left corner at window pixel (10, 50).
class GaugeTest : public vorn::test::WidgetTest {
protected:
    // Without a parent the gauge goes straight into the scene. Its size is set here, before a test
    // sets a percentage, because the bar's width is worked out from the gauge's width at that
    // moment.
    Gauge* place(ve::Node* parent = nullptr) {
        Gauge* g = Gauge::gaugeWithFile(addSolidPng("bar.png", 10, 10, kGreen), 4, 4, 2, 2, true);
        EXPECT_NE(g, nullptr);
        g->setPosition(Vec2(10, 50));
        g->setContentSize(Size(100, 20));
        (parent ? parent : m_scene)->addChild(g);
        return g;
    }
    float barWidth(Gauge* g) const { return g->getBar()->getContentSize().width; }
};

TEST_F(GaugeTest, BarWidthFollowsThePercentage) {
    Gauge* g = place();
    struct Case {
        float percentage, width;
    };
    // The gauge is 100 wide, so the bar's width equals the percentage held to 0..100: 150 gives
    // 100 and -5 gives 0, while getPercentage still returns 150 and -5. The case 37.5 shows that
    // the width is not rounded.
    const Case cases[] = {{0, 0}, {25, 25}, {50, 50}, {100, 100}, {150, 100}, {-5, 0}, {37.5f, 37.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percentage);
        g->setPercentage(c.percentage);
        EXPECT_EQ(g->getPercentage(), c.percentage) << "kept as given";
        EXPECT_EQ(g->getBar()->getContentSize(), Size(c.width, 20));
        frame();
        // For 37.5 the bar ends inside pixel 47, so right is 47: pixel 46 must be green and 48
        // black, and the partly covered 47 is left out. At width 0 there is no bar pixel to look
        // at, and only pixel 11 is checked.
        const int right = 10 + static_cast<int>(c.width);
        if (c.width >= 1) {
            EXPECT_TRUE(colorNear(pixelAt(right - 1, 60), kGreen)) << "the bar ends here";
            EXPECT_TRUE(colorNear(pixelAt(10, 60), kGreen)) << "it fills from the left";
        }
        EXPECT_TRUE(colorNear(pixelAt(right + 1, 60), kBlack)) << "nothing after the bar";
    }
}

TEST_F(GaugeTest, OnlyARelativelySizedGaugeFollowsItsSizeAtOnce) {
    Gauge* fixed = place();
    fixed->setPercentage(50);
    fixed->setContentSize(Size(60, 20));
    EXPECT_EQ(barWidth(fixed), 50) << "a fixed gauge waits for the next setPercentage";
    // The same value again must still lay out the bar anew: 50% of the new width 60 is 30.
    fixed->setPercentage(50);
    EXPECT_EQ(barWidth(fixed), 30);

    ve::Node* holder = ve::Node::create();
    holder->setContentSize(Size(200, 20));
    m_scene->addChild(holder);
    Gauge* relative = place(holder);
    // Half of the holder's 200 gives a width of 100, so 50% is 50. After the holder shrinks to 100
    // the gauge is 50 wide and the bar 25, with no setPercentage in between.
    relative->setRelativeSize(Size(0.5f, 1));
    relative->setPercentage(50);
    EXPECT_EQ(barWidth(relative), 50);
    holder->setContentSize(Size(100, 20));
    EXPECT_EQ(relative->getContentSize(), Size(50, 20));
    EXPECT_EQ(barWidth(relative), 25);
}

TEST_F(GaugeTest, ActionsAnimateThePercentage) {
    struct Case {
        const char* what;
        float start;
        std::function<ve::ActionInterval*()> make;
        float atHalf, atEnd;
    };
    const Case cases[] = {
        {"to, from where it stands", 40, [] { return ActionGaugeTo::actionWithDuration(1, 60); }, 50, 60},
        {"to, on a full gauge: from 0", 100, [] { return ActionGaugeTo::actionWithDuration(1, 60); }, 30, 60},
        {"from-to ignores the gauge", 100, [] { return ActionGaugeFromTo::actionWithDuration(1, 20, 80); }, 50, 80},
        {"reversed from-to", 0, [] { return ActionGaugeFromTo::actionWithDuration(1, 20, 80)->reverse(); }, 50, 20},
        {"a copy keeps the values", 10, [] { return ActionGaugeFromTo::actionWithDuration(2, 0, 40)->copy(); }, 20, 40},
    };
    Gauge* g = place();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One gauge serves all cases, so its start value is set anew each time. The action before
        // has ended by then, which the count of 0 below checks.
        g->setPercentage(c.start);
        ve::ActionInterval* action = c.make();
        g->runAction(action);
        frame(action->getDuration() / 2);
        EXPECT_FLOAT_EQ(g->getPercentage(), c.atHalf);
        EXPECT_FLOAT_EQ(barWidth(g), c.atHalf);
        frame(action->getDuration() / 2);
        EXPECT_FLOAT_EQ(g->getPercentage(), c.atEnd);
        EXPECT_EQ(g->numberOfRunningActions(), 0u);
    }
}

TEST_F(GaugeTest, ActionsLeaveOtherTargetsAlone) {
    ve::Node* plain = ve::Node::create();
    m_scene->addChild(plain);
    plain->runAction(ActionGaugeTo::actionWithDuration(1, 60));
    plain->runAction(ActionGaugeFromTo::actionWithDuration(1, 0, 60));
    // Together 1.1 seconds, past the 1 second of both actions: on a node that is not a gauge they
    // still run out and end.
    frame(0.5f);
    frame(0.6f);
    EXPECT_EQ(plain->numberOfRunningActions(), 0u);
    EXPECT_EQ(Gauge::gaugeWithFile("missing.png", 1, 1, 1, 1, true), nullptr);
}

}  // namespace
