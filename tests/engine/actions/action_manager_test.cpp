/*
 * Checks the action manager's bookkeeping: which actions are stepped in a frame, in what order,
 * and who holds references to targets and actions. Probes with hooks change the manager from
 * inside its own step, which is where adding and removing is hardest to get right. Tests of
 * lifetimes compare the count of live objects with a baseline taken once the director exists, and
 * drain the autorelease pool so that it no longer keeps finished objects alive.
 */
#include <string>
#include <vector>

#include "engine/actions/action_ease.h"
#include "tests/engine/actions/action_test_support.h"

using namespace actions_test;
using ve::Node;
using ve::Vec2;

class Manager : public ActionTest {
protected:
    // A node whose only reference is the caller's.
    static Node* ownedNode() {
        // The retain must come before the drain, which would otherwise free the new node. The
        // drain empties the whole pool, so call this before making other pooled objects that
        // nobody has retained. The caller owes one release().
        Node* n = Node::create();
        n->retain();
        ve::AutoreleasePool::current().drain();
        return n;
    }
};

TEST_F(Manager, ActionsAddedDuringAStepWaitForTheNextFrame) {
    struct Case {
        const char* name;
        bool sameTarget;
    };
    for (const Case& c : {Case{"same target", true}, Case{"other target", false}}) {
        SCOPED_TRACE(c.name);
        Node* a = Node::create();
        Node* b = Node::create();
        Probe* late = Probe::create(1);
        Node* lateTarget = c.sameTarget ? a : b;
        bool added = false;
        // b already has an action, so it is stepped after a in this frame too.
        run(Probe::create(5), b);
        run(Probe::create(5,
                          [&](Probe*, float) {
                              // The hook runs in each frame, but the action is to be added just
                              // once.
                              if (added) return;
                              added = true;
                              manager()->addAction(late, lateTarget, false);
                          }),
            a);
        frame(0.1f);
        EXPECT_EQ(late->starts, 1);
        EXPECT_EQ(late->updates, 0) << "not stepped with a frame that began before it existed";
        frame(0.25f);
        EXPECT_EQ(late->updates, 1);
        // Progress counts from the second frame alone; with the 0.1 s of the first it would be
        // 0.35.
        EXPECT_FLOAT_EQ(late->lastT, 0.25f);
        // The hook refers to variables of this round, so its action has to be gone before the
        // round ends.
        manager()->removeAllActions();
    }
}

TEST_F(Manager, ActionsRemovedDuringAStep) {
    enum What { kOther, kSelf, kAllOfTarget, kEverything };
    struct Case {
        const char* name;
        What what;
        int victimUpdates, victimStops;    // after the first frame
        int removerStops, removerUpdates;  // after two frames
    };
    // A removed action is stopped at once, and a victim removed before its turn gets no update.
    // Removing itself leaves the remover at one update and the victim running; removing just the
    // victim lets the remover go on to its second update.
    const Case cases[] = {
        {"a later action of the same target", kOther, 0, 1, 0, 2},
        {"itself", kSelf, 1, 0, 1, 1},
        {"all of its target's actions", kAllOfTarget, 0, 1, 1, 1},
        {"all actions", kEverything, 0, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        // Captured by reference and filled in after the remover has been added, because the
        // remover must come first in the target's list to act before the victim's turn.
        Probe* victim = nullptr;
        bool once = false;
        Probe* remover = Probe::create(5, [&](Probe* self, float) {
            if (once) return;
            once = true;
            switch (c.what) {
                case kOther: manager()->removeAction(victim); break;
                case kSelf: manager()->removeAction(self); break;
                case kAllOfTarget: manager()->removeAllActionsFromTarget(self->getTarget()); break;
                case kEverything: manager()->removeAllActions(); break;
            }
        });
        run(remover, n);
        victim = run(Probe::create(5), n);
        frame(0.1f);
        EXPECT_EQ(victim->updates, c.victimUpdates);
        EXPECT_EQ(victim->stops, c.victimStops);
        frame(0.1f);
        EXPECT_EQ(remover->stops, c.removerStops) << "stopped once, not again by the frame's own end check";
        EXPECT_EQ(remover->updates, c.removerUpdates);
        manager()->removeAllActions();
    }
}

TEST_F(Manager, ATargetHeldOnlyByItsActionsSurvivesTheirRemovalMidStep) {
    manager();  // the director exists before the baseline is taken
    const int64_t before = ve::Ref::liveObjects();
    {
        Node* n = ownedNode();  // handed to the manager below
        run(Probe::create(1, [](Probe* self, float) { manager()->removeAllActionsFromTarget(self->getTarget()); }), n);
        run(ve::MoveTo::create(1, Vec2(5, 5)), n);
        // From here on the manager alone keeps the node alive, so removing its actions gives up
        // the last lasting hold on it in the middle of the step.
        n->release();
    }
    frame(0.5f);  // the first action removes both while the second is still to come
    // The pool still holds the actions made above, so the counts can be compared only after this.
    ve::AutoreleasePool::current().drain();
    EXPECT_EQ(ve::Ref::liveObjects(), before);
}

TEST_F(Manager, TargetsRunInTheOrderTheyGotTheirFirstAction) {
    std::vector<int> order;
    std::vector<Node*> nodes;
    for (int i = 0; i < 6; ++i) nodes.push_back(Node::create());
    // Differs from the order in which the nodes were made, so a manager that went by creation
    // would log 0 to 5 and fail.
    const int starts[] = {3, 0, 5, 1, 4, 2};
    for (int i : starts) run(Probe::create(1, [&order, i](Probe*, float) { order.push_back(i); }), nodes[i]);
    frame(0.1f);
    EXPECT_EQ(order, std::vector<int>(std::begin(starts), std::end(starts)));
}

TEST_F(Manager, PausedTargetsWait) {
    Node* n = Node::create();
    run(ve::MoveTo::create(1, Vec2(100, 0)), n);
    manager()->pauseTarget(n);
    frame(0.5f);
    EXPECT_FLOAT_EQ(n->getPosition().x, 0);
    manager()->resumeTarget(n);
    // Time spent paused is not made up: the move is at 50 after this frame, not at 100.
    frame(0.5f);
    EXPECT_FLOAT_EQ(n->getPosition().x, 50);
}

TEST_F(Manager, NodeActionsFollowTheStage) {
    // A node off the stage starts its actions paused; entering resumes them; cleanup stops them.
    Node* n = Node::create();
    auto* blink = ve::Blink::create(1, 2);
    n->runAction(blink);
    frame(0.1f);
    EXPECT_TRUE(n->isVisible());
    n->onEnter();
    // Two blinks in 1 s hide the node for the first 0.25 s, so a blink that now runs has hidden
    // it.
    frame(0.1f);
    EXPECT_FALSE(n->isVisible());
    // An action that was given no tag is found under -1.
    EXPECT_EQ(n->getActionByTag(-1), blink);
    n->cleanup();
    EXPECT_TRUE(n->isVisible()) << "the blink was stopped, not just dropped";
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    n->onExit();
}

TEST_F(Manager, AnActionRunsOnOneTargetAtATime) {
    Node* a = Node::create();
    Node* b = Node::create();
    Probe* p = Probe::create(1);
    run(p, a);
    // Adding it again to its own target or to another one is ignored while it runs: no second
    // start, and one update per frame.
    run(p, a);
    run(p, b);
    EXPECT_EQ(p->starts, 1);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(a), 1u);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(b), 0u);
    frame(0.5f);
    EXPECT_EQ(p->updates, 1);
}

