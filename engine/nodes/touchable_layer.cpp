/*
 * Keeps a layer's entry in the touch dispatcher in step with its own state and passes the touches
 * it receives to one listener. Most setters store a value and call updateRegistration, which
 * compares what is wanted with the mode and swallowing recorded at the last registration. The
 * dispatcher then calls the touch methods, which all end in tell.
 */
#include "engine/nodes/touchable_layer.h"

namespace ve {

TouchableLayer* TouchableLayer::create() {
    auto* layer = new TouchableLayer();
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void TouchableLayer::setListener(Listener listener) {
    m_listener = std::move(listener);
    updateRegistration();
}

void TouchableLayer::setTouchMode(Mode mode) {
    m_mode = mode;
    updateRegistration();
}

void TouchableLayer::setTouchPriority(int priority) {
    m_priority = priority;
    // While unregistered, storing the number is enough: the next updateRegistration passes it on.
    // That function does not compare priorities, so an existing entry has to be changed here.
    if (!m_registered) return;
    TouchDispatcher* d = TouchDispatcher::getInstance();
    if (m_registeredMode == Mode::kOneByOne)
        d->setPriority(static_cast<TargetedTouchDelegate*>(this), priority);
    else
        d->setPriority(static_cast<StandardTouchDelegate*>(this), priority);
}

void TouchableLayer::setSwallowsTouches(bool swallows) {
    m_swallows = swallows;
    updateRegistration();
}

void TouchableLayer::setTouchEnabled(bool enabled) {
    m_enabled = enabled;
    updateRegistration();
}

void TouchableLayer::onEnter() {
    Layer::onEnter();
    updateRegistration();
}

void TouchableLayer::onExit() {
    // Goes straight to unregister, because updateRegistration would depend on what isRunning()
    // answers before the base call.
    unregister();
    Layer::onExit();
}

void TouchableLayer::cleanup() {
    // A script function is let go with the layer's other scheduled work.
    m_listener = nullptr;
    unregister();
    Layer::cleanup();
}

void TouchableLayer::unregister() {
    if (!m_registered || !TouchDispatcher::hasInstance()) {
        m_registered = false;
        return;
    }
    // Cleared before the delegate is removed, so a nested call returns at the check above.
    m_registered = false;
    // Keeps the layer alive to the end of this call: the dispatcher may hold the last reference.
    RefPtr<TouchableLayer> self(this);
    TouchDispatcher* d = TouchDispatcher::getInstance();
    // Uses the recorded mode: after setTouchMode, m_mode already names the new kind while the
    // dispatcher still holds the old one.
    if (m_registeredMode == Mode::kOneByOne)
        d->removeDelegate(static_cast<TargetedTouchDelegate*>(this));
    else
        d->removeDelegate(static_cast<StandardTouchDelegate*>(this));
}

void TouchableLayer::updateRegistration() {
    const bool wanted = isRunning() && m_enabled && m_listener;
    // Swallowing counts only one by one, so flipping it in all-at-once mode leaves the entry
    // alone.
    const bool asSetUp =
        m_registeredMode == m_mode && (m_mode == Mode::kAllAtOnce || m_registeredSwallows == m_swallows);
    // For example, a registered one-by-one layer switched from swallowing to not has wanted true
    // and asSetUp false, so it is removed and added again.
    if (m_registered ? wanted && asSetUp : !wanted) return;
    unregister();
    if (!wanted) return;
    TouchDispatcher* d = TouchDispatcher::getInstance();
    if (m_mode == Mode::kOneByOne)
        d->addTargetedDelegate(this, m_priority, m_swallows);
    else
        d->addStandardDelegate(this, m_priority);
    m_registered = true;
    m_registeredMode = m_mode;
    m_registeredSwallows = m_swallows;
}

bool TouchableLayer::tell(input::TouchPhase phase, const std::vector<Touch*>& touches) {
    // Without a listener a beginning touch is answered false, so it is not claimed.
    if (!m_listener) return false;
    // The listener may remove the layer or replace itself.
    RefPtr<TouchableLayer> self(this);
    // Calling a copy keeps the function object alive if the call clears or replaces m_listener.
    Listener listener = m_listener;
    return listener(phase, touches);
}

bool TouchableLayer::touchBegan(Touch* touch, Event*) { return tellOne(input::TouchPhase::kBegan, touch); }
void TouchableLayer::touchMoved(Touch* touch, Event*) { tellOne(input::TouchPhase::kMoved, touch); }
void TouchableLayer::touchEnded(Touch* touch, Event*) { tellOne(input::TouchPhase::kEnded, touch); }
void TouchableLayer::touchCancelled(Touch* touch, Event*) { tellOne(input::TouchPhase::kCancelled, touch); }
void TouchableLayer::touchesBegan(const std::vector<Touch*>& touches, Event*) {
    tell(input::TouchPhase::kBegan, touches);
}
void TouchableLayer::touchesMoved(const std::vector<Touch*>& touches, Event*) {
    tell(input::TouchPhase::kMoved, touches);
}
void TouchableLayer::touchesEnded(const std::vector<Touch*>& touches, Event*) {
    tell(input::TouchPhase::kEnded, touches);
}
void TouchableLayer::touchesCancelled(const std::vector<Touch*>& touches, Event*) {
    tell(input::TouchPhase::kCancelled, touches);
}

}  // namespace ve
