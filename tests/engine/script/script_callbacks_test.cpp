// Script functions the engine calls back: CallFunction in action sequences and the
// scheduler's script entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "lua_fixture.h"

using ve::Node;
using vorn::test::LuaTest;

namespace {

// Time moves only when a test calls frame, which hands a step to the director's scheduler, so
// every expectation can be worked out from the sum of the steps. Scripts see the child as the
// global n, and C++ fetches nodes back by their global names.
class ScriptCallbacksTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        // A node on the stage, as the running scene's child would be.
        run("stage = Node:create() n = Node:create() stage:addChild(n)");
        // Entries bound to a node that is not running are held back, so without this call those
        // targeting n would never tick.
        global("stage")->onEnter();
    }
    void TearDown() override {
        // The stage is looked up through the Lua state, so this has to happen before the base
        // TearDown. A test may also have cleared the global, hence the null check.
        if (Node* stage = global("stage")) {
            if (stage->isRunning()) stage->onExit();
            stage->cleanup();
        }
        LuaTest::TearDown();
    }
    void frame(float dt) { ve::Director::getInstance()->getScheduler()->update(dt); }
    void frames(int count, float dt) {
        for (int i = 0; i < count; ++i) frame(dt);
    }
    // Drops what only garbage still holds: Lua values, then the frame's autoreleased objects.
    void collect() {
        // In Lua 5.1 a userdata with a finalizer is finalized in one cycle and its memory freed in
        // a later one, so a second full collection clears what the first left behind.
        run("collectgarbage() collectgarbage()");
        // Drained after the collection, so that references parked in the pool do not keep an
        // object alive past the check that follows.
        ve::AutoreleasePool::current().drain();
    }
};

