#pragma once
#include "engine/script/script_engine.h"
#include "touch/touch_node.h"

// Reports a drag that starts inside its rectangle to a script function, as deltas in its
// parent's space, so adding them to the node's position keeps it under the finger whatever
// the parent's transform; the script moves the node. The node's own rectangle wins over its
// children. A new draggable node is disabled: scripts enable it with setIsEnabled(true).
//
// The script function is called with (kDragBegan 0, 0, 0), (kDragMoved 1, dx, dy) for each
// move and (kDragEnded 2, 0, 0) when the touch ends or is cancelled.
class Draggable : public TouchNode {
public:
    enum Event { kDragBegan = 0, kDragMoved = 1, kDragEnded = 2 };

    static Draggable* draggable();

    // Held until replaced, unregistered, the node leaves the running scene or goes.
    void registerDragHandler(ve::ScriptHandler handler);
    void unregisterDragHandler() { m_dragHandler.reset(); }
    int getDragHandler() const { return m_dragHandler.id(); }
    bool isDragging() const { return m_dragging; }

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    bool touchMoved(ve::Touch* touch, ve::Event* event) override;
    bool touchEnded(ve::Touch* touch, ve::Event* event) override;
    bool touchCancelled(ve::Touch* touch, ve::Event* event) override;
    void onExit() override;

protected:
    Draggable() = default;
    ~Draggable() override = default;

private:
    bool endDrag();
    void tell(int event, float dx, float dy);

    ve::ScriptHandler m_dragHandler;
    bool m_dragging = false;  // one flag for every touch
};
