/*
 * Runs small node trees through the director and the scheduler and checks child order, enter and
 * exit calls, updates and reference counts. Probe nodes append a line to the shared g_events from
 * their callbacks, so a test can compare the order of calls; it clears the list between phases. A
 * scene handed to the director is entered during mainLoop, so the tests step one frame before they
 * look. The fixture compares the live-object count from before and after the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/node.h"
#include "engine/nodes/scene.h"

using ve::Node;

namespace {

std::vector<std::string> g_events;

struct Probe : Node {
    std::string name;
    explicit Probe(std::string n) : name(std::move(n)) {}
    static Probe* make(const std::string& n) {
        auto* p = new Probe(n);
        // The pool takes over the creating reference: to outlive the next drain a probe needs a
        // parent or a retain.
        p->autorelease();
        return p;
    }
    void onEnter() override {
        // Logged before the base call, which passes the event on to the children, so a parent's
        // line comes before theirs.
        g_events.push_back("enter " + name);
        Node::onEnter();
    }
    void onExit() override {
        g_events.push_back("exit " + name);
        Node::onExit();
    }
    void update(float) override { g_events.push_back("update " + name); }
};

class NodeTree : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        m_live = ve::Ref::liveObjects();
    }
    void TearDown() override {
        // The director still holds the running scene and the pool may hold new objects; both must
        // let go before the counts are compared.
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
        EXPECT_EQ(ve::Ref::liveObjects(), m_live) << "objects leaked";
    }
    int64_t m_live = 0;
};

TEST_F(NodeTree, ZOrderIsStableForEqualValues) {
    Node* parent = Node::create();
    const int zs[] = {0, -1, 2, 0, -1, 2, 0};
    std::vector<Node*> added;
    for (int i = 0; i < 7; ++i) {
        Node* c = Node::create();
        c->setTag(i);
        parent->addChild(c, zs[i]);
    }
    // Children 1 and 4 have z -1, 0, 3 and 6 have z 0, 2 and 5 have z 2; inside a group the order
    // of adding stays.
    std::vector<int> tags;
    for (Node* c : parent->getChildren()) tags.push_back(c->getTag());
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 0, 3, 6, 2, 5}));
    // Reordering moves a child behind the others of its new z.
    parent->reorderChild(parent->getChildByTag(0), -1);
    // Child 0 now has z -1 and goes behind 1 and 4, which is where it already stood.
    tags.clear();
    for (Node* c : parent->getChildren()) tags.push_back(c->getTag());
    EXPECT_EQ(tags, (std::vector<int>{1, 4, 0, 3, 6, 2, 5}));
    parent->reorderChild(parent->getChildByTag(1), 0);
    tags.clear();
    for (Node* c : parent->getChildren()) tags.push_back(c->getTag());
    EXPECT_EQ(tags, (std::vector<int>{4, 0, 3, 6, 1, 2, 5}));
}

TEST_F(NodeTree, EnterAndExitRunParentFirstOnEnterAndOnExit) {
    ve::Scene* scene = ve::Scene::create();
    Probe* a = Probe::make("a");
    Probe* b = Probe::make("b");
    Probe* c = Probe::make("c");
    a->addChild(b);
    a->addChild(c);
    scene->addChild(a);
    ve::Director* d = ve::Director::getInstance();
    d->runWithScene(scene);
    d->mainLoop(0.1f);  // no GL view: the frame runs the scene switch and scheduler only
    EXPECT_EQ(g_events, (std::vector<std::string>{"enter a", "enter b", "enter c"}));
    g_events.clear();
    a->removeChild(b);
    EXPECT_EQ(g_events, (std::vector<std::string>{"exit b"}));
    g_events.clear();
    Probe* late = Probe::make("late");
    c->addChild(late);  // added to a running node: enters at once
    EXPECT_EQ(g_events, (std::vector<std::string>{"enter late"}));
}

TEST_F(NodeTree, UpdatesRunOnlyWhileOnStage) {
    ve::Scene* scene = ve::Scene::create();
    Probe* p = Probe::make("p");
    p->scheduleUpdate();
    ve::Director* d = ve::Director::getInstance();
    d->getScheduler()->update(0.1f);
    EXPECT_TRUE(g_events.empty()) << "a node off the stage is paused";
    scene->addChild(p);
    d->runWithScene(scene);
    d->mainLoop(0.1f);
    EXPECT_EQ(g_events.back(), "update p");
    g_events.clear();
    // Keeps p alive after the removal, so silence later shows that it was unscheduled and not
    // merely destroyed.
    p->retain();
    p->removeFromParent();  // cleanup unschedules
    g_events.clear();
    d->getScheduler()->update(0.1f);
    p->release();
    EXPECT_TRUE(g_events.empty());
}

TEST_F(NodeTree, ReferenceCountsReturnToZeroAfterAFrame) {
    ve::Director* d = ve::Director::getInstance();
    {
        ve::Scene* scene = ve::Scene::create();
        Node* holder = Node::create();
        scene->addChild(holder);
        for (int i = 0; i < 50; ++i) holder->addChild(Node::create(), i % 3);
        d->runWithScene(scene);
        d->mainLoop(0.1f);
        EXPECT_EQ(holder->referenceCount(), 1u);  // only its parent holds it after the drain
        ve::Scene* next = ve::Scene::create();
        d->replaceScene(next);
        d->mainLoop(0.1f);  // the old scene and its whole tree go
    }
    // TearDown checks the live-object count.
}

TEST_F(NodeTree, ScheduledCallbacksMayRemoveThemselves) {
    ve::Scheduler s;
    int a = 0, b = 0;
    int owner = 0;
    // The callback reads its captures after unscheduling itself, so the scheduler must keep the
    // callable alive until it returns.
    s.schedule(
        &owner, "a",
        [&](float) {
            ++a;
            s.unschedule(&owner, "a");
            s.schedule(
                &owner, "b", [&](float) { ++b; }, 0, false);
        },
        0, false);
    s.update(0.1f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "a timer added during a tick waits for the next";
    s.update(0.1f);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

}  // namespace
