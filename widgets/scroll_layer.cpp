/*
 * Decides whether a touch is a scroll or belongs to the children, and reports both to a script
 * handler; the code here does not move the contents itself. touchBegan records the start,
 * touchMoved turns the touch into a scroll once it has travelled far enough along the axis, and
 * touchEnded or touchCancelled closes it. While m_isScrolling is false events go on to the
 * children; once it is true they only produce handler calls.
 */
#include "widgets/scroll_layer.h"

#include <cmath>

#include "engine/app/director.h"
#include "engine/input/touch.h"

ScrollLayer* ScrollLayer::nodeWithScroll(bool vertical) {
    auto* layer = new ScrollLayer();
    return ve::autoreleasedIfInit(layer, layer->init() && layer->initWithScroll(vertical));
}

bool ScrollLayer::initWithScroll(bool vertical) {
    TouchNode* contents = TouchNode::touchNode();
    if (!contents) return false;
    contents->setRelativeSize(ve::Size(1, 1));
    addChild(contents);
    m_contentsNode = contents;
    m_isVertical = vertical;
    return true;
}

bool ScrollLayer::isTouchInMyRect(ve::Touch* touch) {
    if (!touch) return false;
    const ve::Vec2 local = convertToNodeSpace(ve::Director::getInstance()->convertToGL(touch->getLocationInView()));
    const ve::Size& size = getContentSize();
    return m_scrollRect.value_or(ve::Rect(0, 0, size.width, size.height)).containsPoint(local);
}

void ScrollLayer::setScrollRect(float x, float y, float width, float height) {
    m_scrollRect = ve::Rect(x, y, width, height);
}

void ScrollLayer::registerScrollHandler(ve::ScriptHandler handler) {
    unregisterScrollHandler();
    m_scrollHandler = std::move(handler);
}

template <class... A>
void ScrollLayer::tell(const A&... args) {
    if (!m_scrollHandler) return;
    ve::RefPtr<ve::Node> hold(this);  // the script may remove the layer
    m_scrollHandler.call(0, args...);
}

void ScrollLayer::setIsScrolling(bool scrolling) {
    // The handler runs before the flag changes, so during the call m_isScrolling still has its old
    // value.
    tell(scrolling ? kScrollBegan : kScrollEnded, 0);
    m_isScrolling = scrolling;
}

bool ScrollLayer::touchBegan(ve::Touch* touch, ve::Event* event) {
    if (!isTouchInMyRect(touch)) return false;
    ve::RefPtr<ve::Node> hold(this);
    m_touchStart = converted(touch->getLocationInView());
    tell(kTouchBegan);
    // With inertia updates on, a new touch becomes a scroll at once and the children do not
    // receive it.
    if (m_scrollHandler && m_updateByInertia)
        setIsScrolling(true);
    else
        TouchNode::touchBegan(touch, event);  // the enabled flag gates the children only
    return true;
}

bool ScrollLayer::touchMoved(ve::Touch* touch, ve::Event* event) {
    const ve::Vec2 current = converted(touch->getLocationInView());
    if (!m_isScrolling) {
        // Measured from the start of the touch, not from the previous move, so a slow drag still
        // adds up to a scroll.
        if (std::fabs(alongAxis(current - m_touchStart)) < kScrollThreshold) {
            // Not a scroll (yet): the child holding the touch follows it, so a button the
            // finger slides off lets go without a click.
            VornTouchHandler::touchMoved(touch, event);
            return true;
        }
        ve::RefPtr<ve::Node> hold(this);
        VornTouchHandler::touchCancelled(touch, nullptr);  // the child that had the touch loses it
        // This move only announces the scroll; distances are reported from the next move on.
        setIsScrolling(true);
        return true;
    }
    // Reports the step since the previous event, not the total distance.
    tell(kScrollMoved, alongAxis(current - converted(touch->getPreviousLocationInView())));
    return true;
}

bool ScrollLayer::touchEnded(ve::Touch* touch, ve::Event* event) {
    ve::RefPtr<ve::Node> hold(this);
    tell(kTouchEnded);
    if (!m_isScrolling) return VornTouchHandler::touchEnded(touch, event);
    setIsScrolling(false);
    return true;
}

bool ScrollLayer::touchCancelled(ve::Touch* touch, ve::Event* event) {
    // A cancelled touch sends no kTouchEnded, but a running scroll still gets its kScrollEnded.
    if (!m_isScrolling) return VornTouchHandler::touchCancelled(touch, event);
    ve::RefPtr<ve::Node> hold(this);
    setIsScrolling(false);
    return true;
}

void ScrollLayer::onExit() {
    // The handler is still registered while the base class exits. A layer that enters again needs
    // a new registration.
    ClipLayer::onExit();
    unregisterScrollHandler();
}
