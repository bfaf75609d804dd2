/*
 * Keeps a list of handlers and a map from each claimed touch to its claimant. A beginning touch is
 * offered to the newest handler first until one claims it; its later phases go to that claimant
 * alone. While a dispatch runs, additions and removals wait in two queues, so the walk over the
 * list stays steady, and the owner must call processPendingHandlers() after the dispatch to apply
 * them. The list and both queues hold one reference per entry on the handler's object, and a claim
 * holds one on its touch.
 */
#include "touch/vorn_touch_handler_list.h"

#include <algorithm>

#include "touch/vorn_touch_handler.h"

namespace {

bool contains(const std::vector<VornTouchHandler*>& list, VornTouchHandler* h) {
    return std::find(list.begin(), list.end(), h) != list.end();
}

void retainObject(VornTouchHandler* h) { ve::safeRetain(VornTouchHandler::objectOf(h)); }
void releaseObject(VornTouchHandler* h) { ve::safeRelease(VornTouchHandler::objectOf(h)); }

void releaseAll(std::vector<VornTouchHandler*>& list) {
    std::vector<VornTouchHandler*> gone;
    // The list is emptied before any release, since a release can destroy an object whose
    // destructor comes back to this list.
    gone.swap(list);
    for (VornTouchHandler* h : gone) releaseObject(h);
}

}  // namespace

