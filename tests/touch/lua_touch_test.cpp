// The touch layer from real scripts: a scene of touch nodes, a proxy with a script listener
// and dialogs, fed with touches through the engine's touch dispatcher (view pixels).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/touch_dispatcher.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "tests/support/input_fixture.h"
#include "tests/support/script_runner.h"
#include "touch/dialog_helper.h"
#include "touch/lua_touch.h"
#include "touch/script_hooks.h"
#include "touch/touch_node.h"
#include "touch/vorn_touch_dispatcher.h"

using ::testing::HasSubstr;

namespace {

// A widget stand-in: takes the touches inside its rectangle and completes them.
class TapNode : public TouchNode {
public:
    // The new node's single reference goes to the pool, so a script or parent that wants to keep
    // the node needs its own.
    static TapNode* create() {
        TapNode* n = new TapNode();
        n->init();
        n->autorelease();
        return n;
    }
    // Counts claims, not offers: a disabled node or a touch outside the rectangle returns before
    // the counter moves.
    bool touchBegan(ve::Touch* touch, ve::Event*) override {
        if (!getIsEnabled() || !isTouchInMyRect(touch)) return false;
        ++m_began;
        return true;
    }
    // The true answer matters: the proxy tells its listener about an end only if its subject
    // answered true.
    bool touchEnded(ve::Touch*, ve::Event*) override {
        ++m_ended;
        return true;
    }
    int getBegan() const { return m_began; }
    int getEnded() const { return m_ended; }

private:
    int m_began = 0;
    int m_ended = 0;
};

// A 480 x 320 world on a 960 x 640 view, a script engine installed as the game's with the
// touch bindings, and the test's TapNode class.
class LuaTouchTest : public vorn::test::InputTest {
protected:
    // TapNode names TouchNode as its base class, so it is bound last, once the touch bindings are
    // registered and the engine has a Lua state to add it to.
    void SetUp() override {
        InputTest::SetUp();
        RegisterTouchBindings();
        ve::ScriptEngineManager::getInstance()->setScriptEngine(std::make_unique<ve::ScriptEngine>());
        // Borrowed: the manager owns the engine, and the pointer is dead once TearDown has
        // destroyed the manager's instance.
        m_engine = ve::ScriptEngineManager::getInstance()->getScriptEngine();
        ve::lua::Class<TapNode, TouchNode>(m_engine->getLuaState(), "TapNode")
            .staticFunction<&TapNode::create>("create")
            .method<&TapNode::getBegan>("getBegan")
            .method<&TapNode::getEnded>("getEnded");
        // received() joins the notes with commas and empties the list, so each call reports what
        // came since the one before. Two notes read as "outside 0,touched 0", none as an empty
        // string.
        run(R"(
            got = {}
            function note(s) got[#got + 1] = s end
            function received() local s = table.concat(got, ',') got = {} return s end
        )");
    }
    void TearDown() override {
        ve::ScriptEngineManager::destroyInstance();  // the script's values let go first
        // Dialog state, the shared dispatcher and the script hooks are global and would carry over
        // into the next test, so they are reset here.
        DialogHelper::cleanUp();
        DialogHelper::enableDispatch();
        VornTouchDispatcher::purgeSharedDispatcher();
        setTouchScriptHooks(TouchScriptHooks());
        InputTest::TearDown();
    }

    // A failing chunk is a fatal failure, but ASSERT_TRUE returns from this helper alone; the
    // calling test carries on with its next line.
    void run(const std::string& chunk) { ASSERT_TRUE(vorn::test::runScript(*m_engine, chunk)); }
    // Results come back as text, whatever their Lua type, which is why numbers, booleans and nil
    // are compared with strings such as "0", "true" and "nil".
    std::string eval(const std::string& expression) { return vorn::test::evalScript(*m_engine, expression); }

    // Begins and ends one touch at the same spot with no move between. The engine takes view
    // pixels and arrays of ids and coordinates, so the world point is converted first and passed
    // as arrays of length one.
    void tap(int id, ve::Vec2 world) {
        ve::Vec2 v = toView(world);
        ve::TouchDispatcher::getInstance()->handleTouchesBegin(&id, &v.x, &v.y, 1);
        ve::TouchDispatcher::getInstance()->handleTouchesEnd(&id, &v.x, &v.y, 1);
    }

    ve::ScriptEngine* m_engine = nullptr;
};

// A screen: a touch node tree with a button at (100, 100), 50 x 50, watched through a proxy
// whose script listener notes "touched <arg>"; a dialog node at (300, 100), 100 x 100,
// filled by a button of its own.
constexpr const char* kScreen = R"(
    scene = Scene:create()
    root = TouchNode:touchNode()
    scene:addChild(root)
    button = TapNode:create()
    button:setPosition(100, 100)
    button:setContentSize(50, 50)
    root:addChild(button)
    proxy = VornTouchProxy:proxyWithSubject(root)
    proxy:registerScriptListener(function(what) note('touched ' .. what) end)
    VornTouchDispatcher:sharedDispatcher():addHandler(proxy)

