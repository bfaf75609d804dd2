#include "touch/focus_touch_node.h"

FocusTouchNode* FocusTouchNode::focusTouchNode() {
    FocusTouchNode* node = new FocusTouchNode();
    node->init();
    node->autorelease();
    return node;
}

bool FocusTouchNode::touchBegan(ve::Touch* touch, ve::Event* event) {
    bool claimed = dispatchTouchBegan(touch, event);
    processPendingHandlers();
    return claimed;
}

bool FocusTouchNode::touchMoved(ve::Touch* touch, ve::Event* event) {
    bool result = dispatchTouchMoved(touch, event);
    processPendingHandlers();
    return result;
}

bool FocusTouchNode::touchEnded(ve::Touch* touch, ve::Event* event) {
    bool result = dispatchTouchEnded(touch, event);
    processPendingHandlers();
    return result;
}

bool FocusTouchNode::touchCancelled(ve::Touch* touch, ve::Event* event) {
    bool result = dispatchTouchCancelled(touch, event);
    processPendingHandlers();
    return result;
}
