/*
 * Makes a node its own touch target.
 */
#include "touch/touch_node.h"

TouchNode* TouchNode::touchNode() {
    TouchNode* node = new TouchNode();
    node->init();
    node->autorelease();
    return node;
}

TouchNode::TouchNode() { setTarget(this); }

bool TouchNode::touchBegan(ve::Touch* touch, ve::Event* event) {
    // Only the beginning is checked: a touch claimed before disabling still gets its later phases.
    if (!getIsEnabled()) return false;
    return VornTouchHandler::touchBegan(touch, event);
}
