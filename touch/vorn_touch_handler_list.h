#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/base/ref.h"
#include "engine/input/event.h"
#include "engine/input/touch.h"

class VornTouchHandler;

// A registry of top-level touch handlers with claim-based dispatch: a beginning touch is
// offered to the handlers newest first, the first that claims it gets its later phases.
// Additions and removals asked for during a dispatch step wait until the step ends and
// are then applied, removals first. Shared by the dispatcher's implementation object and
// the focus node.
//
// Each handler in a list holds one reference on the object embedding it; each claim holds
// one reference on its touch.
class VornTouchHandlerList {
public:
    // `object`: an engine object that also implements VornTouchHandler; others and null are ignored.
    void addHandler(ve::Ref* object);
    void removeHandler(ve::Ref* object);
    // Cancels every claim (null event) and empties all lists at once, also during a dispatch.
    void removeAllHandlers();

    bool isHandlerAdded(VornTouchHandler* handler) const;
    void doAddHandler(VornTouchHandler* handler);
    void doRemoveHandler(VornTouchHandler* handler);
    void processPendingHandlers();
    void cancelClaimedTouch(VornTouchHandler* handler);
    void cancelClaimedTouches();

    // One dispatch step each. Began answers whether a handler claimed the touch (also one
    // that cleared every list from inside its callback: the touch is taken, no claim is
    // recorded); the others answer the claimant's own result, false without a claim.
    bool dispatchTouchBegan(ve::Touch* touch, ve::Event* event);
    bool dispatchTouchMoved(ve::Touch* touch, ve::Event* event);
    bool dispatchTouchEnded(ve::Touch* touch, ve::Event* event);
    bool dispatchTouchCancelled(ve::Touch* touch, ve::Event* event);

    // A handler is or will be listed once pending changes are applied.
    bool hasAnyHandler() const;
    const std::vector<VornTouchHandler*>& getHandlers() const { return m_handlers; }
    VornTouchHandler* getClaimant(ve::Touch* touch) const;
    bool isDispatching() const { return m_dispatching; }

protected:
    VornTouchHandlerList();
    // Runs removeAllHandlers(): every claimant receives touchCancelled with a null event.
    ~VornTouchHandlerList();
    VornTouchHandlerList(const VornTouchHandlerList&) = delete;
    VornTouchHandlerList& operator=(const VornTouchHandlerList&) = delete;

private:
    class DispatchStep;
    bool finishClaim(ve::Touch* touch, ve::Event* event, bool ended);

    bool m_dispatching = false;
    std::vector<VornTouchHandler*> m_handlers;  // registration order, oldest first
    std::vector<VornTouchHandler*> m_handlersToAdd;
    std::vector<VornTouchHandler*> m_handlersToRemove;
    std::map<ve::Touch*, VornTouchHandler*> m_claimedTouches;
    // removeAllHandlers() may run from inside a handler's callback while a step walks
    // m_handlers. It bumps this counter; the step compares it after every call it makes
    // and stops at once when it changed, touching none of the cleared entries.
    uint64_t m_generation = 0;
};
