/*
 * Shows a percentage as the width of a child sprite and lets actions animate it. setPercentage
 * stores the value and resizeBar turns it into a width, a path shared by direct calls and by both
 * actions' updates. The actions differ in their start: one reads it from the gauge when started,
 * the other is given it.
 */
#include "widgets/gauge.h"

#include "widgets/scale9_sprite.h"

Gauge* Gauge::gaugeWithFile(const std::string& file, float x, float y, float w, float h, bool stretch) {
    auto* g = new Gauge();
    return ve::autoreleasedIfInit(g, g->init() && g->initWithFile(file, x, y, w, h, stretch));
}

bool Gauge::initWithFile(const std::string& file, float x, float y, float w, float h, bool stretch) {
    if (m_bar) {
        removeChild(m_bar, true);
        m_bar = nullptr;
    }
    Scale9Sprite* bar = Scale9Sprite::spriteWithFile(file, x, y, w, h, stretch);
    // The old bar is already gone here, so after a failed load the gauge has none and resizeBar
    // does nothing.
    if (!bar) return false;
    m_bar = bar;
    addChild(m_bar);
    return true;
}

void Gauge::setPercentage(float percentage) {
    m_percentage = percentage;
    resizeBar();
}

void Gauge::resizeBar() {
    if (!m_bar) return;
    // A gauge 200 wide at 25 gets a bar 50 wide; 150 gives 1.5, which is cut to 1, the full width.
    float fraction = m_percentage / 100;
    if (fraction >= 1) fraction = 1;
    if (fraction <= 0) fraction = 0;
    const ve::Size& size = getContentSize();
    m_bar->setContentSize(ve::Size(size.width * fraction, size.height));
}

void Gauge::onContentSizeChanged() {
    TouchNode::onContentSizeChanged();
    if (isRelativeSize()) resizeBar();
}

// --- actions ---

namespace {

// Both actions drive only gauges.
void setGaugePercentage(ve::Node* target, float percentage) {
    if (auto* gauge = dynamic_cast<Gauge*>(target)) gauge->setPercentage(percentage);
}

}  // namespace

ActionGaugeTo* ActionGaugeTo::actionWithDuration(float duration, float to) {
    auto* a = new ActionGaugeTo();
    a->m_duration = duration;
    a->m_to = to;
    return ve::autoreleased(a);
}

void ActionGaugeTo::startWithTarget(ve::Node* target) {
    ActionInterval::startWithTarget(target);
    if (auto* gauge = dynamic_cast<Gauge*>(target)) {
        const float current = gauge->getPercentage();
        // Only exactly 100 counts as full: towards 40, a gauge at 100 runs from 0 to 40, while one
        // at 99 runs down from 99.
        m_from = current == 100 ? 0 : current;
    }
}

// Linear in t: from 20 to 80, t = 0.5 sets 50.
void ActionGaugeTo::update(float t) { setGaugePercentage(m_target, m_from + (m_to - m_from) * t); }

ActionGaugeTo* ActionGaugeTo::copy() const {
    ActionGaugeTo* a = actionWithDuration(m_duration, m_to);
    // Starting the copy on a gauge overwrites this with that gauge's own percentage.
    a->m_from = m_from;
    return a;
}

ActionGaugeTo* ActionGaugeTo::reverse() const { return copy(); }

ActionGaugeFromTo* ActionGaugeFromTo::actionWithDuration(float duration, float from, float to) {
    auto* a = new ActionGaugeFromTo();
    a->m_duration = duration;
    a->m_from = from;
    a->m_to = to;
    return ve::autoreleased(a);
}

void ActionGaugeFromTo::update(float t) { setGaugePercentage(m_target, m_from + (m_to - m_from) * t); }

ActionGaugeFromTo* ActionGaugeFromTo::copy() const { return actionWithDuration(m_duration, m_from, m_to); }

// The ends are swapped, so 20 to 80 becomes 80 to 20 over the same duration.
ActionGaugeFromTo* ActionGaugeFromTo::reverse() const { return actionWithDuration(m_duration, m_to, m_from); }
