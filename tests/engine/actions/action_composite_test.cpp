/*
 * Checks how sequences, spawns and endless repeats share out time among their members, by running
 * them on nodes and reading back a log, probe counters or node properties. The fixture's marks
 * append their names to one log, which shows both order and repetition, while probes count starts,
 * stops and updates. Most actions go through the action manager, which starts them at once and
 * steps them by the time given to each frame. Progress adds up within a test, so an expected value
 * depends on the sum of the frames before it.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/action_ease.h"
#include "tests/engine/actions/action_test_support.h"

using namespace actions_test;
using ve::FiniteTimeAction;
using ve::Node;
using ve::Vec2;
using Log = std::vector<std::string>;

class Composites : public ActionTest {
protected:
    // Marks hold a raw pointer to this log, so it must outlive them; the base TearDown destroys
    // the director and drains the pool while this member still exists.
    Log log;
    Mark* mark(const char* name) { return Mark::create(&log, name); }
};

TEST_F(Composites, InstantMembersRunOnceAtTheirBoundary) {
    struct Case {
        const char* name;
        std::vector<float> frames;  // dt of each frame
        Log wantAfterEachFrame;     // the log joined after each frame
    };
    // (a, wait 0.5, b, wait 0.5, c): a at 0, b at 0.5, c at 1.
    const Case cases[] = {
        {"quarter frames", {0.25f, 0.25f, 0.25f, 0.25f}, {"a", "ab", "ab", "abc"}},
        {"a zero first frame", {0, 0.5f, 0.5f}, {"a", "ab", "abc"}},
        {"one frame jumping over everything", {5}, {"abc"}},
        {"a frame jumping over the middle", {0.4f, 0.7f}, {"a", "abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* n = Node::create();
        // Nothing is logged by adding the sequence; the marks wait for the first frame. In the
        // last case 0.4 s passes only a, then 0.4 + 0.7 = 1.1 s passes both 0.5 and 1, so b and c
        // follow in a single frame.
        run(ve::Sequence::create(
                {mark("a"), ve::DelayTime::create(0.5f), mark("b"), ve::DelayTime::create(0.5f), mark("c")}),
            n);
        ASSERT_EQ(c.frames.size(), c.wantAfterEachFrame.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            frame(c.frames[i]);
            std::string joined;
            for (auto& s : log) joined += s;
            EXPECT_EQ(joined, c.wantAfterEachFrame[i]) << "after frame " << i;
        }
        // The frames of each case add up to at least the full 1 s, so the manager must have
        // dropped the sequence by now.
        EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 0u);
    }
}

TEST_F(Composites, HideBeforeAndShowAfterAMove) {
    Node* n = Node::create();
    run(ve::Sequence::create({ve::Hide::create(), ve::MoveTo::create(1, Vec2(100, 0)), ve::Show::create()}), n);
    frame(0);
    EXPECT_FALSE(n->isVisible()) << "the leading hide runs on the very first step";
    EXPECT_FLOAT_EQ(n->getPosition().x, 0);
    frame(0.99f);
    EXPECT_FALSE(n->isVisible()) << "the trailing show waits for the end";
    frame(0.01f);
    EXPECT_TRUE(n->isVisible());
    EXPECT_FLOAT_EQ(n->getPosition().x, 100);
}

TEST_F(Composites, ZeroDurationSequenceRunsAllMembersInOneStep) {
    Node* n = Node::create();
    auto* seq = run(ve::Sequence::create({mark("a"), ve::Hide::create(), mark("b"), ve::Show::create(), mark("c")}), n);
    EXPECT_FLOAT_EQ(seq->getDuration(), 0);
    // Hidden beforehand, because a new node is visible and would pass the last check even if
    // neither hide nor show had run.
    n->setVisible(false);
    frame(0);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_TRUE(n->isVisible()) << "show came last";
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 0u);
}

TEST_F(Composites, MembersStartWhenReachedAndStopOnce) {
    Node* n = Node::create();
    Probe* first = Probe::create(1);
    Probe* second = Probe::create(1);
    run(ve::Sequence::create(first, second), n);
    // The sequence lasts 2 s. This frame ends at 0.5, inside the first member; the next ends at
    // 1.25, which is 0.25 into the second; the last passes the end at 2.25.
    frame(0.5f);
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(second->starts, 0);
    frame(0.75f);  // into the second member
    EXPECT_EQ(first->stops, 1);
    EXPECT_FLOAT_EQ(first->lastT, 1) << "the first member finished before the second began";
    EXPECT_EQ(second->starts, 1);
    EXPECT_FLOAT_EQ(second->lastT, 0.25f);
    frame(1);
    EXPECT_EQ(second->stops, 1);
    // Still one: the end of the whole sequence must not stop a member that was already stopped
    // when the second began.
    EXPECT_EQ(first->stops, 1);
}

TEST_F(Composites, RestartWithoutStopLetsTheRunningMemberTidyUp) {
    // Effects restart their sequences in place for every loop.
    Node* n = Node::create();
    Probe* first = Probe::create(1);
    auto* seq = ve::Sequence::create(first, ve::DelayTime::create(1));
    // Started and stepped by hand, since the manager would not restart an action that is already
    // running.
    seq->startWithTarget(n);
    seq->step(0.5f);
    seq->startWithTarget(n);
    EXPECT_EQ(first->stops, 1);
    seq->step(0.25f);
    EXPECT_EQ(first->starts, 2);
    // The restart also sets the time back: 0.25 s into a 1 s member gives 0.25, where a clock that
    // ran on would give 0.75.
    EXPECT_FLOAT_EQ(first->lastT, 0.25f);
}

TEST_F(Composites, NestedSequencesAndSpawnsKeepTheirTimes) {
    // Spawn( move x to 100 over 1 s, (wait 0.5, scale to 2 over 0.5) ), then move y to 100 over 1 s.
    Node* n = Node::create();
    auto* inner = ve::Spawn::create(ve::MoveTo::create(1, Vec2(100, 0)),
                                    ve::Sequence::create(ve::DelayTime::create(0.5f), ve::ScaleTo::create(0.5f, 2)));
    auto* seq = run(ve::Sequence::create(inner, ve::MoveTo::create(1, Vec2(100, 100))), n);
    EXPECT_FLOAT_EQ(seq->getDuration(), 2);
    struct Check {
        float until;
        float x, y, scale;
    };
    // At 0.75 s the scaling is 0.25 s into its 0.5 s, so the scale is 1 + 0.5 = 1.5. At 1.5 s the
    // second move is half done: y is 50, and x stays at 100 because that move starts and ends
    // there.
    const Check checks[] = {{0.25f, 25, 0, 1}, {0.75f, 75, 0, 1.5f}, {1.5f, 100, 50, 2}, {2, 100, 100, 2}};
    float now = 0;
    for (const auto& c : checks) {
        SCOPED_TRACE(c.until);
        // The small margin keeps float rounding in now from adding one more tiny frame.
        while (now < c.until - 1e-6f) {
            // The last frame is cut short so that the time lands on the checkpoint.
            float dt = std::min(1 / 60.0f, c.until - now);
            frame(dt);
            now += dt;
        }
        EXPECT_NEAR(n->getPosition().x, c.x, 1e-3);
        EXPECT_NEAR(n->getPosition().y, c.y, 1e-3);
        EXPECT_NEAR(n->getScaleX(), c.scale, 1e-4);
    }
}

TEST_F(Composites, SpawnPadsTheShorterMember) {
    struct Case {
        const char* name;
        float d1, d2;
        bool firstPadded, secondPadded;
    };
    const Case cases[] = {{"second shorter", 1, 0.5f, false, true},
                          {"first shorter", 0.25f, 1, true, false},
                          {"equal", 0.5f, 0.5f, false, false},
                          {"instant and timed", 0, 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* a = Probe::create(c.d1);
        Probe* b = Probe::create(c.d2);
        auto* spawn = ve::Spawn::create(a, b);
        EXPECT_FLOAT_EQ(spawn->getDuration(), std::max(c.d1, c.d2));
        // Padding wraps the shorter member together with a wait, so the spawn then holds another
        // object than the one passed in. Equal lengths need no wrapper and keep both pointers.
        EXPECT_EQ(spawn->getFirst() != a, c.firstPadded);
        EXPECT_EQ(spawn->getSecond() != b, c.secondPadded);
        EXPECT_FLOAT_EQ(spawn->getFirst()->getDuration(), spawn->getSecond()->getDuration());
    }

    Node* n = Node::create();
    run(ve::Spawn::create(ve::MoveTo::create(1, Vec2(100, 0)), ve::ScaleTo::create(0.5f, 3)), n);
    frame(0.25f);
    EXPECT_FLOAT_EQ(n->getScaleX(), 2);
    // Now at 0.75 s, past the 0.5 s of the scaling but inside the 1 s of the move.
    frame(0.5f);
    EXPECT_FLOAT_EQ(n->getScaleX(), 3) << "the short member holds its end";
    EXPECT_FLOAT_EQ(n->getPosition().x, 75);
}

TEST_F(Composites, SpawnOfAListNestsFromTheLeft) {
    Node* n = Node::create();
    auto* spawn = run(ve::Spawn::create({ve::DelayTime::create(1), ve::SkewTo::create(1, 10, 0),
                                         ve::RotateTo::create(1, 90), ve::MoveTo::create(1, Vec2(0, 40))}),
                      n);
    // A list of four becomes pairs: ((wait, skew), rotate), move. The last member is therefore the
    // outermost second one, and the one before it is the second of the inner pair. All last 1 s,
    // so no padding hides their types.
    EXPECT_NE(dynamic_cast<ve::MoveTo*>(spawn->getSecond()), nullptr);
    auto* firstPair = dynamic_cast<ve::Spawn*>(spawn->getFirst());
    ASSERT_NE(firstPair, nullptr);
    EXPECT_NE(dynamic_cast<ve::RotateTo*>(firstPair->getSecond()), nullptr);
    frame(0.5f);
    EXPECT_FLOAT_EQ(n->getSkewX(), 5);
    EXPECT_FLOAT_EQ(n->getRotation(), 45);
    EXPECT_FLOAT_EQ(n->getPosition().y, 20);
}

TEST_F(Composites, SequenceFactoriesRefuseMissingMembers) {
    EXPECT_EQ(ve::Sequence::create(nullptr, ve::DelayTime::create(1)), nullptr);
    EXPECT_EQ(ve::Sequence::create(std::vector<FiniteTimeAction*>{}), nullptr);
    // A null in the middle refuses the whole list; it does not end the list early. The fixture's
    // leak check also covers what was made for these refused calls.
    EXPECT_EQ(ve::Sequence::create({ve::DelayTime::create(1), nullptr, ve::DelayTime::create(1)}), nullptr);
    EXPECT_EQ(ve::Spawn::create(ve::DelayTime::create(1), nullptr), nullptr);
    EXPECT_EQ(ve::RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(ve::EaseIn::create(nullptr, 2), nullptr);
    // One member is enough for a list, and the result lasts as long as that member.
    auto* single = ve::Sequence::create({ve::MoveTo::create(0.5f, Vec2(1, 1))});
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 0.5f);
}

TEST_F(Composites, ChangedSequenceDurationScalesBothMembers) {
    Node* n = Node::create();
    auto* seq = ve::Sequence::create(ve::MoveTo::create(1, Vec2(100, 0)), ve::MoveTo::create(3, Vec2(100, 100)));
    // The members were 1 s and 3 s of 4 s, so they now take 0.5 s and 1.5 s. At 0.25 s the first
    // is half done; at 1.25 s the second is 0.75 s in, half done as well.
    seq->setDuration(2);  // a quarter and three quarters of 2 s
    run(seq, n);
    frame(0.25f);
    EXPECT_FLOAT_EQ(n->getPosition().x, 50);
    frame(1);
    EXPECT_NEAR(n->getPosition().y, 50, 1e-3);
}

TEST_F(Composites, DisabledShowLeavesTheNodeHidden) {
    Node* n = Node::create();
    auto* show = ve::Show::create();
    show->setDisabled(true);
    EXPECT_TRUE(show->isDisabled());
    // The zero wait keeps the spawn instant, so hide and the disabled show are both reached in the
    // one frame.
    run(ve::Sequence::create({ve::Hide::create(), ve::Spawn::create(show, ve::DelayTime::create(0))}), n);
    frame(0);
    EXPECT_FALSE(n->isVisible());
}

TEST_F(Composites, RepeatForeverStaysInPhaseOverManyFrames) {
    // 100 000 frames of a float 1/60 s against a 0.7 s run: the run count and the progress
    // within the run must follow the total time stepped.
    Node* n = Node::create();
    Probe* inner = Probe::create(0.7f);
    run(ve::RepeatForever::create(inner), n);
    const float dt = 1 / 60.0f;
    const int count = 100000;
    frames(count, dt);
    // Worked out in double from the same float dt, so the rounding of 1/60 is part of the
    // expectation. It comes to about 1666.67 s, or 2380.95 runs: 2380 stops, 2381 starts and a
    // progress near 0.95.
    const double total = static_cast<double>(dt) * count;
    const double runLength = static_cast<double>(inner->getDuration());
    const double runs = std::floor(total / runLength);
    EXPECT_EQ(inner->starts, static_cast<int>(runs) + 1);
    EXPECT_EQ(inner->stops, static_cast<int>(runs));
    EXPECT_NEAR(inner->lastT, (total - runs * runLength) / runLength, 1e-4);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 1u);
}

TEST_F(Composites, RepeatForeverRunsEveryLoopOfALongStep) {
    Node* n = Node::create();
    run(ve::RepeatForever::create(ve::Sequence::create(mark("loop"), ve::DelayTime::create(0.5f))), n);
    frame(0.1f);
    // The time is now 1.3 s. The leftover of each finished loop must carry into the next;
    // restarting once per frame would log only two marks.
    frame(1.2f);  // crosses two ends: loops at 0.5 and 1.0
    EXPECT_EQ(log, (Log{"loop", "loop", "loop"}));
}

TEST_F(Composites, RepeatForeverOfAMoveFollowsTheTriangle) {
    Node* n = Node::create();
    run(ve::RepeatForever::create(
            ve::Sequence::create(ve::MoveTo::create(0.5f, Vec2(100, 0)), ve::MoveTo::create(0.5f, Vec2(0, 0)))),
        n);
    // One round trip takes 1 s, so 10.25 s is a quarter into the eleventh: halfway through the
    // outward move, at x = 50.
    frames(615, 1 / 60.0f);  // 10.25 s
    EXPECT_NEAR(n->getPosition().x, 50, 0.05);
}