    dialog = TouchNode:touchNode()
    dialog:setPosition(300, 100)
    dialog:setContentSize(100, 100)
    dialogButton = TapNode:create()
    dialogButton:setContentSize(100, 100)
    dialog:addChild(dialogButton)
    scene:addChild(dialog)
)";

// The button covers 100 to 150 on both axes, so (110, 110) hits it. The next point, (200, 200),
// misses both the button and the dialog, which spans 300 to 400 by 100 to 200; (350, 150) is the
// dialog's centre.
const ve::Vec2 kOnButton(110, 110);
const ve::Vec2 kBesideButton(200, 200);
const ve::Vec2 kOnDialog(350, 150);

TEST_F(LuaTouchTest, ProxyListenerHearsCompletedTouchesOnly) {
    run(kScreen);
    tap(1, kOnButton);
    EXPECT_EQ(eval("received()"), "touched 0");
    EXPECT_EQ(eval("kVornTouchProxySubjectTouched"), "0");
    tap(2, kBesideButton);
    EXPECT_EQ(eval("received()"), "") << "nobody in the subject took it";

    ve::Vec2 v = toView(kOnButton);
    int id = 3;
    ve::TouchDispatcher::getInstance()->handleTouchesBegin(&id, &v.x, &v.y, 1);
    ve::TouchDispatcher::getInstance()->handleTouchesCancel(&id, &v.x, &v.y, 1);
    EXPECT_EQ(eval("received()"), "") << "a cancelled touch is not a completed one";
    // Two begins are the first tap and the cancelled touch; the one end is the first tap's. The
    // tap beside the button counts for neither.
    EXPECT_EQ(eval("button:getBegan() .. ' ' .. button:getEnded()"), "2 1");

    EXPECT_EQ(m_engine->handlerCount(), 1);
    run("proxy:registerScriptListener(function() note('second') end)");
    EXPECT_EQ(m_engine->handlerCount(), 1) << "the replaced function is let go";
    tap(4, kOnButton);
    run("proxy:unregisterScriptListener()");
    EXPECT_EQ(m_engine->handlerCount(), 0);
    // The button still takes this tap, but with the function gone nothing is noted, so the single
    // "second" below stems from tap 4.
    tap(5, kOnButton);
    EXPECT_EQ(eval("received()"), "second");
}

TEST_F(LuaTouchTest, ModalDialogSwallowsUntilClosed) {
    run(kScreen);
    // The colon passes the DialogHelper table as an extra first argument. Static functions have to
    // accept this form as well as the dot form used for onClose below.
    run("DialogHelper:onOpen(dialog, 1)");
    tap(1, kOnButton);
    tap(2, kOnDialog);
    EXPECT_EQ(eval("received()"), "") << "nothing beneath a modal dialog sees a touch";
    // Tap 1 lay outside the dialog and was still kept from the button; tap 2 reached the dialog's
    // own child.
    EXPECT_EQ(eval("button:getBegan() .. ' ' .. dialogButton:getEnded()"), "0 1");
    run("DialogHelper.onClose(dialog)");
    tap(3, kOnButton);
    EXPECT_EQ(eval("received()"), "touched 0");
}

TEST_F(LuaTouchTest, OutsideTouchFunctionOfAType3DialogClosesIt) {
    run(kScreen);
    // The function runs when a touch begins outside the dialog, and whether it closes the dialog
    // decides where that touch goes: closed, it travels on to the handlers beneath; still open, it
    // stops there.
    run(R"(
        DialogHelper.onOpen(dialog, 3, function(arg)
            note('outside ' .. arg)
            DialogHelper.onClose(dialog)
        end)
    )");
    EXPECT_EQ(m_engine->handlerCount(), 2) << "the proxy's function and the dialog's";
    tap(1, kOnDialog);
    EXPECT_EQ(eval("received()"), "") << "inside: taken by the dialog, no call";
    tap(2, kOnButton);
    EXPECT_EQ(eval("received()"), "outside 0,touched 0") << "closed by its function, the touch goes on";
    EXPECT_EQ(m_engine->handlerCount(), 1) << "the closed dialog's function is let go";
    EXPECT_EQ(DialogHelper::getDelegate(), nullptr);

    run("DialogHelper.onOpen(dialog, 3, function() note('kept open') end)");
    tap(3, kOnButton);
    EXPECT_EQ(eval("received()"), "kept open") << "not closed: the touch stops at the dialog";
    // The two functions counted next are the proxy's and the one from the type 3 opening just
    // above, which is still held; the function given with type 0 adds nothing. cleanUp then leaves
    // the proxy's alone.
    run("DialogHelper.onOpen(dialog, 0, function() end)");
    EXPECT_EQ(m_engine->handlerCount(), 2) << "a plain dialog keeps no function";
    run("DialogHelper.cleanUp()");
    EXPECT_EQ(m_engine->handlerCount(), 1);
}

TEST_F(LuaTouchTest, HandlersAreTakenFromAnyPartAndOthersIgnored) {
    run(kScreen);
    VornTouchDispatcher* d = VornTouchDispatcher::sharedDispatcher();
    // Values that are not handlers, among them nil and a missing argument, are ignored without an
    // error. The button is added once through its handler part and once as itself, and both forms
    // must resolve to the same handler.
    run(R"(
        local dispatcher = VornTouchDispatcher.sharedDispatcher()
        for _, junk in ipairs({Node:create(), 42, 'x', {}, Sequence:create(Hide:create())}) do
            dispatcher:addHandler(junk)
        end
        dispatcher:addHandler(nil)
        dispatcher:addHandler()
        dispatcher:removeHandler(Node:create())
        dispatcher:addHandler(button.__VornTouchHandler__)
        dispatcher:addHandler(button)  -- the same handler: one entry
        proxy:setSubject(Node:create())
        subjectAfterJunk = proxy:getSubject()
        proxy:setSubject(root.__VornTouchHandler__)
    )");
    // The proxy from the screen script and the button; none of the junk got in.
    ASSERT_EQ(d->getImpl()->getHandlers().size(), 2u);
    EXPECT_EQ(eval("subjectAfterJunk"), "nil");
    EXPECT_EQ(eval("proxy:getSubject() == root"), "true");
    // rawequal bypasses any __eq metamethod, so this proves that repeated reads yield the very
    // same Lua value and not merely an equal one.
    EXPECT_EQ(eval("rawequal(button.__VornTouchHandler__, button.__VornTouchHandler__)"), "true");
    EXPECT_EQ(eval("proxy.__VornTouchHandler__ ~= nil"), "true");

    run(R"(
        focus = FocusTouchNode:focusTouchNode()
        assert(not focus:hasAnyHandler())
        focus:addHandler(false)
        assert(not focus:hasAnyHandler())
        focus:addHandler(button)
        assert(focus:hasAnyHandler() and focus.__VornTouchHandler__ ~= nil)
        VornTouchDispatcher:sharedDispatcher():removeAllHandlers()
        VornTouchDispatcher:sharedDispatcher():addHandler(focus)
    )");
    tap(1, kBesideButton);  // the focus node routes every touch to its handlers: the button's rectangle decides
    tap(2, kOnButton);
    EXPECT_EQ(eval("button:getEnded()"), "1");
    run("VornTouchDispatcher:sharedDispatcher():removeHandler(focus)");
    EXPECT_FALSE(d->isRegistered()) << "an empty dispatcher leaves the engine";

    // The dispatcher and DialogHelper each keep a priority of their own, so -5 and 7 must both
    // read back unchanged.
    run(R"(
        local d = VornTouchDispatcher:sharedDispatcher()
        d:setDelegatePriority(-5) d:setExclusive(true)
        DialogHelper.setDelegatePriority(7) DialogHelper.disableDispatch()
    )");
    EXPECT_EQ(eval("VornTouchDispatcher:sharedDispatcher():getDelegatePriority()"), "-5");
    EXPECT_EQ(eval("VornTouchDispatcher:sharedDispatcher():isExclusive()"), "true");
    EXPECT_EQ(eval("DialogHelper.getDelegatePriority() .. ' ' .. tostring(DialogHelper.isDispatchEnabled())"),
              "7 false");
    // TearDown enables dispatch again but does not touch the dialog priority, so the test sets
    // that itself before it leaves.
    run("DialogHelper.enableDispatch() DialogHelper.setDelegatePriority(-2147483648)");
}

TEST_F(LuaTouchTest, WrongArgumentTypesRaiseTypedErrors) {
    run(kScreen);
    struct Case {
        const char* chunk;
        const char* message;
    };
    // Arguments are numbered without self: the 5 in proxy:registerScriptListener(5) is #1. A self
    // of the wrong type is also reported as #1, as in the two addHandler rows, where the expected
    // type tells the cases apart.
    const Case cases[] = {
        {"DialogHelper.onOpen('dialog', 1)", "bad argument #1 to 'DialogHelper.onOpen' (Node expected, got string)"},
        {"DialogHelper.onOpen(dialog, 'modal')",
         "bad argument #2 to 'DialogHelper.onOpen' (number expected, got string)"},
        {"DialogHelper.onOpen(dialog, 3, 'f')",
         "bad argument #3 to 'DialogHelper.onOpen' (function expected, got string)"},
        {"DialogHelper.onClose(nil)", "bad argument #1 to 'DialogHelper.onClose' (Node expected, got nil)"},
        {"proxy:registerScriptListener(5)",
         "bad argument #1 to 'VornTouchProxy.registerScriptListener' (function expected, got number)"},
        {"root:setIsEnabled('yes')", "bad argument #1 to 'TouchNode.setIsEnabled' (boolean expected, got string)"},
        {"VornTouchDispatcher.addHandler(root, root)",
         "bad argument #1 to 'VornTouchDispatcher.addHandler' (VornTouchDispatcher expected, got TouchNode)"},
        {"FocusTouchNode.addHandler(root, button)",
         "bad argument #1 to 'FocusTouchNode.addHandler' (FocusTouchNode expected, got TouchNode)"},
        {"root.__VornTouchHandler__ = root", "attempt to index"},
    };
    // The message is matched as a substring, so text around it does not matter. The chunks share
    // one Lua state, and the checks after the loop would show a refused call that had taken effect
    // halfway.
    for (const Case& c : cases)
        EXPECT_THAT(vorn::test::scriptErrorOf(*m_engine, c.chunk), HasSubstr(c.message)) << c.chunk;
    EXPECT_EQ(m_engine->handlerCount(), 1) << "refused functions are not referenced";
    EXPECT_EQ(DialogHelper::getDelegate(), nullptr) << "no dialog was opened";
}

}  // namespace
