/*
 * Checks the values that single interval actions give a node at chosen times, and how easing bends
 * their progress. Table cases put a node into a starting pose, run one action for a set time and
 * compare the entire pose, so a change to an unrelated property fails too. Further tests cover
 * when an action reads its start value, how opacity is rounded and how a blink gives back the
 * visibility it found. Each table case uses a new node and action, as progress lasts from frame to
 * frame.
 */
#include <cmath>
#include <functional>

#include "engine/actions/action_ease.h"
#include "tests/engine/actions/action_test_support.h"

using namespace actions_test;
using ve::Node;
using ve::Vec2;

namespace {

// The defaults are those of a new node, so a case names only what differs from them.
struct Pose {
    float x = 0, y = 0, scaleX = 1, scaleY = 1, skewX = 0, skewY = 0, rotation = 0;
};

Pose poseOf(const Node* n) {
    // Filled by position: the order here must follow the order of the fields in Pose.
    return {n->getPosition().x, n->getPosition().y, n->getScaleX(),  n->getScaleY(),
            n->getSkewX(),      n->getSkewY(),      n->getRotation()};
}

void apply(Node* n, const Pose& p) {
    n->setPosition(p.x, p.y);
    n->setScaleX(p.scaleX);
    n->setScaleY(p.scaleY);
    n->setSkewX(p.skewX);
    n->setSkewY(p.skewY);
    n->setRotation(p.rotation);
}

void expectPose(const Pose& got, const Pose& want) {
    // Scales are compared more tightly than positions and angles because their values are much
    // smaller.
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
    EXPECT_NEAR(got.scaleX, want.scaleX, 1e-5);
    EXPECT_NEAR(got.scaleY, want.scaleY, 1e-5);
    EXPECT_NEAR(got.skewX, want.skewX, 1e-3);
    EXPECT_NEAR(got.skewY, want.skewY, 1e-3);
    EXPECT_NEAR(got.rotation, want.rotation, 1e-3);
}

struct TimedCase {
    const char* name;
    Pose start;
    std::function<ve::FiniteTimeAction*()> make;
    float at;  // seconds stepped, in frames of at most 1/30
    Pose want;
};

Pose at(float x, float y) { return Pose{x, y}; }
Pose scaled(float sx, float sy) { return Pose{0, 0, sx, sy}; }
Pose skewed(float kx, float ky) { return Pose{0, 0, 1, 1, kx, ky}; }
Pose turned(float r) { return Pose{0, 0, 1, 1, 0, 0, r}; }

}  // namespace

class IntervalActions : public ActionTest {};

