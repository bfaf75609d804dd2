/*
 * Turns touch handling into a list of text lines that a test can compare in order. A test builds
 * probes and calls begin, move, end or cancel; feed passes one touch to the engine's shared touch
 * dispatcher, and the probes, app delegate and script hooks that get called add their lines to
 * m_log. Probes and delegate hold a plain pointer to that log, while the script hooks find it
 * through s_current, which must therefore be set for as long as the hooks are installed.
 */
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/touch_dispatcher.h"
#include "tests/support/input_fixture.h"
#include "tests/support/scenario.h"
#include "touch/dialog_helper.h"
#include "touch/script_hooks.h"
#include "touch/touch_node.h"
#include "touch/vorn_touch_dispatcher.h"

namespace vorn::test {

// A null touch is written as id -1, so a call without one still leaves a line such as
// "a.ended#-1(null)".
inline std::string touchNote(const std::string& who, const char* phase, ve::Touch* t, ve::Event* e) {
    return who + "." + phase + "#" + std::to_string(t ? t->getId() : -1) + (e ? "" : "(null)");
}

// A touch node that records every call as "<name>.<phase>#<touch id>", "(null)" marking a
// null event. Hooks run inside the call, before it answers.
class Probe : public TouchNode {
public:
    // Children passes the phases on to TouchNode's own code. The other values decide only the
    // answer to began; later phases then answer with movedResult, endedResult or, for a cancel,
    // true.
    enum class Claim { Always, Never, InRect, Children };
    using Hook = std::function<void(Probe*, ve::Touch*)>;

    // The probe comes back autoreleased, so a test must give it a parent or retain it if it is to
    // outlive the next drain of the pool.
    static Probe* make(const std::string& name, Log* log, Claim claim) {
        Probe* p = new Probe(name, log, claim);
        p->init();
        p->autorelease();
        return p;
    }

    std::string name;
    Log* log;
    Claim claim;
    bool endedResult = true;
    bool movedResult = true;
    // Replaces the answer to began only. Under Claim::Children it keeps TouchNode::touchBegan from
    // running, while the later phases still go to TouchNode.
    std::function<bool(ve::Touch*)> claimIf;  // overrides `claim` when set
    Hook onBegan, onMoved, onEnded, onCancelled;

