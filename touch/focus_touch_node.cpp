/*
 * Each touch phase is dispatched to the node's own handler list, and handler changes queued
 * meanwhile are applied before the answer goes back.
 */
#include "touch/focus_touch_node.h"

FocusTouchNode* FocusTouchNode::focusTouchNode() {
    FocusTouchNode* node = new FocusTouchNode();
    node->init();
    node->autorelease();
    return node;
}

bool FocusTouchNode::afterDispatch(bool answer) {
    // The dispatch has already returned here, so its mark is restored; inside an outer dispatch
    // this call does nothing and the queues wait.
    processPendingHandlers();
    return answer;
}

bool FocusTouchNode::touchBegan(ve::Touch* touch, ve::Event* event) {
    return afterDispatch(dispatchTouchBegan(touch, event));
}

bool FocusTouchNode::touchMoved(ve::Touch* touch, ve::Event* event) {
    return afterDispatch(dispatchTouchMoved(touch, event));
}

bool FocusTouchNode::touchEnded(ve::Touch* touch, ve::Event* event) {
    return afterDispatch(dispatchTouchEnded(touch, event));
}

bool FocusTouchNode::touchCancelled(ve::Touch* touch, ve::Event* event) {
    return afterDispatch(dispatchTouchCancelled(touch, event));
}