TEST_F(IntervalActions, ReachTheirValuesAtChosenTimes) {
    // Rotations take the shorter way and pass through unwrapped angles: from 350 to 10 is +20, so
    // halfway reads 360, while the end reads 10 and not 370. Half a turn goes up in both signs,
    // giving 90 halfway. From 30 to 750 is 720, two whole turns, so nothing moves. From -710 to 0
    // is 710, which is 10 short of two turns, so the node turns by -10 and stands at -715 halfway.
    const TimedCase cases[] = {
        {"move to, a quarter in", at(10, 20), [] { return ve::MoveTo::create(1, Vec2(110, 220)); }, 0.25f, at(35, 70)},
        {"move to, at the end", at(10, 20), [] { return ve::MoveTo::create(1, Vec2(110, 220)); }, 1, at(110, 220)},
        {"move to, long after", at(10, 20), [] { return ve::MoveTo::create(1, Vec2(110, 220)); }, 3, at(110, 220)},
        {"move to, zero duration", at(10, 20), [] { return ve::MoveTo::create(0, Vec2(-5, 5)); }, 0, at(-5, 5)},
        {"move by", at(10, 20), [] { return ve::MoveBy::create(2, Vec2(-40, 8)); }, 0.5f, at(0, 22)},
        {"scale to", scaled(1, 2), [] { return ve::ScaleTo::create(1, 2, 0); }, 0.5f, scaled(1.5f, 1)},
        {"scale to, one value", scaled(1, 2), [] { return ve::ScaleTo::create(1, 3); }, 1, scaled(3, 3)},
        {"skew to", skewed(10, -10), [] { return ve::SkewTo::create(1, 30, 10); }, 0.5f, skewed(20, 0)},
        {"rotate to, plain", turned(10), [] { return ve::RotateTo::create(1, 90); }, 0.5f, turned(50)},
        {"rotate to, across 360 upwards", turned(350), [] { return ve::RotateTo::create(1, 10); }, 0.5f, turned(360)},
        {"rotate to, across 0 downwards", turned(10), [] { return ve::RotateTo::create(1, 350); }, 0.5f, turned(0)},
        {"rotate to, ends on the given angle", turned(350), [] { return ve::RotateTo::create(1, 10); }, 1, turned(10)},
        {"rotate to, half a turn goes clockwise", turned(0), [] { return ve::RotateTo::create(1, 180); }, 0.5f,
         turned(90)},
        {"rotate to, minus half a turn too", turned(0), [] { return ve::RotateTo::create(1, -180); }, 0.5f, turned(90)},
        {"rotate to, whole turns away: no turn", turned(30), [] { return ve::RotateTo::create(1, 750); }, 0.5f,
         turned(30)},
        {"rotate to, wound-up start", turned(-710), [] { return ve::RotateTo::create(1, 0); }, 0.5f, turned(-715)},
        {"delay leaves the node", at(3, 4), [] { return ve::DelayTime::create(1); }, 0.5f, at(3, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        apply(n, c.start);
        run(c.make(), n);
        float left = c.at;
        // Steps the zero-duration case, whose time of 0 never enters the loop below; for the
        // others it adds no time.
        frame(0);
        while (left > 0) {
            // The last frame is shortened to end on the chosen time. Where that lies past the
            // action's end, the remaining frames show that the node keeps its final value.
            float dt = std::min(left, 1 / 30.0f);
            frame(dt);
            left -= dt;
        }
        expectPose(poseOf(n), c.want);
    }
}

TEST_F(IntervalActions, FirstStepCountsItsTime) {
    // step(a) then step(b) must land where step(a + b) does, and no frame is lost at the start.
    Node* once = Node::create();
    Node* twice = Node::create();
    auto* a = run(ve::MoveTo::create(1, Vec2(100, 0)), once);
    auto* b = run(ve::MoveTo::create(1, Vec2(100, 0)), twice);
    // Stepped directly, so the manager adds no time of its own; run() served just to start both
    // actions.
    a->step(0.5f);
    b->step(0.2f);
    b->step(0.3f);
    EXPECT_FLOAT_EQ(once->getPosition().x, 50);
    EXPECT_FLOAT_EQ(twice->getPosition().x, 50);

    Node* n = Node::create();
    run(ve::MoveTo::create(1, Vec2(100, 0)), n);
    // 0.25 adds up exactly in a float, so the fourth frame reaches 1 s without rounding. An action
    // that spent its first frame on starting would need a fifth.
    frames(3, 0.25f);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 1u);
    frame(0.25f);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 0u) << "a 1 s action takes four 0.25 s frames";
    EXPECT_FLOAT_EQ(n->getPosition().x, 100);
}

TEST_F(IntervalActions, MoveToReadsItsStartWhenStarted) {
    Node* n = Node::create();
    auto* move = ve::MoveTo::create(1, Vec2(100, 0));
    n->setPosition(50, 0);  // moved after the action was made, before it starts
    run(move, n);
    frame(0.5f);
    // Halfway from 50 to 100. A start taken when the action was made would give 50.
    EXPECT_FLOAT_EQ(n->getPosition().x, 75);
}

TEST_F(IntervalActions, FadeToChangesOnlyNodesWithAnOpacity) {
    struct Case {
        float at;
        uint8_t want;
    };
    // The fade covers 200 steps of opacity, so a quarter of it takes off 50 and leaves 205. Times
    // past the end hold 55.
    const Case cases[] = {{0, 255}, {0.25f, 205}, {0.5f, 155}, {1, 55}, {2, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        RGBANode* n = RGBANode::create();
        run(ve::FadeTo::create(1, 55), n);
        frame(c.at);
        EXPECT_EQ(n->getOpacity(), c.want);
    }
    // The action finds no opacity to change here, but must still use up its time and be removed;
    // otherwise a sequence containing it would never go on.
    Node* plain = Node::create();
    run(ve::FadeTo::create(1, 0), plain);
    frame(0.5f);
    frame(0.5f);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(plain), 0u) << "ran to its end without an opacity";
}