TEST_F(ScriptCallbacksTest, CallFunctionRunsAtItsTurnInASequence) {
    run(R"(
        calls = {}
        n:runAction(Sequence:create(
            CallFunction:create(function(...) calls[#calls + 1] = 'first, arguments: ' .. select('#', ...) end),
            MoveTo:create(1, 10, 0),
            CallFunction:createWithNode(function(node)
                calls[#calls + 1] = (rawequal(node, n) and 'the node' or 'another') .. ' at ' .. node:getPositionX()
            end)))
    )");
    frame(0.5f);
    EXPECT_EQ(eval("#calls"), "1");
    EXPECT_EQ(eval("calls[1]"), "first, arguments: 0");
    // The two halves add up to the one second of the move. The second function takes no time of
    // its own, so it runs in this same frame and already reads x as 10.
    frame(0.5f);
    EXPECT_EQ(eval("#calls"), "2");
    EXPECT_EQ(eval("calls[2]"), "the node at 10") << "after the move, with the node";
    frames(3, 0.5f);
    EXPECT_EQ(eval("#calls"), "2") << "once per run";
}

TEST_F(ScriptCallbacksTest, CallFunctionCallsOnceEachTimeItsActionRuns) {
    // The first one-second frame runs tick once in the loop and once through the copy, whose delay
    // of 0.5 is over by then. The next two frames add one each: 2, 3, 4.
    run(R"(
        count = 0
        tick = CallFunction:create(function() count = count + 1 end)
        n:runAction(RepeatForever:create(Sequence:create(DelayTime:create(1), tick)))
        n:runAction(Sequence:create(DelayTime:create(0.5), tick:copy()))
    )");
    frames(3, 1.0f);
    EXPECT_EQ(eval("count"), "4") << "three turns of the loop, and the copy once";
    EXPECT_EQ(eval("tostring(tick:reverse()):match('^CallFunction') ~= nil"), "true");
}

// The node goes before the sequence reaches the function: no call, and the function is let go
// with the actions.
TEST_F(ScriptCallbacksTest, ANodeRemovedMidwayIsNeverCalledAndItsFunctionIsDropped) {
    run(R"(
        called = false
        n:runAction(Sequence:create(MoveTo:create(1, 10, 0),
                                    CallFunction:createWithNode(function(node) called = node end)))
    )");
    // The function is referenced as soon as the action is created, long before its turn comes.
    EXPECT_EQ(m_engine->handlerCount(), 1);
    frame(0.5f);
    // Clearing n matters as much as the removal: a global still naming the node would keep it from
    // being freed.
    run("n:removeFromParent() n = nil");
    collect();
    EXPECT_EQ(m_engine->handlerCount(), 0) << "the handler reference went with the action";
    // Two more seconds carry the clock well past the end of the move, where the function would
    // have been called.
    frames(2, 1.0f);
    EXPECT_EQ(eval("called"), "false");
}

// The usual last step, a function removing its own node: the rest of the sequence never runs
// and nothing touches the freed node.
TEST_F(ScriptCallbacksTest, AFunctionMayRemoveItsOwnNode) {
    run(R"(
        after = false
        n:runAction(Sequence:create(DelayTime:create(0.5),
                                    CallFunction:createWithNode(function(node) node:removeFromParent() end),
                                    CallFunction:create(function() after = true end)))
        n = nil
    )");
    // The first frame ends the delay and removes the node. The second gives the last function a
    // chance to run if the sequence were still alive.
    frames(2, 0.5f);
    EXPECT_EQ(eval("stage:getChildrenCount()"), "0");
    EXPECT_EQ(eval("after"), "false") << "the node's actions stopped with its cleanup";
    collect();
    EXPECT_EQ(m_engine->handlerCount(), 0);
}

TEST_F(ScriptCallbacksTest, SchedulerEntriesRunEveryIntervalOrEveryFrame) {
    // An interval of 0 means every frame. The two entries are made by different routes, the global
    // Scheduler and the director's getter, which the last check shows to be the same Lua value.
    run(R"(
        everyFrame, halfSecond = {}, {}
        Scheduler:scheduleScriptFunc(function(dt) everyFrame[#everyFrame + 1] = dt end, 0)
        Director:getInstance():getScheduler():scheduleScriptFunc(function(dt, id)
            halfSecond[#halfSecond + 1] = string.format('%.1f', dt)
            lastId = id
        end, 0.5)
    )");
    frames(6, 0.2f);
    EXPECT_EQ(eval("#everyFrame"), "6");
    EXPECT_EQ(eval("string.format('%.1f', everyFrame[1])"), "0.2");
    // Elapsed 0.2, 0.4, 0.6: a call with 0.6; then again at the sixth frame.
    EXPECT_EQ(eval("#halfSecond"), "2");
    // The dt passed to an interval entry is the time gathered since its last call, not the step of
    // the frame. One decimal is enough to hide float rounding in 0.2 + 0.2 + 0.2.
    EXPECT_EQ(eval("halfSecond[1]"), "0.6");
    EXPECT_EQ(eval("halfSecond[2]"), "0.6");
    EXPECT_EQ(eval("lastId"), "2") << "each entry is called with its id";
    EXPECT_EQ(eval("rawequal(Director:getInstance():getScheduler(), Scheduler)"), "true");
}

TEST_F(ScriptCallbacksTest, EntriesAreUnscheduledByIdAlsoFromInside) {
    // The first entry ends itself during its own second call, while the scheduler is in the middle
    // of an update. The second is ended from outside, between frames.
    run(R"(
        inside, outside = 0, 0
        Scheduler:scheduleScriptFunc(function(dt, id)
            inside = inside + 1
            if inside == 2 then Scheduler:unscheduleScriptEntry(id) end
        end, 0)
        other = Scheduler:scheduleScriptFunc(function() outside = outside + 1 end, 0)
    )");
    EXPECT_EQ(m_engine->handlerCount(), 2);
    frames(2, 0.1f);
    // Called with a dot, so no self is passed. The binding accepts this as well as the colon form
    // used above.
    run("Scheduler.unscheduleScriptEntry(other)");
    frames(3, 0.1f);
    EXPECT_EQ(eval("inside"), "2");
    EXPECT_EQ(eval("outside"), "2");
    EXPECT_EQ(eval("Scheduler:isScriptEntryScheduled(other)"), "false");
    EXPECT_EQ(m_engine->handlerCount(), 0) << "unscheduled entries let go of their functions";
    run("Scheduler:unscheduleScriptEntry(12345)");  // unknown ids are no error
}

TEST_F(ScriptCallbacksTest, AnEntryIsPausedWithItsTargetAndGoesAtItsCleanup) {
    // The optional third argument ties an entry to a node: it then pauses, resumes and goes away
    // with that node. Here n is on the running stage and offStage never gets there.
    run(R"(
        ticks = 0
        offStage = Node:create()
        id = Scheduler:scheduleScriptFunc(function() ticks = ticks + 1 end, 0, n)
        waiting = Scheduler:scheduleScriptFunc(function() waited = true end, 0, offStage)
    )");
    frame(0.1f);
    EXPECT_EQ(eval("ticks"), "1");
    EXPECT_EQ(eval("waited"), "nil") << "a target off the stage holds its entries";
    run("Scheduler:pauseTarget(n)");
    EXPECT_EQ(eval("Scheduler:isTargetPaused(n)"), "true");
    frame(0.1f);
    EXPECT_EQ(eval("ticks"), "1");
    run("Scheduler:resumeTarget(n)");
    frame(0.1f);
    EXPECT_EQ(eval("ticks"), "2");
    // With false the node is not cleaned up, so its entry survives, holds still while n is off the
    // stage and ticks again once n is added back.
    run("n:removeFromParent(false)");  // off the stage, kept
    frame(0.1f);
    EXPECT_EQ(eval("ticks"), "2");
    run("stage:addChild(n)");
    frame(0.1f);
    EXPECT_EQ(eval("ticks"), "3");
    // Lua still holds n here, so it is the cleanup and not the freeing of the node that ends the
    // entry.
    run("n:removeFromParent()");  // and cleaned up
    EXPECT_EQ(eval("Scheduler:isScriptEntryScheduled(id)"), "false");
    // This node never had a parent to be removed from, so dropping the last reference to it is
    // what must end its entry.
    run("offStage = nil");
    collect();
    EXPECT_EQ(eval("Scheduler:isScriptEntryScheduled(waiting)"), "false") << "a freed node's entries go too";
    EXPECT_EQ(m_engine->handlerCount(), 0);
}

// After the scripts restart, the entries of the old state are dropped instead of kept forever.
TEST_F(ScriptCallbacksTest, EntriesOfAClosedStateGo) {
    auto old = std::make_unique<ve::ScriptEngine>();
    lua_State* oldL = old->getLuaState();
    ASSERT_EQ(luaL_dostring(oldL, "return Scheduler:scheduleScriptFunc(function() end, 0)"), 0);
    const unsigned id = static_cast<unsigned>(lua_tonumber(oldL, -1));
    ve::Scheduler* scheduler = ve::Director::getInstance()->getScheduler();
    EXPECT_TRUE(scheduler->isEntryScheduled(id));
    old.reset();
    // The scheduler outlives the engine that made the entry. One update gives it the turn in which
    // an entry without a state is dropped.
    frame(0.1f);
    EXPECT_FALSE(scheduler->isEntryScheduled(id));
}

TEST_F(ScriptCallbacksTest, BadArgumentsAreNamed) {
    // The argument numbers leave out self: in a colon call the first value between the parentheses
    // is #1. The function is named with a dot whichever way it was called.
    EXPECT_NE(errorOf("CallFunction:create(5)")
                  .find("bad argument #1 to 'CallFunction.create' (function expected, got number)"),
              std::string::npos);
    EXPECT_NE(errorOf("Scheduler:scheduleScriptFunc(function() end)")
                  .find("bad argument #2 to 'Scheduler.scheduleScriptFunc' (number expected, got no value)"),
              std::string::npos);
    EXPECT_NE(errorOf("Scheduler:scheduleScriptFunc(function() end, 1, 'node')")
                  .find("bad argument #3 to 'Scheduler.scheduleScriptFunc' (Node expected, got string)"),
              std::string::npos);
}

}  // namespace
