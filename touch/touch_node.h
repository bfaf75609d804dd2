#pragma once
#include "engine/nodes/node.h"
#include "touch/vorn_touch_handler.h"

// A node that is its own touch handler and can be switched off. Most widgets derive from it.
// A disabled touch node claims nothing, which also hides its whole subtree from touches.
class TouchNode : public ve::Node, public VornTouchHandler {
public:
    // Autoreleased, enabled, with an empty content size.
    static TouchNode* touchNode();

    virtual bool getIsEnabled() const { return m_isEnabled; }
    virtual void setIsEnabled(bool enabled) { m_isEnabled = enabled; }

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;

protected:
    TouchNode();
    ~TouchNode() override = default;

private:
    bool m_isEnabled = true;
};
