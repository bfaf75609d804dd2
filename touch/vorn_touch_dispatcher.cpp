/*
 * Connects one shared handler registry to the engine. An implementation object receives the
 * engine's callbacks, dispatches them to its handler list and then applies the queued list
 * changes. The outer object registers that delegate on an addition and takes it off when a removal
 * leaves the list empty.
 */
#include "touch/vorn_touch_dispatcher.h"

bool VornTouchDispatcherImpl::touchBegan(ve::Touch* touch, ve::Event* event) {
    bool claimed = dispatchTouchBegan(touch, event);
    processPendingHandlers();
    // In exclusive mode an unclaimed touch is still answered with true; its later phases find no
    // claimant and reach no handler.
    return claimed || m_exclusive;
}

void VornTouchDispatcherImpl::touchMoved(ve::Touch* touch, ve::Event* event) {
    dispatchTouchMoved(touch, event);
    processPendingHandlers();
}

void VornTouchDispatcherImpl::touchEnded(ve::Touch* touch, ve::Event* event) {
    dispatchTouchEnded(touch, event);
    processPendingHandlers();
}

void VornTouchDispatcherImpl::touchCancelled(ve::Touch* touch, ve::Event* event) {
    dispatchTouchCancelled(touch, event);
    processPendingHandlers();
}

VornTouchDispatcher* VornTouchDispatcher::ms_instance = nullptr;

VornTouchDispatcher* VornTouchDispatcher::sharedDispatcher() {
    if (!ms_instance) ms_instance = new VornTouchDispatcher();
    return ms_instance;
}

void VornTouchDispatcher::purgeSharedDispatcher() {
    VornTouchDispatcher* d = ms_instance;
    // Forgotten before the release, so code running during the teardown cannot fetch the dying
    // instance.
    ms_instance = nullptr;
    ve::safeRelease(d);
}

VornTouchDispatcher::VornTouchDispatcher() : m_impl(new VornTouchDispatcherImpl()) {}

VornTouchDispatcher::~VornTouchDispatcher() {
    if (isRegistered()) ve::TouchDispatcher::getInstance()->removeDelegate(m_impl);
    // The engine may still hold the object while its dispatch runs; it goes with that reference.
    m_impl->release();
    if (ms_instance == this) ms_instance = nullptr;
}

bool VornTouchDispatcher::isRegistered() const {
    // hasInstance() is asked first, so getInstance() is not reached when the engine's dispatcher
    // does not exist.
    return ve::TouchDispatcher::hasInstance() && ve::TouchDispatcher::getInstance()->hasDelegate(m_impl);
}

void VornTouchDispatcher::setDelegatePriority(int priority) {
    // Stored even while unregistered, because the next registration reads it from here.
    m_impl->setDelegatePriority(priority);
    if (isRegistered()) ve::TouchDispatcher::getInstance()->setPriority(m_impl, priority);
}

void VornTouchDispatcher::addHandler(ve::Ref* object) {
    m_impl->addHandler(object);
    if (!isRegistered())
        ve::TouchDispatcher::getInstance()->addTargetedDelegate(m_impl, m_impl->getDelegatePriority(), true);
}

void VornTouchDispatcher::removeHandler(ve::Ref* object) {
    m_impl->removeHandler(object);
    unregisterWhenEmpty();
}

void VornTouchDispatcher::removeAllHandlers() {
    m_impl->removeAllHandlers();
    unregisterWhenEmpty();
}

void VornTouchDispatcher::unregisterWhenEmpty() {
    if (m_impl->getHandlers().empty() && isRegistered()) ve::TouchDispatcher::getInstance()->removeDelegate(m_impl);
}
