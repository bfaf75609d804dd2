/*
 * Checks the two touch handlers that pass touches on: a focus node, which offers a touch to its
 * own handler list, and a proxy, which follows one touch for one subject and reports its
 * completion to a listener. Probes, listener and script hooks write to one log owned by the
 * fixture, so comparing it proves order as well as the absence of calls. Some touches go through
 * the dispatcher; others are handed straight to the object, often with a null event, which the log
 * marks as (null). Reference counts show who still holds what.
 */
#include <gtest/gtest.h>

#include "engine/base/autorelease_pool.h"
#include "tests/touch/touch_world.h"
#include "touch/focus_touch_node.h"
#include "touch/vorn_touch_proxy.h"

namespace {

using vorn::test::Log;
using vorn::test::Probe;
using Claim = vorn::test::Probe::Claim;

class FocusNode : public vorn::test::TouchLayerTest {};

// Handlers are asked newest first, so newer claims the touch and older never appears in the log.
// The child stays silent too, since the focus node forwards to its list and not to its node tree.
TEST_F(FocusNode, DispatchesToItsHandlersEvenWhenDisabledAndNeverToItsChildren) {
    FocusTouchNode* focus = FocusTouchNode::focusTouchNode();
    focus->setContentSize(ve::Size(480, 320));
    focus->addChild(probe("child"));
    Probe* older = probe("older");
    Probe* newer = probe("newer");
    newer->movedResult = false;
    focus->addHandler(older);
    focus->addHandler(newer);
    focus->addHandler(ve::Node::create());  // not a handler: ignored
    focus->setIsEnabled(false);
    focus->setVisible(false);
    dispatcher()->addHandler(focus);

    begin(1);
    ve::Touch* t = ve::TouchDispatcher::getInstance()->touchForId(1);
    EXPECT_FALSE(focus->touchMoved(t, nullptr)) << "the claimant's own answer";
    end(1);
    // end(1) has already dropped the claim, so this second end finds no claimant and adds nothing
    // to the log.
    EXPECT_FALSE(focus->touchEnded(t, nullptr)) << "no claim any more";
    EXPECT_EQ(m_log, (Log{"newer.began#1", "newer.moved#1(null)", "newer.ended#1"}));
}

TEST_F(FocusNode, DefersChangesDuringItsOwnDispatch) {
    FocusTouchNode* focus = FocusTouchNode::focusTouchNode();
    Probe* late = probe("late");
    Probe* a = probe("a");
    // Both changes wait until the step is over. Touch 1 is claimed by a, then the removal takes
    // effect and cancels that claim; late joins after the offer and so first hears of touch 2.
    a->onBegan = [focus, late](Probe* self, ve::Touch*) {
        focus->addHandler(late);
        focus->removeHandler(self);
        // True although a is about to go, because the pending addition of late counts.
        EXPECT_TRUE(focus->hasAnyHandler());
    };
    focus->addHandler(a);
    dispatcher()->addHandler(focus);
    begin(1);
    EXPECT_EQ(focus->getHandlers(), (std::vector<VornTouchHandler*>{late}));
    begin(2);
    EXPECT_EQ(m_log, (Log{"a.began#1", "a.cancelled#1(null)", "late.began#2"}));
}

TEST_F(FocusNode, HasAnyHandlerCountsPendingChanges) {
    FocusTouchNode* focus = FocusTouchNode::focusTouchNode();
    EXPECT_FALSE(focus->hasAnyHandler());
    Probe* a = probe("a", Claim::Never);
    bool during = true;
    a->onBegan = [&](Probe* self, ve::Touch*) {
        focus->removeHandler(self);
        during = focus->hasAnyHandler();
    };
    focus->addHandler(a);
    EXPECT_TRUE(focus->hasAnyHandler());
    focus->touchBegan(ve::Touch::create(1, 0, 0), nullptr);
    EXPECT_FALSE(during) << "the only handler is about to go";
    EXPECT_FALSE(focus->hasAnyHandler());
}

TEST_F(FocusNode, DestructionCancelsItsClaims) {
    // Created before the inner pool is pushed, so the touch outlives the pop. A count of 1
    // afterwards means that the destroyed focus node left no reference behind.
    ve::Touch* t = ve::Touch::create(4, 0, 0);
    ve::AutoreleasePool::push();
    FocusTouchNode* focus = FocusTouchNode::focusTouchNode();
    Probe* a = probe("a");
    focus->addHandler(a);
    EXPECT_TRUE(focus->touchBegan(t, nullptr));
    ve::AutoreleasePool::pop();  // the focus node and the probe go
    EXPECT_EQ(m_log, (Log{"a.began#4(null)", "a.cancelled#4(null)"}));
    EXPECT_EQ(t->referenceCount(), 1u);
}

// --- proxy ---

class Listener : public ve::Ref, public VornTouchProxyListener {
public:
    explicit Listener(Log* l) : log(l) {}
    void subjectTouched() override { log->push_back("listener"); }
    Log* log;
};

class Proxy : public vorn::test::TouchLayerTest {
protected:
    ve::Touch* touch(int id) { return ve::Touch::create(id, 0, 0); }
    Listener* listener() {
        // The count of 1 from new passes to the pool, so callers own nothing; a proxy that keeps
        // the listener raises it to 2.
        auto* l = new Listener(&m_log);
        l->autorelease();
        return l;
    }
};

TEST_F(Proxy, ForwardsOneTouchAtATime) {
    Probe* subject = probe("subject");
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubject(subject);
    ve::Touch* t1 = touch(1);
    ve::Touch* t2 = touch(2);
    ve::Event e;
    EXPECT_TRUE(proxy->touchBegan(t1, &e));
    // While t1 is held, t2 is refused without asking the subject, so the log has no entry for it
    // until t1 has ended.
    EXPECT_FALSE(proxy->touchBegan(t2, &e));
    EXPECT_FALSE(proxy->touchMoved(t2, &e));
    EXPECT_FALSE(proxy->touchEnded(t2, &e));
    EXPECT_TRUE(proxy->touchMoved(t1, &e));
    EXPECT_TRUE(proxy->touchEnded(t1, &e));
    EXPECT_EQ(proxy->getTouch(), nullptr);
    EXPECT_TRUE(proxy->touchBegan(t2, &e));
    EXPECT_EQ(m_log, (Log{"subject.began#1", "subject.moved#1", "subject.ended#1", "subject.began#2"}));
}

TEST_F(Proxy, ListenerHearsOnlyOfEndsTheSubjectAnsweredTrue) {
    Probe* subject = probe("subject");
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubjectAndListener(subject, listener());
    ve::Event e;
    ve::Touch* t = touch(1);
    proxy->touchBegan(t, &e);
    proxy->touchEnded(t, &e);
    // A false answer silences the listener but still frees the proxy. Had it kept the touch, the
    // next touchBegan would log a cancel first.
    subject->endedResult = false;
    proxy->touchBegan(t, &e);
    EXPECT_FALSE(proxy->touchEnded(t, &e));
    proxy->touchBegan(t, &e);
    EXPECT_TRUE(proxy->touchCancelled(t, &e));
    EXPECT_EQ(proxy->getTouch(), nullptr);
    EXPECT_EQ(m_log, (Log{"subject.began#1", "subject.ended#1", "listener", "subject.began#1", "subject.ended#1",
                          "subject.began#1", "subject.cancelled#1"}));
}

TEST_F(Proxy, SameTouchObjectBeginningAgainCancelsFirst) {
    Probe* subject = probe("subject");
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubject(subject);
    ve::Touch* t = touch(1);
    proxy->touchBegan(t, nullptr);
    // The subject refuses the second offer, so after the cancel of the first claim the proxy must
    // hold no touch and no reference to it.
    subject->claim = Claim::Never;
    EXPECT_FALSE(proxy->touchBegan(t, nullptr));
    EXPECT_EQ(proxy->getTouch(), nullptr);
    EXPECT_EQ(t->referenceCount(), 1u);
    EXPECT_EQ(m_log, (Log{"subject.began#1(null)", "subject.cancelled#1(null)", "subject.began#1(null)"}));
}

TEST_F(Proxy, ScriptListenerCallsWithSubjectTouchedAndDropsItsFunction) {
    Probe* subject = probe("subject");
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubject(subject);
    proxy->registerScriptListener(42);
    ve::Ref* scriptListener = proxy->getListener();
    ASSERT_NE(scriptListener, nullptr);
    EXPECT_EQ(scriptListener->referenceCount(), 1u) << "the proxy holds the only reference";
    ve::Touch* t = touch(1);
    proxy->touchBegan(t, nullptr);
    proxy->touchEnded(t, nullptr);
    proxy->unregisterScriptListener();
    EXPECT_EQ(proxy->getListener(), nullptr);
    // The script call follows the subject's own touchEnded, and the function is dropped on
    // unregistering, not after the call.
    EXPECT_EQ(m_log, (Log{"subject.began#1(null)", "subject.ended#1(null)",
                          "script(42," + std::to_string(kVornTouchProxySubjectTouched) + ")", "drop(42)"}));
}

TEST_F(Proxy, WithoutScriptHooksNothingIsCalled) {
    // With empty hooks, registering, completing a touch and unregistering must all get by without
    // a function to call.
    setTouchScriptHooks(TouchScriptHooks());
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubject(probe("subject"));
    proxy->registerScriptListener(42);
    ve::Touch* t = touch(1);
    proxy->touchBegan(t, nullptr);
    proxy->touchEnded(t, nullptr);
    proxy->unregisterScriptListener();
    EXPECT_EQ(m_log, (Log{"subject.began#1(null)", "subject.ended#1(null)"}));
}

TEST_F(Proxy, HoldsItsPartsAndIgnoresObjectsOfTheWrongKind) {
    // Subject, listener and touch are made outside the inner pool, so they survive the pop that
    // destroys the proxy and their counts can be compared: 2 is the pool plus the proxy, 1 the
    // pool alone.
    Probe* subject = probe("subject");
    Listener* l = listener();
    ve::Touch* t = touch(1);
    ve::AutoreleasePool::push();
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubjectAndListener(subject, l);
    EXPECT_EQ(proxy->getSubject(), subject);
    EXPECT_EQ(subject->referenceCount(), 2u);
    EXPECT_EQ(l->referenceCount(), 2u);
    proxy->setListener(subject);  // not a listener: none
    EXPECT_EQ(proxy->getListener(), nullptr);
    EXPECT_EQ(l->referenceCount(), 1u);
    proxy->setSubject(ve::Node::create());  // not a handler: none
    EXPECT_EQ(proxy->getSubject(), nullptr);
    EXPECT_FALSE(proxy->touchBegan(t, nullptr));
    proxy->setSubject(subject);
    proxy->touchBegan(t, nullptr);
    EXPECT_EQ(t->referenceCount(), 2u);
    ve::AutoreleasePool::pop();  // the proxy goes: the touch is let go, the subject is not told
    EXPECT_EQ(t->referenceCount(), 1u);
    EXPECT_EQ(subject->referenceCount(), 1u);
    // No cancel is logged, unlike for a focus node, which cancels its claims when it is destroyed.
    EXPECT_EQ(m_log, (Log{"subject.began#1(null)"}));
}

TEST_F(Proxy, RegisteredWithTheDispatcherForwardsTouches) {
    Probe* subject = probe("subject");
    VornTouchProxy* proxy = VornTouchProxy::proxyWithSubjectAndListener(subject, listener());
    dispatcher()->addHandler(proxy);
    begin(1);
    begin(2);  // refused: goes on to the application
    end(2);
    end(1);
    EXPECT_EQ(m_log, (Log{"subject.began#1", "app.began#2", "app.ended#2", "subject.ended#1", "listener"}));
}

}  // namespace
