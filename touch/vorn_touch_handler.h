#pragma once
#include <map>
#include <vector>

#include "engine/base/ref.h"
#include "engine/input/event.h"
#include "engine/input/touch.h"
#include "engine/nodes/node.h"

class VornTouchHandler;

// Which handler claimed each touch, with one reference on that handler's target node
// per entry (the node is remembered, so a later setTarget cannot unbalance the count).
class TouchClaimTable {
public:
    struct Claim {
        VornTouchHandler* handler = nullptr;
        ve::RefPtr<ve::Node> target;
    };

    // Records `handler` for the touch; an earlier claimant of the same touch is
    // dropped silently (its target reference goes, it is not told).
    void record(ve::Touch* touch, VornTouchHandler* handler);
    VornTouchHandler* claimant(ve::Touch* touch) const;
    // Removes the entry and hands it over; the target reference goes when the Claim does.
    Claim take(ve::Touch* touch);
    // Removes and hands over the entries of `handler`, or every entry when it is null.
    std::vector<std::pair<ve::Touch*, Claim>> takeAll(VornTouchHandler* handler);
    // Sends touchCancelled with a null event to each claimant `takeAll(handler)` removes.
    void cancel(VornTouchHandler* handler);
    size_t size() const { return m_claims.size(); }
    bool empty() const { return m_claims.empty(); }
    void clear() { m_claims.clear(); }

    // Later phases for the touch's claimant: moved answers the claimant's result;
    // ended and cancelled remove the entry before calling it and answer true.
    // All three answer false when the touch has no claimant.
    bool forwardMoved(ve::Touch* touch, ve::Event* event) const;
    bool forwardEnded(ve::Touch* touch, ve::Event* event);
    bool forwardCancelled(ve::Touch* touch, ve::Event* event);

private:
    std::map<ve::Touch*, Claim> m_claims;
};

// The touch-handler interface of every interactive object. It is embedded in an engine
// object (usually a node) that carries the reference count.
// The default touchBegan forwards the touch to the target's children, topmost visible
// child first, and remembers which child claimed it; the later phases follow that claim.
class VornTouchHandler {
public:
    VornTouchHandler() = default;
    VornTouchHandler(const VornTouchHandler&) = delete;
    VornTouchHandler& operator=(const VornTouchHandler&) = delete;
    // Releases the claimed children's targets; sends no cancellations.
    virtual ~VornTouchHandler();

    // Whether the touch lies in the target's content rectangle (all edges inside).
    virtual bool isTouchInMyRect(ve::Touch* touch);
    // True claims the touch.
    virtual bool touchBegan(ve::Touch* touch, ve::Event* event);
    // True when the touch was claimed in this subtree and passed on (moved: the claimant's result).
    virtual bool touchMoved(ve::Touch* touch, ve::Event* event);
    virtual bool touchEnded(ve::Touch* touch, ve::Event* event);
    virtual bool touchCancelled(ve::Touch* touch, ve::Event* event);

    void setTarget(ve::Node* node) { m_target = node; }
    ve::Node* getTarget() const { return m_target; }
    // The child handler that claimed the touch through this one, or null.
    VornTouchHandler* getClaimant(ve::Touch* touch) const { return m_claimedTouches.claimant(touch); }

    // Cross-casts between an engine object and its handler part (null when it has none).
    static VornTouchHandler* fromObject(ve::Ref* object) { return dynamic_cast<VornTouchHandler*>(object); }
    static ve::Ref* objectOf(VornTouchHandler* handler) { return dynamic_cast<ve::Ref*>(handler); }

protected:
    ve::Node* m_target = nullptr;  // not owned
    TouchClaimTable m_claimedTouches;
};

// Holds the object embedding a handler for a scope, so a handler that gets itself
// removed from inside its own callback is not destroyed while that callback runs.
class HandlerHold {
public:
    explicit HandlerHold(VornTouchHandler* handler) : m_object(VornTouchHandler::objectOf(handler)) {}

private:
    ve::RefPtr<ve::Ref> m_object;
};
