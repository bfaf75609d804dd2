/*
 * Relays one touch at a time to the subject. When the subject claims a beginning touch, m_touch
 * stores it with a reference; later phases pass only for that same touch, and its end or
 * cancellation gives the reference back. Subject and listener code may call back into the proxy,
 * so m_touch is cleared or compared again around those calls.
 */
#include "touch/vorn_touch_proxy.h"

#include "touch/script_hooks.h"

void VornTouchProxyScriptListener::subjectTouched() {
    if (m_scriptHandler) callTouchScriptHandler(m_scriptHandler, kVornTouchProxySubjectTouched);
}

VornTouchProxyScriptListener::~VornTouchProxyScriptListener() {
    if (m_scriptHandler) dropTouchScriptHandler(m_scriptHandler);
}

VornTouchProxy* VornTouchProxy::proxyWithSubject(ve::Ref* subject) {
    return proxyWithSubjectAndListener(subject, nullptr);
}

VornTouchProxy* VornTouchProxy::proxyWithSubjectAndListener(ve::Ref* subject, ve::Ref* listener) {
    VornTouchProxy* proxy = new VornTouchProxy();
    return ve::autoreleasedIfInit(proxy, proxy->initWithSubjectAndListener(subject, listener));
}

bool VornTouchProxy::initWithSubject(ve::Ref* subject) { return initWithSubjectAndListener(subject, nullptr); }

// Both fields start null, so the setters find nothing to release on the first call; a second call
// swaps the subject and the listener.
bool VornTouchProxy::initWithSubjectAndListener(ve::Ref* subject, ve::Ref* listener) {
    setSubject(subject);
    setListener(listener);
    return true;
}

VornTouchProxy::~VornTouchProxy() {
    dropTouch();
    ve::safeRelease(VornTouchHandler::objectOf(m_subject));
    ve::safeRelease(dynamic_cast<ve::Ref*>(m_listener));
}

void VornTouchProxy::setSubject(ve::Ref* object) {
    VornTouchHandler* subject = VornTouchHandler::fromObject(object);
    // The new one is held before the old one goes: they may be the same object.
    ve::safeRetain(VornTouchHandler::objectOf(subject));
    ve::safeRelease(VornTouchHandler::objectOf(m_subject));
    m_subject = subject;
}

void VornTouchProxy::setListener(ve::Ref* object) {
    VornTouchProxyListener* listener = dynamic_cast<VornTouchProxyListener*>(object);
    ve::safeRetain(dynamic_cast<ve::Ref*>(listener));
    ve::safeRelease(dynamic_cast<ve::Ref*>(m_listener));
    m_listener = listener;
}

void VornTouchProxy::registerScriptListener(int scriptHandler) {
    VornTouchProxyScriptListener* listener = new VornTouchProxyScriptListener(scriptHandler);
    setListener(listener);
    // The new object starts with one reference and setListener() makes it two; this release leaves
    // the proxy's one, so replacing the listener later also drops the script function.
    listener->release();
}

void VornTouchProxy::dropTouch() {
    // The field is cleared before the release, so code run by the touch's destruction finds no
    // forwarded touch.
    ve::Touch* t = m_touch;
    m_touch = nullptr;
    ve::safeRelease(t);
}

bool VornTouchProxy::touchBegan(ve::Touch* touch, ve::Event* event) {
    if (!m_subject || !touch) return false;
    if (m_touch && m_touch != touch) return false;  // one touch at a time
    // Keeps the proxy alive if the subject's callback drops the last outside reference, since
    // m_touch is still used afterwards.
    ve::RefPtr<ve::Ref> self(this);
    VornTouchHandler* subject = m_subject;
    HandlerHold hold(subject);
    if (m_touch == touch) {
        // The forwarded touch object begins again: its earlier contact is over.
        subject->touchCancelled(touch, nullptr);
        dropTouch();
    }
    if (!subject->touchBegan(touch, event)) return false;
    // A nested call may already have stored this touch; retaining it again would leave one
    // reference too many.
    if (m_touch != touch) {
        ve::safeRetain(touch);
        dropTouch();
        m_touch = touch;
    }
    return true;
}

bool VornTouchProxy::touchMoved(ve::Touch* touch, ve::Event* event) {
    if (!m_subject || !touch || touch != m_touch) return false;
    HandlerHold hold(m_subject);
    return m_subject->touchMoved(touch, event);
}

bool VornTouchProxy::touchEnded(ve::Touch* touch, ve::Event* event) {
    if (!m_subject || !touch || touch != m_touch) return false;
    ve::RefPtr<ve::Ref> self(this);
    HandlerHold hold(m_subject);
    bool result = m_subject->touchEnded(touch, event);
    if (result && m_listener) {
        ve::RefPtr<ve::Ref> holdListener(dynamic_cast<ve::Ref*>(m_listener));
        m_listener->subjectTouched();
    }
    // The touch is dropped after the listener call, so getTouch() still answers it there; the
    // comparison spares a different touch begun inside the callbacks.
    if (m_touch == touch) dropTouch();
    return result;
}

bool VornTouchProxy::touchCancelled(ve::Touch* touch, ve::Event* event) {
    if (!m_subject || !touch || touch != m_touch) return false;
    ve::RefPtr<ve::Ref> self(this);
    HandlerHold hold(m_subject);
    ve::RefPtr<ve::Touch> holdTouch(touch);
    // Cleared before the subject is called, so a nested touchCancelled() for the same touch
    // answers false instead of releasing it twice.
    m_touch = nullptr;
    bool result = m_subject->touchCancelled(touch, event);
    touch->release();  // the proxy's reference
    return result;
}
