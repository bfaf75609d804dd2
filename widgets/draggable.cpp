/*
 * Turns touches into began, moved and ended calls to a script function. touchBegan claims a touch
 * inside the rectangle and sets m_dragging; while that flag is set the later phases report through
 * tell instead of going to TouchNode. Leaving the scene drops the handler, so a node that comes
 * back needs it registered again.
 */
#include "widgets/draggable.h"

#include "engine/app/director.h"
#include "engine/input/touch.h"

Draggable* Draggable::draggable() {
    auto* node = new Draggable();
    node->setIsEnabled(false);
    return ve::autoreleasedIfInit(node, node->init());
}

void Draggable::registerDragHandler(ve::ScriptHandler handler) {
    unregisterDragHandler();
    m_dragHandler = std::move(handler);
}

void Draggable::tell(int event, float dx, float dy) {
    if (!m_dragHandler) return;
    ve::RefPtr<ve::Node> hold(this);  // the script may remove the node
    if (event == kDragMoved)
        m_dragHandler.call(0, event, dx, dy);
    else
        m_dragHandler.call(0, event, 0, 0);
}

bool Draggable::touchBegan(ve::Touch* touch, ve::Event* event) {
    // A disabled node refuses the touch outright, without offering it to TouchNode.
    if (!getIsEnabled()) return false;
    if (!isTouchInMyRect(touch)) return TouchNode::touchBegan(touch, event);
    m_dragging = true;
    tell(kDragBegan, 0, 0);
    return true;
}

bool Draggable::touchMoved(ve::Touch* touch, ve::Event* event) {
    if (!m_dragging) return TouchNode::touchMoved(touch, event);
    // The parent's space, where the position lives (world space for a node without parent).
    const ve::Director* director = ve::Director::getInstance();
    ve::Vec2 current = director->convertToGL(touch->getLocationInView());
    ve::Vec2 previous = director->convertToGL(touch->getPreviousLocationInView());
    if (const ve::Node* parent = getParent()) {
        // Both points are converted before they are subtracted, which takes out the parent's scale
        // and rotation: under a parent scaled by 2, a finger move of 10 gives a delta of 5.
        current = parent->convertToNodeSpace(current);
        previous = parent->convertToNodeSpace(previous);
    }
    tell(kDragMoved, current.x - previous.x, current.y - previous.y);
    return true;
}

bool Draggable::endDrag() {
    // Cleared before the call, so a script that starts other work from the ended event finds the
    // drag already over.
    m_dragging = false;
    tell(kDragEnded, 0, 0);
    return true;
}

bool Draggable::touchEnded(ve::Touch* touch, ve::Event* event) {
    return m_dragging ? endDrag() : TouchNode::touchEnded(touch, event);
}

bool Draggable::touchCancelled(ve::Touch* touch, ve::Event* event) {
    return m_dragging ? endDrag() : TouchNode::touchCancelled(touch, event);
}

void Draggable::onExit() {
    TouchNode::onExit();
    unregisterDragHandler();
}