TEST_F(IntervalActions, FadeToUpwardsRounds) {
    RGBANode* n = RGBANode::create();
    n->setOpacity(0);
    run(ve::FadeTo::create(3, 100), n);
    frame(1);
    EXPECT_EQ(n->getOpacity(), 33);  // 33.33
    frame(1);
    // Rounded to the nearest value; cutting off the fraction would give 66.
    EXPECT_EQ(n->getOpacity(), 67);  // 66.67
}

TEST_F(IntervalActions, BlinkAlternatesAndRestoresVisibility) {
    // Two blinks over one second: hidden 0-0.25, shown 0.25-0.5, hidden 0.5-0.75, shown 0.75-1.
    struct Case {
        float at;
        bool visible;
    };
    const Case cases[] = {{0.1f, false}, {0.3f, true}, {0.6f, false}, {0.8f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        Node* n = Node::create();
        run(ve::Blink::create(1, 2), n);
        frame(c.at);
        EXPECT_EQ(n->isVisible(), c.visible);
    }

    // A node that starts hidden tells the restored state from a blink that simply ends visible: it
    // is shown at 0.3 s and hidden again at 1 s.
    Node* hidden = Node::create();
    hidden->setVisible(false);
    run(ve::Blink::create(1, 2), hidden);
    frame(0.3f);
    EXPECT_TRUE(hidden->isVisible());
    frame(0.7f);
    EXPECT_FALSE(hidden->isVisible()) << "ends as it started";

    Node* stopped = Node::create();
    auto* blink = run(ve::Blink::create(1, 2), stopped);
    frame(0.1f);
    ASSERT_FALSE(stopped->isVisible());
    // At 0.1 s the node is in its first hidden quarter, so the stop itself has to make it visible.
    manager()->removeAction(blink);
    EXPECT_TRUE(stopped->isVisible()) << "an early stop puts the visibility back";

    Node* restarted = Node::create();
    // A single blink over 1 s hides the node for the first half, so 0.2 s is well inside the
    // hidden part.
    auto* again = ve::Blink::create(1, 1);
    again->startWithTarget(restarted);
    again->step(0.2f);
    ASSERT_FALSE(restarted->isVisible());
    again->startWithTarget(restarted);  // restarted mid-blink, without a stop
    again->step(1);
    EXPECT_TRUE(restarted->isVisible()) << "the blinked-off state was not taken as the original";
}

TEST_F(IntervalActions, EasingCurves) {
    struct Case {
        const char* name;
        bool in;
        float rate;
        float t;
        float want;
    };
    // Easing in raises the progress t to the power of the rate, easing out to 1/rate: 0.5 cubed is
    // 0.125, and the cube root of 0.125 is 0.5. Rate 1 changes nothing, and both ends stay fixed
    // at 0 and 1.
    const Case cases[] = {
        {"in 2 at 0.5", true, 2, 0.5f, 0.25f},       {"in 3 at 0.5", true, 3, 0.5f, 0.125f},
        {"in 0.5 at 0.25", true, 0.5f, 0.25f, 0.5f}, {"in 2 at the end", true, 2, 1, 1},
        {"out 2 at 0.25", false, 2, 0.25f, 0.5f},    {"out 3 at 0.125", false, 3, 0.125f, 0.5f},
        {"out 1 is linear", false, 1, 0.3f, 0.3f},   {"out 2 at the start", false, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        ve::ActionInterval* move = ve::MoveTo::create(2, Vec2(100, 0));
        ve::ActionInterval* eased = c.in ? static_cast<ve::ActionInterval*>(ve::EaseIn::create(move, c.rate))
                                         : ve::EaseOut::create(move, c.rate);
        // The ease takes its length from the action it wraps.
        EXPECT_FLOAT_EQ(eased->getDuration(), 2);
        run(eased, n);
        // The move lasts 2 s, so progress t is reached after 2 * t seconds. As the move itself is
        // linear over 100 units, x shows the eased progress directly: 0.25 eased out at rate 2
        // puts the node at 50.
        frame(2 * c.t);
        EXPECT_NEAR(n->getPosition().x, 100 * c.want, 1e-3);
    }
}
