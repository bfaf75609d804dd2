#pragma once
#include "touch/touch_node.h"

// Draws its children only inside a rectangle of its own: the content size, with its
// lower-left corner at the origin (node space), through the GL scissor test. Clip layers
// nested in each other draw only in the intersection of their rectangles; an empty
// intersection draws nothing of the layer or its children. The rectangle is taken as
// axis-aligned on the screen (no rotation of the layer or its ancestors).
class ClipLayer : public TouchNode {
public:
    static ClipLayer* node();

    const ve::Vec2& getOrigin() const { return m_origin; }
    void setOrigin(float x, float y) { m_origin = ve::Vec2(x, y); }

    // Inside the rectangle whose lower-left corner is the anchor point (in points) and whose
    // size is the content size, edges included.
    bool isTouchInMyRect(ve::Touch* touch) override;
    void visit() override;

protected:
    ClipLayer() = default;
    ~ClipLayer() override = default;

private:
    ve::Vec2 m_origin;
};
