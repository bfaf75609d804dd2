/*
 * Tests the order and lifetime rules of the touch dispatcher. Recording delegates write their
 * calls to one shared log, and a table of scenarios compares that log with the expected sequence;
 * the tests after the table look at reference counts and Touch objects directly. A touch goes to
 * targeted delegates one at a time by priority, and what they do not swallow then goes to standard
 * delegates as a group. Delegates may be added or removed from inside a callback, which is where
 * most of the subtle cases lie.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/touch_dispatcher.h"
#include "tests/support/input_fixture.h"

using ve::Touch;
using ve::TouchDispatcher;

namespace {

using Log = std::vector<std::string>;

// Records every call as "<name>.<phase>#<touch id>"; a null event shows as "(null)".
struct Recorder : ve::TargetedTouchDelegate {
    Recorder(std::string n, Log* l, bool c) : name(std::move(n)), log(l), claims(c) {}
    std::string name;
    Log* log;
    // Returned from touchBegan: true claims the touch, and a delegate that declines hears nothing
    // more of it.
    bool claims;
    // References the dispatcher holds: keep() adds one and destroy() takes one away without
    // deleting. Back at 0 means every keep was matched.
    int held = 0;
    std::function<void(Touch*)> onBegan, onMoved;

    void note(const char* phase, Touch* t, ve::Event* e) {
        log->push_back(name + "." + phase + "#" + std::to_string(t->getId()) + (e ? "" : "(null)"));
    }
    bool touchBegan(Touch* t, ve::Event* e) override {
        note("began", t, e);
        // Runs after the call is logged, so a callback that removes its own recorder still leaves
        // this entry.
        if (onBegan) onBegan(t);
        return claims;
    }
    void touchMoved(Touch* t, ve::Event* e) override {
        note("moved", t, e);
        if (onMoved) onMoved(t);
    }
    void touchEnded(Touch* t, ve::Event* e) override { note("ended", t, e); }
    void touchCancelled(Touch* t, ve::Event* e) override { note("cancelled", t, e); }
    void keep() override { ++held; }
    void destroy() override { --held; }
};

// A standard delegate: records each call as "<name>.<phase>#<ids of the touches>".
struct SetRecorder : ve::StandardTouchDelegate {
    SetRecorder(std::string n, Log* l) : name(std::move(n)), log(l) {}
    std::string name;
    Log* log;
    int held = 0;

    void note(const char* phase, const std::vector<Touch*>& touches) {
        std::string ids;
        // The ids of one call are joined by commas, so two fingers in one call read "#1,2" and
        // differ from two separate calls.
        for (Touch* t : touches) ids += (ids.empty() ? "" : ",") + std::to_string(t->getId());
        log->push_back(name + "." + phase + "#" + ids);
    }
    void touchesBegan(const std::vector<Touch*>& t, ve::Event*) override { note("began", t); }
    void touchesMoved(const std::vector<Touch*>& t, ve::Event*) override { note("moved", t); }
    void touchesEnded(const std::vector<Touch*>& t, ve::Event*) override { note("ended", t); }
    void touchesCancelled(const std::vector<Touch*>& t, ve::Event*) override { note("cancelled", t); }
    void keep() override { ++held; }
    void destroy() override { --held; }
};

// Owns the log, the recorders and access to the dispatcher for one test. The recorders sit behind
// unique_ptr, so the pointers given to the dispatcher and to callbacks stay valid when the vectors
// grow.
struct World {
    Log log;
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::unique_ptr<SetRecorder>> setRecorders;
    TouchDispatcher* d = TouchDispatcher::getInstance();
    // The recorders go with the world: the dispatcher must not outlive them.
    ~World() { TouchDispatcher::destroyInstance(); }

    Recorder* add(const std::string& name, int priority, bool claims, bool swallows = true) {
        recorders.push_back(std::make_unique<Recorder>(name, &log, claims));
        d->addTargetedDelegate(recorders.back().get(), priority, swallows);
        return recorders.back().get();
    }
    SetRecorder* addStandard(const std::string& name, int priority) {
        setRecorders.push_back(std::make_unique<SetRecorder>(name, &log));
        d->addStandardDelegate(setRecorders.back().get(), priority);
        return setRecorders.back().get();
    }
    // Creates a recorder without registering it, for scenarios that add it from inside a callback.
    Recorder* make(const std::string& name, bool claims) {
        recorders.push_back(std::make_unique<Recorder>(name, &log, claims));
        return recorders.back().get();
    }
    void begin(int id) {
        float x = 10, y = 10;
        d->handleTouchesBegin(&id, &x, &y, 1);
    }
    // Passes both fingers in a single call; two begin() calls would give standard delegates two
    // separate groups.
    void beginTwo(int first, int second) {
        int ids[] = {first, second};
        float xs[] = {10, 20}, ys[] = {10, 20};
        d->handleTouchesBegin(ids, xs, ys, 2);
    }
    void move(int id) {
        float x = 12, y = 12;
        d->handleTouchesMove(&id, &x, &y, 1);
    }
    void end(int id) {
        float x = 12, y = 12;
        d->handleTouchesEnd(&id, &x, &y, 1);
    }
};

struct Scenario {
    const char* name;
    std::function<void(World&)> run;
    Log expected;
};
// GoogleTest finds this by argument lookup and prints the scenario's name for the parameter
// instead of its raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"AscendingPriorityValue",
     [](World& w) {
         w.add("a", 5, false);
         w.add("b", -3, false);
         w.add("c", 0, false);
         w.begin(1);
     },
     {"b.began#1", "c.began#1", "a.began#1"}},
    {"EqualPriorityNewestFirst",
     [](World& w) {
         // At equal priority the last one registered goes first.
         w.add("a", 0, false);
         w.add("b", 0, false);
         w.add("c", 0, false);
         w.begin(1);
     },
     {"c.began#1", "b.began#1", "a.began#1"}},
    {"SwallowingClaimantHidesTheTouch",
     [](World& w) {
         // "first" has the lower value, claims and swallows, so "later" does not even get the
         // began call, although it would have claimed the touch.
         w.add("later", 1, true);
         w.add("first", 0, true);
         w.begin(1);
         w.move(1);
         w.end(1);
     },
     {"first.began#1", "first.moved#1", "first.ended#1"}},
    {"ClaimWithoutSwallowingIsShared",
     [](World& w) {
         w.add("later", 1, true);
         // The last argument turns swallowing off: the claim still earns the later phases, but the
         // touch also travels on to "later", which claims it too.
         w.add("first", 0, true, false);
         w.begin(1);
         w.move(1);
         w.end(1);
     },
     {"first.began#1", "later.began#1", "first.moved#1", "later.moved#1", "first.ended#1", "later.ended#1"}},
    {"OnlyTheClaimantSeesLaterPhases",
     [](World& w) {
         w.add("claims", 1, true);
         w.add("declines", 0, false);
         w.begin(1);
         w.move(1);
         w.end(1);
         w.move(1);  // over: no one hears of it
     },
     {"declines.began#1", "claims.began#1", "claims.moved#1", "claims.ended#1"}},
    {"AddedDuringDispatchWaitsForTheNextTouch",
     [](World& w) {
         Recorder* late = w.make("late", true);
         Recorder* a = w.add("a", 0, false);
         // Priority -1 would put late ahead of a, yet the dispatch under way does not call it. For
         // touch 2 it does come first, and as it claims and swallows, a hears nothing of that
         // touch.
         a->onBegan = [&w, late](Touch*) { w.d->addTargetedDelegate(late, -1, true); };
         w.begin(1);
         a->onBegan = nullptr;
         w.begin(2);
     },
     {"a.began#1", "late.began#2"}},
    {"RemovedDuringDispatchGetsNoFurtherCall",
     [](World& w) {
         Recorder* b = w.add("b", 1, true);
         Recorder* a = w.add("a", 0, false);
         // a runs before b, so b is gone before its turn and must be skipped, although it was
         // registered when the dispatch began.
         a->onBegan = [&w, b](Touch*) { w.d->removeDelegate(b); };
         w.begin(1);
         EXPECT_EQ(b->held, 0);
     },
     {"a.began#1"}},
    {"ClaimantRemovingItselfHearsNoMore",
     [](World& w) {
         Recorder* a = w.add("a", 0, true);
         // Removal also ends the claim: the second move and the end find no one to call.
         a->onMoved = [&w, a](Touch*) { w.d->removeDelegate(a); };
         w.begin(1);
         w.move(1);
         w.move(1);
         w.end(1);
     },
     {"a.began#1", "a.moved#1"}},
    {"AddAndRemoveInOneDispatchLeaveNoTrace",
     [](World& w) {
         Recorder* ghost = w.make("ghost", true);
         Recorder* a = w.add("a", 0, false);
         // The pending addition must be cancelled by the removal. If it were still applied after
         // the dispatch, ghost would be called for touch 2 and keep a reference.
         a->onBegan = [&w, ghost](Touch*) {
             w.d->addTargetedDelegate(ghost, -1, true);
             w.d->removeDelegate(ghost);
         };
         w.begin(1);
         EXPECT_FALSE(w.d->hasDelegate(ghost));
         EXPECT_EQ(ghost->held, 0);
         a->onBegan = nullptr;
         w.begin(2);
     },
     {"a.began#1", "a.began#2"}},
    {"RemoveAllDuringDispatch",
     [](World& w) {
         w.add("b", 1, false);
         Recorder* a = w.add("a", 0, false);
         // Empties the registrations while they are being gone through: b is skipped for touch 1,
         // and touch 2 finds nobody.
         a->onBegan = [&w](Touch*) { w.d->removeAllDelegates(); };
         w.begin(1);
         w.begin(2);
     },
     {"a.began#1"}},
    {"SetPriorityReorders",
     [](World& w) {
         w.add("a", 0, false);
         Recorder* b = w.add("b", 1, false);
         w.d->setPriority(b, -1);
         w.begin(1);
     },
     {"b.began#1", "a.began#1"}},
    // Standard delegates: every touch no targeted delegate swallowed, after all of those.
    {"StandardDelegatesComeAfterTargetedOnesInTheirOwnOrder",
     [](World& w) {
         // The two kinds are ordered separately: s2 at -5 precedes s1 at 5, but both come after t
         // at 10.
         w.addStandard("s1", 5);
         w.addStandard("s2", -5);
         w.add("t", 10, false);
         w.begin(1);
     },
     {"t.began#1", "s2.began#1", "s1.began#1"}},
    {"SwallowedTouchesNeverReachStandardDelegates",
     [](World& w) {
         w.addStandard("s", -5);
         w.add("t", 0, true);
         w.begin(1);
         w.move(1);
         w.end(1);
     },
     {"t.began#1", "t.moved#1", "t.ended#1"}},
    {"AClaimWithoutSwallowingStillReachesThem",
     [](World& w) {
         w.addStandard("s", 0);
         w.add("t", 0, true, false);
         w.begin(1);
         w.move(1);
         w.end(1);
     },
     {"t.began#1", "s.began#1", "t.moved#1", "s.moved#1", "t.ended#1", "s.ended#1"}},
    {"StandardDelegatesGetTheFingersOfACallTogether",
     [](World& w) {
         w.addStandard("s", 0);
         w.add("t", 0, false);
         // The targeted delegate gets one call for each finger, and both are done before the
         // standard delegate gets its single call with the two together.
         w.beginTwo(1, 2);
     },
     {"t.began#1", "t.began#2", "s.began#1,2"}},
    {"AStandardDelegateRemovedDuringDispatchIsNotCalled",
     [](World& w) {
         ve::StandardTouchDelegate* s = w.addStandard("s", 0);
         Recorder* t = w.add("t", 0, false);
         // Targeted delegates run first, so s is removed before the standard ones are reached and
         // must not be called.
         t->onBegan = [&w, s](Touch*) { w.d->removeDelegate(s); };
         w.begin(1);
         EXPECT_FALSE(w.d->hasDelegate(s));
     },
     {"t.began#1"}},
    {"SetPriorityKeepsRegistrationOrderAmongEquals",
     [](World& w) {
         Recorder* a = w.add("a", 1, false);
         w.add("b", 0, false);
         // a now ties with b at 0. Newest goes first among equals, so b still leads; treating the
         // change as a new registration would put a in front.
         w.d->setPriority(a, 0);  // a stays the older one
         w.begin(1);
     },
     {"b.began#1", "a.began#1"}},
};

class EngineTouchDispatch : public vorn::test::InputTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(EngineTouchDispatch, Scenario) {
    World w;
    GetParam().run(w);
    EXPECT_EQ(w.log, GetParam().expected);
    // This destroys the dispatcher as well, so w.d must not be used from here on. The counts are
    // read while w still owns the recorders, before its destructor runs.
    ve::Director::destroyInstance();  // drops the delegates
    for (auto& r : w.recorders) EXPECT_EQ(r->held, 0) << r->name << " not released in balance";
    for (auto& r : w.setRecorders) EXPECT_EQ(r->held, 0) << r->name << " not released in balance";
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTouchDispatch, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

class EngineTouchDispatcher : public vorn::test::InputTest {};

TEST_F(EngineTouchDispatcher, RegistrationIsHeldAndCountedOnce) {
    World w;
    Recorder* a = w.add("a", 0, false);
    // Neither the new priority nor a second reference is taken, which is why held stays 1 and one
    // removal is enough; the repeated removal must not release again.
    w.d->addTargetedDelegate(a, -5, true);  // already registered: the first registration stays
    EXPECT_EQ(a->held, 1);
    EXPECT_TRUE(w.d->hasDelegate(a));
    w.d->removeDelegate(a);
    w.d->removeDelegate(a);
    EXPECT_EQ(a->held, 0);
    EXPECT_FALSE(w.d->hasDelegate(a));
}

TEST_F(EngineTouchDispatcher, DelegateRemovedDuringDispatchIsReleasedAfterIt) {
    World w;
    Recorder* a = w.add("a", 0, true);
    int heldDuringCall = -1;
    a->onBegan = [&](Touch*) {
        w.d->removeDelegate(a);
        EXPECT_FALSE(w.d->hasDelegate(a));
        heldDuringCall = a->held;
    };
    w.begin(1);
    // Inside the callback hasDelegate already says no, but the reference is still held, so a
    // delegate that removes itself is not destroyed while its own method runs. It is released once
    // the dispatch is over.
    EXPECT_EQ(heldDuringCall, 1);
    EXPECT_EQ(a->held, 0);
}

TEST_F(EngineTouchDispatcher, TouchesFromTheRunnerBecomePersistentObjects) {
    World w;
    // Strong references keep the touches alive after the dispatcher lets go of them, so they can
    // still be examined and compared by address.
    std::vector<ve::RefPtr<Touch>> seen;
    Recorder* a = w.add("a", 0, true);
    a->onBegan = [&](Touch* t) { seen.emplace_back(t); };
    a->onMoved = [&](Touch* t) { seen.emplace_back(t); };

    int id = 7;
    // In world units this becomes x = 100 / 2 = 50 and y = 320 - 40 / 2 = 300.
    float x = 100, y = 40;
    w.d->handleTouchesBegin(&id, &x, &y, 1);
    ASSERT_EQ(seen.size(), 1u);
    Touch* first = seen[0].get();
    EXPECT_EQ(first->getId(), 7);
    EXPECT_EQ(first->getLocationInView(), ve::Vec2(100, 40));
    EXPECT_EQ(first->getPreviousLocationInView(), ve::Vec2(100, 40));
    // 960 x 640 view pixels over a 480 x 320 world, y flipped.
    EXPECT_EQ(first->getLocation(), ve::Vec2(50, 300));

    x = 110;
    y = 60;
    w.d->handleTouchesMove(&id, &x, &y, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].get(), first);
    EXPECT_EQ(first->getLocationInView(), ve::Vec2(110, 60));
    EXPECT_EQ(first->getPreviousLocationInView(), ve::Vec2(100, 40));
    EXPECT_EQ(first->getPreviousLocation(), ve::Vec2(50, 300));

    w.d->handleTouchesEnd(&id, &x, &y, 1);
    EXPECT_EQ(w.d->touchForId(7), nullptr);
    // The two references are seen[0] and seen[1], from the began and the moved callback; ended
    // stores none.
    EXPECT_EQ(first->referenceCount(), 2u) << "the dispatcher keeps nothing after the end";

    w.d->handleTouchesBegin(&id, &x, &y, 1);
    ASSERT_EQ(seen.size(), 3u);
    // first is still alive, so the new touch cannot have been given the same address by chance.
    EXPECT_NE(seen[2].get(), first) << "a new contact is a new object";
    EXPECT_EQ(w.log, (Log{"a.began#7", "a.moved#7", "a.ended#7", "a.began#7"}));
}

TEST_F(EngineTouchDispatcher, BeginForAnIdInContactCancelsTheEarlierContact) {
    World w;
    w.add("a", 0, true);
    w.begin(3);
    // Held so that its memory cannot be reused, which would make the comparison of addresses below
    // meaningless.
    ve::RefPtr<Touch> earlier(w.d->touchForId(3));
    w.begin(3);
    EXPECT_NE(w.d->touchForId(3), earlier.get());
    EXPECT_EQ(w.log, (Log{"a.began#3", "a.cancelled#3", "a.began#3"}));
}

TEST_F(EngineTouchDispatcher, SeveralFingersInOneCallAndUnknownIdsIgnored) {
    World w;
    w.add("a", 0, true);
    const int ids[] = {1, 2};
    const float xs[] = {1, 2}, ys[] = {1, 2};
    w.d->handleTouchesBegin(ids, xs, ys, 2);
    EXPECT_NE(w.d->touchForId(1), w.d->touchForId(2));
    // Id 9 never began, so its move and end must reach no delegate. The same goes for the begin
    // with a null id array further down: the log shows nothing for either.
    w.move(9);
    w.end(9);
    w.d->handleTouchesCancel(ids, xs, ys, 2);
    w.d->handleTouchesBegin(nullptr, xs, ys, 2);
    EXPECT_EQ(w.log, (Log{"a.began#1", "a.began#2", "a.cancelled#1", "a.cancelled#2"}));
}

TEST_F(EngineTouchDispatcher, TeardownReleasesTouchesInContactAndDelegates) {
    World w;
    Recorder* a = w.add("a", 0, true);
    w.begin(1);
    // Touch 1 is still in contact here, so teardown has to cope with an unfinished touch and a
    // claim on it.
    ve::Director::destroyInstance();
    EXPECT_EQ(a->held, 0);
    EXPECT_FALSE(TouchDispatcher::hasInstance());
}

}  // namespace
