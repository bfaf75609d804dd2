#pragma once
#include <optional>

#include "engine/script/script_engine.h"
#include "widgets/clip_layer.h"

// A clip layer with a contents node that turns a touch into a scroll: after 5 points of
// travel along its axis (or at once in inertia mode) the touch is taken from the child that
// had it and the scroll is reported to a script function, which moves the contents itself.
// While no scroll runs, touches inside the layer reach its children (moves included), so
// buttons in a list work until the finger travels.
//
// The script function is called with one number for touches, kTouchBegan (4) when one
// begins inside the layer and kTouchEnded (5) when one it holds ends; and with two numbers
// for the scroll: (kScrollBegan 0, 0), (kScrollMoved 1, delta) for every move, (kScrollEnded
// 2, 0). Deltas are view pixels taken through the layer's transform: along x positive is
// to the right, along y positive is down the screen.
class ScrollLayer : public ClipLayer {
public:
    enum Event {
        kScrollBegan = 0,
        kScrollMoved = 1,
        kScrollEnded = 2,
        kScrollStopInertia = 3,
        kTouchBegan = 4,
        kTouchEnded = 5
    };
    static constexpr float kScrollThreshold = 5.0f;

    // Null when the contents node cannot be made.
    static ScrollLayer* nodeWithScroll(bool vertical);
    bool initWithScroll(bool vertical);

    // A touch node that keeps the layer's content size; scripts add the list to it and move it.
    TouchNode* getContentsNode() const { return m_contentsNode; }

    // Inside the scroll rectangle once one is set, else inside the content size; edges included.
    bool isTouchInMyRect(ve::Touch* touch) override;
    virtual bool getIsScrolling() const { return m_isScrolling; }
    // Tells the script (kScrollBegan or kScrollEnded) even when the state does not change.
    virtual void setIsScrolling(bool scrolling);
    virtual bool getIsVertical() const { return m_isVertical; }
    virtual void setIsVertical(bool vertical) { m_isVertical = vertical; }

    // Held until replaced, unregistered, the layer leaves the running scene or goes.
    void registerScrollHandler(ve::ScriptHandler handler);
    void unregisterScrollHandler() { m_scrollHandler.reset(); }
    int getScrollHandler() const { return m_scrollHandler.id(); }
    // Node space; the touch rectangle from now on.
    void setScrollRect(float x, float y, float width, float height);
    // On (with a script function): a scroll starts as the touch begins; children get no touches.
    void setUpdateByInertia(bool on) { m_updateByInertia = on; }
    bool getUpdateByInertia() const { return m_updateByInertia; }

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    bool touchMoved(ve::Touch* touch, ve::Event* event) override;
    bool touchEnded(ve::Touch* touch, ve::Event* event) override;
    bool touchCancelled(ve::Touch* touch, ve::Event* event) override;

    void draw() override {}
    void onExit() override;

protected:
    ScrollLayer() = default;
    ~ScrollLayer() override = default;

private:
    // The touch's view location taken into node space without the flip to GL coordinates.
    ve::Vec2 converted(const ve::Vec2& viewPoint) const { return convertToNodeSpace(viewPoint); }
    float alongAxis(const ve::Vec2& v) const { return m_isVertical ? v.y : v.x; }
    template <class... A>
    void tell(const A&... args);

    bool m_isScrolling = false;
    bool m_isVertical = false;
    TouchNode* m_contentsNode = nullptr;  // a child
    ve::Vec2 m_touchStart;
    std::optional<ve::Rect> m_scrollRect;
    ve::ScriptHandler m_scrollHandler;
    bool m_updateByInertia = false;
};
