/*
 * Feeds touch sequences to the shared dispatcher and compares the resulting log, then checks which
 * points count as inside a touch node. Each dispatch row holds a name, a function that sets up
 * probes and sends touches, and the log it must leave; the fixture passes itself to that function
 * and compares afterwards. Touches that no handler takes go on to the application, whose entries
 * start with "app". The hit test rows place one node under a scaled parent and ask about a single
 * point each.
 */
#include <gtest/gtest.h>

#include "tests/touch/touch_world.h"

namespace {

using vorn::test::Log;
using vorn::test::Probe;
using Claim = vorn::test::Probe::Claim;

using World = vorn::test::TouchLayerTest;
using DispatchScenario = vorn::test::Scenario<World>;

// An entry reads as probe, event and touch id. "(null)" marks a call without an engine event, as
// with the cancels that the touch layer issues by itself.
const DispatchScenario kDispatchScenarios[] = {
    {"NewestHandlerClaimsFirst",
     [](World& w) {
         w.dispatcher()->addHandler(w.probe("a"));
         w.dispatcher()->addHandler(w.probe("b"));
         w.begin(1);
         w.move(1);
         w.end(1);
     },
     {"b.began#1", "b.moved#1", "b.ended#1"}},
    {"AddedDuringBeganIsOfferedOnlyTheNextTouch",
     [](World& w) {
         // The addition takes effect after the step, so touch 1, refused by a, goes to the
         // application. Touch 2 is offered to b first, being the newer handler, and its claim
         // keeps a from being asked.
         Probe* b = w.probe("b");
         Probe* a = w.probe("a", Claim::Never);
         a->onBegan = [&w, b](Probe* self, ve::Touch*) {
             w.dispatcher()->addHandler(b);
             self->onBegan = nullptr;
         };
         w.dispatcher()->addHandler(a);
         w.begin(1);
         w.begin(2);
     },
     {"a.began#1", "app.began#1", "b.began#2"}},
    {"RemovedInsideOwnCallbackIsCancelledAfterTheStep",
     [](World& w) {
         Probe* a = w.probe("a");
         // The removal is deferred, so the claim still stands inside the callback. It is cancelled
         // once the step is over, and the later end(1) reaches neither a nor the application.
         a->onMoved = [&w](Probe* self, ve::Touch* t) {
             w.dispatcher()->removeHandler(self);
             w.note(w.dispatcher()->getImpl()->getClaimant(t) == self ? "claim kept" : "claim lost");
         };
         w.dispatcher()->addHandler(a);
         w.begin(1);
         w.move(1);
         EXPECT_FALSE(w.dispatcher()->getImpl()->isHandlerAdded(a));
         w.end(1);
     },
     {"a.began#1", "a.moved#1", "claim kept", "a.cancelled#1(null)"}},
    {"AddAndRemoveInOneStepLeaveNoTrace",
     [](World& w) {
         // The two pending changes cancel out: ghost is not offered touch 2, and the reference
         // taken for the addition, if one was, is gone again.
         Probe* ghost = w.probe("ghost");
         Probe* a = w.probe("a", Claim::Never);
         a->onBegan = [&w, ghost](Probe*, ve::Touch*) {
             w.dispatcher()->addHandler(ghost);
             w.dispatcher()->removeHandler(ghost);
         };
         w.dispatcher()->addHandler(a);
         w.begin(1);
         EXPECT_EQ(ghost->referenceCount(), 1u) << "only the autorelease pool's";
         EXPECT_EQ(w.dispatcher()->getImpl()->getHandlers().size(), 1u);
         w.begin(2);
     },
     {"a.began#1", "app.began#1", "a.began#2", "app.began#2"}},
    {"ReusedTouchObjectCancelsTheEarlierClaim",
     [](World& w) {
         w.dispatcher()->addHandler(w.probe("a"));
         ve::Touch* t = ve::Touch::create(5, 10, 10);
         ve::Event event;
         ve::TouchDispatcher::getInstance()->touchesBegan({t}, &event);
         // The object begins a second time without having ended, so the old claim is cancelled
         // before the touch is offered anew; otherwise one touch would have two claims.
         ve::TouchDispatcher::getInstance()->touchesBegan({t}, &event);
         ve::TouchDispatcher::getInstance()->touchesEnded({t}, &event);
         EXPECT_EQ(t->referenceCount(), 1u) << "the claim table keeps no reference";
     },
     {"a.began#5", "a.cancelled#5(null)", "a.began#5", "a.ended#5"}},
    {"ExclusiveSwallowsUnclaimedTouches",
     [](World& w) {
         w.dispatcher()->addHandler(w.probe("a", Claim::Never));
         // Exclusive mode keeps unclaimed touch 1 from the application, along with its move and
         // end. With the mode off again, touch 2 gets through.
         w.dispatcher()->setExclusive(true);
         w.begin(1);
         w.move(1);
         w.end(1);
         w.dispatcher()->setExclusive(false);
         w.begin(2);
     },
     {"a.began#1", "a.began#2", "app.began#2"}},
    {"EmptyListUnregistersFromTheEngine",
     [](World& w) {
         Probe* a = w.probe("a");
         w.dispatcher()->addHandler(a);
         EXPECT_TRUE(w.dispatcher()->isRegistered());
         w.begin(1);
         w.end(1);
         w.dispatcher()->removeHandler(a);
         EXPECT_FALSE(w.dispatcher()->isRegistered());
         w.begin(2);
     },
     {"a.began#1", "a.ended#1", "app.began#2"}},
    {"DeferredRemovalKeepsTheRegistration",
     [](World& w) {
         // Removal inside a callback empties the list after the step but leaves the engine
         // registration alone. A removeHandler call outside a callback is what notices the empty
         // list and unregisters, even when the handler is no longer in it.
         Probe* a = w.probe("a", Claim::Never);
         a->onBegan = [&w](Probe* self, ve::Touch*) { w.dispatcher()->removeHandler(self); };
         w.dispatcher()->addHandler(a);
         w.begin(1);
         EXPECT_TRUE(w.dispatcher()->getImpl()->getHandlers().empty());
         EXPECT_TRUE(w.dispatcher()->isRegistered()) << "the removal was only deferred";
         w.dispatcher()->removeHandler(a);  // not added: changes nothing, finds the list empty
         EXPECT_FALSE(w.dispatcher()->isRegistered());
     },
     {"a.began#1", "app.began#1"}},
    {"ForwardingSkipsAnInvisibleChild",
     [](World& w) {
         // A probe with Claim::Children logs its own call and then forwards to its children, so
         // the parent's entry comes first. hi lies on top but is invisible, which leaves the touch
         // to lo.
         Probe* parent = w.probe("parent", Claim::Children);
         parent->addChild(w.probe("lo"));
         Probe* hi = w.probe("hi");
         hi->setVisible(false);
         parent->addChild(hi);
         w.dispatcher()->addHandler(parent);
         w.begin(1);
         w.end(1);
     },
     {"parent.began#1", "lo.began#1", "parent.ended#1", "lo.ended#1"}},
    {"TopmostChildInDrawingOrderWins",
     [](World& w) {
         Probe* parent = w.probe("parent", Claim::Children);
         // Added first but with the higher z order: drawing order decides, not the order of
         // adding.
         parent->addChild(w.probe("top"), 1);
         parent->addChild(w.probe("bottom"), 0);
         w.dispatcher()->addHandler(parent);
         w.begin(1);
     },
     {"parent.began#1", "top.began#1"}},
    {"NonHandlerChildrenAreSkipped",
     [](World& w) {
         Probe* parent = w.probe("parent", Claim::Children);
         parent->addChild(w.probe("under"));
         // The plain node is drawn above "under", yet it is no handler and does not block the
         // touch.
         parent->addChild(ve::Node::create());
         w.dispatcher()->addHandler(parent);
         w.begin(1);
     },
     {"parent.began#1", "under.began#1"}},
    {"ClaimIsGoneBeforeTheChildsTouchEnded",
     [](World& w) {
         Probe* parent = w.probe("parent", Claim::Children);
         Probe* child = w.probe("child");
         // The parent has dropped its claim before it forwards the end, so the nested call logs
         // the parent, finds no child and returns false. With the claim still there, the child
         // would be ended again and call back without end.
         child->onEnded = [&w, parent](Probe*, ve::Touch* t) {
             w.note(parent->touchEnded(t, nullptr) ? "reentered: claim" : "reentered: none");
         };
         parent->addChild(child);
         w.dispatcher()->addHandler(parent);
         w.begin(1);
         w.end(1);
     },
     {"parent.began#1", "child.began#1", "parent.ended#1", "child.ended#1", "parent.ended#1(null)", "reentered: none"}},
    {"DisabledTouchNodeHidesItsSubtree",
     [](World& w) {
         Probe* parent = w.probe("parent", Claim::Children);
         parent->addChild(w.probe("child"));
         // The dispatcher still offers the touch, hence the parent's entry, but the disabled node
         // does not pass it to its child and the touch goes on to the application.
         parent->setIsEnabled(false);
         w.dispatcher()->addHandler(parent);
         w.begin(1);
     },
     {"parent.began#1", "app.began#1"}},
    {"RemoveAllHandlersInsideACallbackStopsTheStep",
     [](World& w) {
         w.dispatcher()->addHandler(w.probe("a"));
         w.dispatcher()->addHandler(w.probe("b", Claim::Never));
         Probe* c = w.probe("c", Claim::Never);
         w.dispatcher()->addHandler(c);
         w.begin(1);
         // Set after touch 1, which a claimed once c and b had refused it. During touch 2 the call
         // cancels that claim at once and b is no longer asked. end(1) then reaches nobody, while
         // touch 2 belongs to the application.
         c->onBegan = [&w](Probe*, ve::Touch*) { w.dispatcher()->removeAllHandlers(); };
         w.begin(2);
         w.end(1);
         w.end(2);
         EXPECT_FALSE(w.dispatcher()->isRegistered());
     },
     {"c.began#1", "b.began#1", "a.began#1", "c.began#2", "a.cancelled#1(null)", "app.began#2", "app.ended#2"}},
    {"RemoveAllHandlersInsideAClaimingCallbackTakesTheTouchAndRecordsNoClaim",
     [](World& w) {
         Probe* below = w.probe("below");
         Probe* c = w.probe("c");
         // The claiming answer still counts, so neither below nor the application sees touch 1. No
         // claim is recorded either, which is why its move and end leave no entry and no cancel
         // follows.
         c->onBegan = [&w](Probe*, ve::Touch*) { w.dispatcher()->removeAllHandlers(); };
         w.dispatcher()->addHandler(below);
         w.dispatcher()->addHandler(c);
         w.begin(1);
         w.move(1);
         w.end(1);
         EXPECT_FALSE(w.dispatcher()->isRegistered());
         w.begin(2);
     },
     {"c.began#1", "app.began#2"}},
    {"PurgeCancelsEveryClaim",
     [](World& w) {
         w.dispatcher()->addHandler(w.probe("a"));
         w.begin(1);
         // The purge cancels the open claim, so the end that follows finds no claimant.
         VornTouchDispatcher::purgeSharedDispatcher();
         w.end(1);
     },
     {"a.began#1", "a.cancelled#1(null)"}},
};

class TouchDispatchTable : public vorn::test::TouchLayerTest, public ::testing::WithParamInterface<DispatchScenario> {};

TEST_P(TouchDispatchTable, Scenario) {
    GetParam().run(*this);
    EXPECT_EQ(m_log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TouchDispatchTable, ::testing::ValuesIn(kDispatchScenarios),
                         [](const ::testing::TestParamInfo<DispatchScenario>& info) {
                             // The row's name becomes part of the test's name, so it has to be
                             // unique in the table and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// --- hit test ---

struct HitCase {
    const char* name;
    ve::Size size;
    // Moves the node as well as scaling it: at scale 2 the node starts at (200, 100) and measures
    // 80 by 40, so (280, 140) is its top right corner and x = 280.5 is outside.
    float parentScale;
    ve::Vec2 world;
    bool inside;
    // Lets the test framework show a row by its name instead of dumping its bytes.
    friend void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }
};

// The node sits at (100, 50) in a parent at the origin; the parent's scale applies to both.
const HitCase kHitCases[] = {
    {"Inside", {40, 20}, 1, {120, 60}, true},
    {"BottomLeftCorner", {40, 20}, 1, {100, 50}, true},
    {"RightEdge", {40, 20}, 1, {140, 60}, true},
    {"TopEdge", {40, 20}, 1, {120, 70}, true},
    {"TopRightCorner", {40, 20}, 1, {140, 70}, true},
    {"JustRightOfTheRightEdge", {40, 20}, 1, {140.5f, 60}, false},
    {"JustAboveTheTopEdge", {40, 20}, 1, {120, 70.5f}, false},
    {"JustLeftOfTheLeftEdge", {40, 20}, 1, {99.5f, 60}, false},
    {"ZeroSizeAtItsOrigin", {0, 0}, 1, {100, 50}, true},
    {"ZeroSizeBesideItsOrigin", {0, 0}, 1, {100.5f, 50}, false},
    {"ScaledParentTopRightCorner", {40, 20}, 2, {280, 140}, true},
    {"ScaledParentOutside", {40, 20}, 2, {280.5f, 120}, false},
};

class HitTest : public vorn::test::TouchLayerTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTest, ContentRectangleWithEdgesInside) {
    const HitCase& c = GetParam();
    ve::Node* parent = ve::Node::create();
    parent->setScale(c.parentScale);
    TouchNode* node = TouchNode::touchNode();
    node->setPosition(100, 50);
    node->setContentSize(c.size);
    parent->addChild(node);
    // A touch carries view pixels, so the world point is converted first; isTouchInMyRect has to
    // undo that and the parent's scale.
    ve::Vec2 v = toView(c.world);
    EXPECT_EQ(node->isTouchInMyRect(ve::Touch::create(1, v.x, v.y)), c.inside);
}

INSTANTIATE_TEST_SUITE_P(Table, HitTest, ::testing::ValuesIn(kHitCases),
                         [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// A plain test on the parameterised fixture: it has no row, so GetParam must not be called here.
TEST_F(HitTest, IgnoresVisibilityAndEnabledStateAndANullTarget) {
    TouchNode* node = TouchNode::touchNode();
    node->setContentSize(ve::Size(10, 10));
    node->setVisible(false);
    node->setIsEnabled(false);
    ve::Vec2 v = toView({5, 5});
    ve::Touch* t = ve::Touch::create(1, v.x, v.y);
    EXPECT_TRUE(node->isTouchInMyRect(t));
    // The same point now misses: the hit test measures the target, and without one there is no
    // rectangle.
    node->setTarget(nullptr);
    EXPECT_FALSE(node->isTouchInMyRect(t));
    EXPECT_FALSE(node->touchBegan(t, nullptr)) << "a null target never claims";
}

}  // namespace