// Marks the span of one dispatch step; restores the previous state, so a step nested in
// another (a handler dispatching into the same list) leaves the outer one marked.
class VornTouchHandlerList::DispatchStep {
public:
    explicit DispatchStep(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~DispatchStep() { m_flag = m_previous; }

private:
    bool& m_flag;
    bool m_previous;
};

VornTouchHandlerList::VornTouchHandlerList() {
    m_handlers.reserve(4);
    m_handlersToAdd.reserve(4);
    m_handlersToRemove.reserve(4);
}

VornTouchHandlerList::~VornTouchHandlerList() { removeAllHandlers(); }

void VornTouchHandlerList::addHandler(ve::Ref* object) {
    VornTouchHandler* h = VornTouchHandler::fromObject(object);
    if (!h || isHandlerAdded(h)) return;
    doAddHandler(h);
}

void VornTouchHandlerList::removeHandler(ve::Ref* object) {
    VornTouchHandler* h = VornTouchHandler::fromObject(object);
    if (!h || !isHandlerAdded(h)) return;
    doRemoveHandler(h);
}

bool VornTouchHandlerList::isHandlerAdded(VornTouchHandler* h) const {
    // Answers as if the queues were already applied: a handler waiting for removal counts as
    // absent, so it can be added again during the same dispatch and then sits in both queues.
    return contains(m_handlersToAdd, h) || (contains(m_handlers, h) && !contains(m_handlersToRemove, h));
}

void VornTouchHandlerList::doAddHandler(VornTouchHandler* h) {
    std::vector<VornTouchHandler*>& list = m_dispatching ? m_handlersToAdd : m_handlers;
    if (contains(list, h)) return;
    retainObject(h);
    list.push_back(h);
}

void VornTouchHandlerList::doRemoveHandler(VornTouchHandler* h) {
    if (m_dispatching) {
        auto added = std::find(m_handlersToAdd.begin(), m_handlersToAdd.end(), h);
        // A handler still waiting to be added is just taken out of that queue; it has no place in
        // the list that would need a queued removal.
        if (added != m_handlersToAdd.end()) {
            m_handlersToAdd.erase(added);
            releaseObject(h);
        } else if (!contains(m_handlersToRemove, h)) {
            retainObject(h);
            m_handlersToRemove.push_back(h);
        }
        return;
    }
    HandlerHold hold(h);
    cancelClaimedTouch(h);
    // Looked up only after the cancellations, because a claimant may remove itself from its
    // touchCancelled; the entry and its reference are then already gone.
    auto it = std::find(m_handlers.begin(), m_handlers.end(), h);
    if (it == m_handlers.end()) return;
    m_handlers.erase(it);
    releaseObject(h);
}

void VornTouchHandlerList::cancelClaimedTouch(VornTouchHandler* h) {
    // The entries leave the map before the calls: a claimant that changes the lists from
    // its touchCancelled finds a consistent map.
    std::vector<ve::Touch*> touches;
    for (auto it = m_claimedTouches.begin(); it != m_claimedTouches.end();) {
        if (it->second == h) {
            touches.push_back(it->first);
            it = m_claimedTouches.erase(it);
        } else {
            ++it;
        }
    }
    HandlerHold hold(h);
    for (ve::Touch* t : touches) {
        h->touchCancelled(t, nullptr);
        // Gives back the reference taken when the claim was recorded.
        t->release();
    }
}

void VornTouchHandlerList::cancelClaimedTouches() {
    std::map<ve::Touch*, VornTouchHandler*> claims;
    claims.swap(m_claimedTouches);
    for (auto& [touch, handler] : claims) {
        HandlerHold hold(handler);
        handler->touchCancelled(touch, nullptr);
        touch->release();
    }
}

void VornTouchHandlerList::processPendingHandlers() {
    // In a nested dispatch the outer walk is still using the list, so the queues stay until the
    // outermost step is over.
    if (m_dispatching) return;
    // Taken out first: a handler's cancellation may call removeAllHandlers().
    std::vector<VornTouchHandler*> toRemove;
    toRemove.swap(m_handlersToRemove);
    for (VornTouchHandler* h : toRemove) doRemoveHandler(h);
    // Drops the queue's own references; doRemoveHandler has released the list's reference
    // separately.
    releaseAll(toRemove);
    // Taken only after the removals, so a removeAllHandlers() from a cancellation also clears the
    // waiting additions. A handler in both queues is thus removed first and then appended as the
    // newest.
    std::vector<VornTouchHandler*> toAdd;
    toAdd.swap(m_handlersToAdd);
    for (VornTouchHandler* h : toAdd) doAddHandler(h);
    releaseAll(toAdd);
}

void VornTouchHandlerList::removeAllHandlers() {
    // Tells a dispatchTouchBegan still on the stack that the list it walks has been cleared.
    ++m_generation;
    cancelClaimedTouches();
    releaseAll(m_handlers);
    releaseAll(m_handlersToAdd);
    releaseAll(m_handlersToRemove);
}

bool VornTouchHandlerList::hasAnyHandler() const {
    // Queued removals are distinct members of the list, so comparing sizes is enough: 3 handlers
    // with 2 removals leave one, 3 with 3 leave none.
    return !m_handlersToAdd.empty() || m_handlersToRemove.size() < m_handlers.size();
}

VornTouchHandler* VornTouchHandlerList::getClaimant(ve::Touch* touch) const {
    auto it = m_claimedTouches.find(touch);
    return it == m_claimedTouches.end() ? nullptr : it->second;
}

bool VornTouchHandlerList::dispatchTouchBegan(ve::Touch* touch, ve::Event* event) {
    if (!touch) return false;
    DispatchStep step(m_dispatching);
    ve::RefPtr<ve::Touch> holdTouch(touch);
    auto stale = m_claimedTouches.find(touch);
    if (stale != m_claimedTouches.end()) {
        // The same touch object begins again while still claimed: the old claim is over.
        VornTouchHandler* earlier = stale->second;
        // Erased before the call, so a removeAllHandlers() from the callback does not cancel this
        // claim or release its touch a second time.
        m_claimedTouches.erase(stale);
        HandlerHold hold(earlier);
        earlier->touchCancelled(touch, nullptr);
        touch->release();
    }
    // Read after the stale claim's callback, so only a clearing during the walk below ends it
    // early.
    const uint64_t generation = m_generation;
    for (size_t i = m_handlers.size(); i-- > 0;) {
        VornTouchHandler* h = m_handlers[i];
        HandlerHold hold(h);
        bool claimed = h->touchBegan(touch, event);
        // Every handler is gone (removeAllHandlers from inside the call): a claim still takes the
        // touch, so it reaches nothing else, but nothing is recorded for the cleared registry.
        if (m_generation != generation) return claimed;
        if (!claimed) continue;
        auto it = m_claimedTouches.find(touch);
        if (it == m_claimedTouches.end()) {
            touch->retain();
            m_claimedTouches.emplace(touch, h);
        } else {
            // An entry found here comes from a nested dispatch of the same touch; the new claimant
            // takes over its single touch reference, so there is no second retain.
            it->second = h;
        }
        return true;
    }
    return false;
}

bool VornTouchHandlerList::dispatchTouchMoved(ve::Touch* touch, ve::Event* event) {
    DispatchStep step(m_dispatching);
    VornTouchHandler* h = getClaimant(touch);
    if (!h) return false;
    HandlerHold hold(h);
    return h->touchMoved(touch, event);
}

bool VornTouchHandlerList::finishClaim(ve::Touch* touch, ve::Event* event, bool ended) {
    DispatchStep step(m_dispatching);
    VornTouchHandler* h = getClaimant(touch);
    if (!h) return false;
    HandlerHold hold(h);
    // The callback may clear the claim and with it the claim's touch reference; this one keeps the
    // touch valid for the lookup that follows.
    ve::RefPtr<ve::Touch> holdTouch(touch);
    // The claim stays in the map during the call, so getClaimant() still answers with this handler
    // from inside the callback.
    bool result = ended ? h->touchEnded(touch, event) : h->touchCancelled(touch, event);
    // The callback may have cleared every claim (removeAllHandlers): check again.
    auto it = m_claimedTouches.find(touch);
    if (it != m_claimedTouches.end() && it->second == h) {
        m_claimedTouches.erase(it);
        touch->release();
    }
    return result;
}

bool VornTouchHandlerList::dispatchTouchEnded(ve::Touch* touch, ve::Event* event) {
    return finishClaim(touch, event, true);
}

bool VornTouchHandlerList::dispatchTouchCancelled(ve::Touch* touch, ve::Event* event) {
    return finishClaim(touch, event, false);
}