    // The line is logged before the hook runs, so whatever the hook causes is listed after it. A
    // hook may also change claim or claimIf and thereby the answer to this same touch.
    bool touchBegan(ve::Touch* t, ve::Event* e) override {
        log->push_back(touchNote(name, "began", t, e));
        if (onBegan) onBegan(this, t);
        if (claimIf) return claimIf(t);
        switch (claim) {
            case Claim::Always: return true;
            case Claim::Never: return false;
            case Claim::InRect: return isTouchInMyRect(t);
            case Claim::Children: return TouchNode::touchBegan(t, e);
        }
        return false;
    }
    bool touchMoved(ve::Touch* t, ve::Event* e) override {
        log->push_back(touchNote(name, "moved", t, e));
        if (onMoved) onMoved(this, t);
        return claim == Claim::Children ? TouchNode::touchMoved(t, e) : movedResult;
    }
    bool touchEnded(ve::Touch* t, ve::Event* e) override {
        log->push_back(touchNote(name, "ended", t, e));
        if (onEnded) onEnded(this, t);
        return claim == Claim::Children ? TouchNode::touchEnded(t, e) : endedResult;
    }
    bool touchCancelled(ve::Touch* t, ve::Event* e) override {
        log->push_back(touchNote(name, "cancelled", t, e));
        if (onCancelled) onCancelled(this, t);
        return claim == Claim::Children ? TouchNode::touchCancelled(t, e) : true;
    }

protected:
    Probe(std::string n, Log* l, Claim c) : name(std::move(n)), log(l), claim(c) {}
};

// Stands for the rest of the application: an engine delegate asked after the touch layer.
struct AppDelegate : ve::TargetedTouchDelegate {
    Log* log = nullptr;
    // Goes up with keep and down with destroy; TearDown expects 0, which shows that each hold on
    // the delegate was given back.
    int held = 0;
    bool touchBegan(ve::Touch* t, ve::Event* e) override {
        log->push_back(touchNote("app", "began", t, e));
        return true;
    }
    void touchEnded(ve::Touch* t, ve::Event* e) override { log->push_back(touchNote("app", "ended", t, e)); }
    void keep() override { ++held; }
    void destroy() override { --held; }
};

// The touch layer on a 480 x 320 world: the shared dispatcher, the dialog layer, an app
// delegate at priority 0 and script hooks that log "script(<handler>,<arg>)" and
// "drop(<handler>)". Every singleton is reset after each test.
class TouchLayerTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        s_current = this;
        m_app.log = &m_log;
        ve::TouchDispatcher::getInstance()->addTargetedDelegate(&m_app, 0, true);
        TouchScriptHooks hooks;
        hooks.callHandler = [](int handler, int arg) {
            s_current->m_log.push_back("script(" + std::to_string(handler) + "," + std::to_string(arg) + ")");
            if (s_current->m_onScript) s_current->m_onScript(handler);
        };
        hooks.dropHandler = [](int handler) { s_current->m_log.push_back("drop(" + std::to_string(handler) + ")"); };
        setTouchScriptHooks(hooks);
    }
    // The order matters: the script hooks stay in place while the dispatchers and the director go
    // away, so a handler dropped on the way still gets its "drop" line. Clearing s_current has to
    // wait until the hooks are replaced, because they go through it.
    void TearDown() override {
        DialogHelper::cleanUp();
        DialogHelper::enableDispatch();
        DialogHelper::setDelegatePriority(INT_MIN);
        VornTouchDispatcher::purgeSharedDispatcher();
        ve::Director::destroyInstance();
        EXPECT_EQ(m_app.held, 0);
        setTouchScriptHooks(TouchScriptHooks());
        s_current = nullptr;
        InputTest::TearDown();
    }

public:  // scenario tables drive the fixture from outside
    Probe* probe(const std::string& name, Probe::Claim claim = Probe::Claim::Always) {
        return Probe::make(name, &m_log, claim);
    }
    // A probe covering the world rectangle (x, y, w, h).
    Probe* probeAt(const std::string& name, Probe::Claim claim, ve::Rect r) {
        Probe* p = probe(name, claim);
        p->setPosition(r.origin);
        p->setContentSize(r.size);
        return p;
    }
    VornTouchDispatcher* dispatcher() { return VornTouchDispatcher::sharedDispatcher(); }

    // Takes the dispatcher method to call, so the four phases share one path. The dispatcher wants
    // arrays, and the addresses of a single id, x and y with a count of 1 serve as such.
    void feed(void (ve::TouchDispatcher::*fn)(const int*, const float*, const float*, int), int id, ve::Vec2 world) {
        ve::Vec2 v = toView(world);
        (ve::TouchDispatcher::getInstance()->*fn)(&id, &v.x, &v.y, 1);
    }
    void begin(int id, ve::Vec2 world = {1, 1}) { feed(&ve::TouchDispatcher::handleTouchesBegin, id, world); }
    void move(int id, ve::Vec2 world = {2, 2}) { feed(&ve::TouchDispatcher::handleTouchesMove, id, world); }
    void end(int id, ve::Vec2 world = {2, 2}) { feed(&ve::TouchDispatcher::handleTouchesEnd, id, world); }
    void cancel(int id, ve::Vec2 world = {2, 2}) { feed(&ve::TouchDispatcher::handleTouchesCancel, id, world); }
    void note(const std::string& s) { m_log.push_back(s); }

    Log m_log;
    AppDelegate m_app;
    std::function<void(int)> m_onScript;
    static inline TouchLayerTest* s_current = nullptr;
};

}  // namespace vorn::test
