/*
 * Passes touches down the node tree and remembers, level by level, which child took each one. The
 * default touchBegan walks the target's visible children and records the claimant in a table;
 * moved, ended and cancelled then look the touch up there instead of testing positions again.
 * Since each handler keeps its own table, a touch follows the same chain of handlers down to the
 * object that claimed it.
 */
#include "touch/vorn_touch_handler.h"

#include "engine/app/director.h"

void TouchClaimTable::record(ve::Touch* touch, VornTouchHandler* handler) {
    Claim& c = m_claims[touch];
    c.handler = handler;
    c.target = ve::RefPtr<ve::Node>(handler ? handler->getTarget() : nullptr);
}

VornTouchHandler* TouchClaimTable::claimant(ve::Touch* touch) const {
    auto it = m_claims.find(touch);
    return it == m_claims.end() ? nullptr : it->second.handler;
}

TouchClaimTable::Claim TouchClaimTable::take(ve::Touch* touch) {
    auto it = m_claims.find(touch);
    if (it == m_claims.end()) return Claim();
    Claim c = std::move(it->second);
    m_claims.erase(it);
    return c;
}

std::vector<std::pair<ve::Touch*, TouchClaimTable::Claim>> TouchClaimTable::takeAll(VornTouchHandler* handler) {
    std::vector<std::pair<ve::Touch*, Claim>> taken;
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        if (!handler || it->second.handler == handler) {
            taken.emplace_back(it->first, std::move(it->second));
            it = m_claims.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void TouchClaimTable::cancel(VornTouchHandler* handler) {
    // All entries leave the table before the first call, so a claimant that re-enters
    // finds a consistent table.
    for (auto& [touch, claim] : takeAll(handler)) claim.handler->touchCancelled(touch, nullptr);
}

bool TouchClaimTable::forwardMoved(ve::Touch* touch, ve::Event* event) const {
    auto it = m_claims.find(touch);
    if (it == m_claims.end()) return false;
    // The callback may drop this entry and its reference; this copy keeps the target node alive
    // until the call returns.
    ve::RefPtr<ve::Node> hold = it->second.target;
    return it->second.handler->touchMoved(touch, event);
}

bool TouchClaimTable::forwardEnded(ve::Touch* touch, ve::Event* event) {
    // With the entry already gone, a claimant that re-enters cannot be told twice; the local Claim
    // keeps its target alive through the call.
    Claim c = take(touch);
    if (!c.handler) return false;
    c.handler->touchEnded(touch, event);
    return true;
}

bool TouchClaimTable::forwardCancelled(ve::Touch* touch, ve::Event* event) {
    Claim c = take(touch);
    if (!c.handler) return false;
    c.handler->touchCancelled(touch, event);
    return true;
}

VornTouchHandler::~VornTouchHandler() { m_claimedTouches.clear(); }

bool VornTouchHandler::isTouchInMyRect(ve::Touch* touch) {
    if (!m_target || !touch) return false;
    ve::Vec2 world = ve::Director::getInstance()->convertToGL(touch->getLocationInView());
    // The test runs in the target's own space, where content starts at (0, 0): with a size of 100
    // by 50, local (100, 50) is inside and (101, 50) is not.
    ve::Vec2 local = m_target->convertToNodeSpace(world);
    const ve::Size& size = m_target->getContentSize();
    return ve::Rect(0, 0, size.width, size.height).containsPoint(local);
}

bool VornTouchHandler::touchBegan(ve::Touch* touch, ve::Event* event) {
    // The target's own rectangle is not tested, so a child lying outside it can still claim the
    // touch.
    if (!m_target || !m_target->isVisible()) return false;
    // Topmost first: children are kept in drawing order. A child's callback may add or
    // remove children, so the walk runs over a held copy and skips children taken away.
    const std::vector<ve::Node*>& live = m_target->getChildren();
    const std::vector<ve::RefPtr<ve::Node>> children(live.begin(), live.end());
    for (size_t i = children.size(); i-- > 0;) {
        ve::Node* child = children[i].get();
        if (!child || child->getParent() != m_target || !child->isVisible()) continue;
        VornTouchHandler* handler = fromObject(child);
        if (!handler) continue;
        if (handler->touchBegan(touch, event)) {
            // Recorded only after the child has claimed; until then the held copy above keeps the
            // child alive, and afterwards the table's reference does.
            m_claimedTouches.record(touch, handler);
            return true;
        }
    }
    return false;
}

bool VornTouchHandler::touchMoved(ve::Touch* touch, ve::Event* event) {
    return m_claimedTouches.forwardMoved(touch, event);
}

bool VornTouchHandler::touchEnded(ve::Touch* touch, ve::Event* event) {
    return m_claimedTouches.forwardEnded(touch, event);
}

bool VornTouchHandler::touchCancelled(ve::Touch* touch, ve::Event* event) {
    return m_claimedTouches.forwardCancelled(touch, event);
}
