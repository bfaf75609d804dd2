#pragma once
#include <string>

#include "engine/actions/action_interval.h"
#include "touch/touch_node.h"

class Scale9Sprite;

// A horizontal bar: a nine-slice sprite whose width is the gauge's width times a percentage
// (clamped to 0..100 for drawing; the value itself is kept as given). The bar fills from the left.
class Gauge : public TouchNode {
public:
    // The arguments are those of Scale9Sprite::spriteWithFile. Null when the file does not load.
    static Gauge* gaugeWithFile(const std::string& file, float x, float y, float w, float h, bool stretch);
    // Replaces the bar.
    bool initWithFile(const std::string& file, float x, float y, float w, float h, bool stretch);

    void setPercentage(float percentage);
    float getPercentage() const { return m_percentage; }
    Scale9Sprite* getBar() const { return m_bar; }

    // Only a gauge sized relative to its parent resizes its bar here; a fixed-size gauge
    // updates it at the next setPercentage.
    void onContentSizeChanged() override;

protected:
    Gauge() = default;
    ~Gauge() override = default;

private:
    void resizeBar();

    float m_percentage = 0;
    Scale9Sprite* m_bar = nullptr;  // a child: the child list holds it
};

// Animates a gauge's percentage from where it stands when started (0 when it is full, so a
// full gauge fills up again) to a target. Other targets are left alone.
class ActionGaugeTo : public ve::ActionInterval {
public:
    static ActionGaugeTo* actionWithDuration(float duration, float to);
    void startWithTarget(ve::Node* target) override;
    void update(float t) override;
    ActionGaugeTo* copy() const override;
    // A To action has no absolute way back: a copy.
    ActionGaugeTo* reverse() const override;
    float getTo() const { return m_to; }

private:
    float m_to = 0;
    float m_from = 0;
};

// Animates a gauge's percentage between two given values. Other targets are left alone.
class ActionGaugeFromTo : public ve::ActionInterval {
public:
    static ActionGaugeFromTo* actionWithDuration(float duration, float from, float to);
    void update(float t) override;
    ActionGaugeFromTo* copy() const override;
    // From the end back to the start.
    ActionGaugeFromTo* reverse() const override;
    float getFrom() const { return m_from; }
    float getTo() const { return m_to; }

private:
    float m_to = 0;
    float m_from = 0;
};