TEST_F(Manager, TagsFindAndRemove) {
    Node* n = Node::create();
    auto* move = ve::MoveTo::create(1, Vec2(100, 0));
    move->setTag(7);
    run(move, n);
    run(ve::DelayTime::create(1), n);
    EXPECT_EQ(manager()->getActionByTag(7, n), move);
    manager()->removeActionByTag(7, n);
    EXPECT_EQ(manager()->getActionByTag(7, n), nullptr);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 1u);
}

TEST_F(Manager, ReferencesReturnToTheBaselineWhenActionsEnd) {
    manager();
    const int64_t before = ve::Ref::liveObjects();
    Node* n = ownedNode();
    run(ve::Sequence::create({ve::Hide::create(),
                              ve::Spawn::create(ve::MoveTo::create(0.5f, Vec2(1, 1)), ve::FadeTo::create(1, 0)),
                              ve::Show::create()}),
        n);
    run(ve::EaseIn::create(ve::ScaleTo::create(0.25f, 2), 2), n);
    auto* forever = run(ve::RepeatForever::create(ve::Blink::create(0.1f, 1)), n);
    // Three actions run on the node, yet its count rises by one: the caller's reference and the
    // manager's make two.
    EXPECT_EQ(n->referenceCount(), 2u) << "the manager holds the target once";
    // 40 frames are about 1.33 s, past the 1 s sequence and the 0.25 s ease, so the endless blink
    // is all that is left.
    frames(40, 1 / 30.0f);
    EXPECT_EQ(manager()->numberOfRunningActionsInTarget(n), 1u);
    manager()->removeAction(forever);
    // With its last action gone, the manager lets go of the target.
    EXPECT_EQ(n->referenceCount(), 1u);
    n->release();
    ve::AutoreleasePool::current().drain();
    EXPECT_EQ(ve::Ref::liveObjects(), before);
}

TEST_F(Manager, DirectorTeardownReleasesRunningActions) {
    manager();
    const int64_t before = ve::Ref::liveObjects();
    Node* n = ownedNode();
    run(ve::RepeatForever::create(ve::MoveBy::create(1, Vec2(1, 0))), n);
    n->release();
    ve::AutoreleasePool::current().drain();
    // The pool is empty now, so the extra live objects are the node and its loop, held through the
    // manager.
    EXPECT_GT(ve::Ref::liveObjects(), before);
    ve::Director::destroyInstance();
    // Compared without another drain: destroying the director must itself free what was running.
    EXPECT_EQ(ve::Ref::liveObjects(), before);
}
