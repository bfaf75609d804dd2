#pragma once
#include <cstdint>

#include "engine/actions/action_instant.h"
#include "engine/base/geometry.h"

// An instant action that applies a whole pose at once when it starts: position, rotation,
// scale, anchor, skew and (on nodes that have one) opacity. Effect and animation files begin
// every layer with it.
class SetPropsAction : public ve::ActionInstant {
public:
    // Note the argument order, which differs from the order the pose is applied in.
    static SetPropsAction* action(const ve::Vec2& position, float rotation, float scaleX, float scaleY,
                                  const ve::Vec2& anchor, float skewX, float skewY, uint8_t opacity);
    bool init(const ve::Vec2& position, float rotation, float scaleX, float scaleY, const ve::Vec2& anchor, float skewX,
              float skewY, uint8_t opacity);

    // Sets position, rotation, scale x, scale y, anchor, skew x, skew y, then the opacity.
    void startWithTarget(ve::Node* target) override;
    SetPropsAction* copy() const override;
    SetPropsAction* reverse() const override { return copy(); }

    // The parts the effect delegate re-bases on a node of the scripts.
    virtual const ve::Vec2& getPosition() const { return m_position; }
    virtual void setPosition(const ve::Vec2& p) { m_position = p; }
    virtual float getScaleX() const { return m_scaleX; }
    virtual void setScaleX(float s) { m_scaleX = s; }
    virtual float getScaleY() const { return m_scaleY; }
    virtual void setScaleY(float s) { m_scaleY = s; }

    float getRotation() const { return m_rotation; }
    const ve::Vec2& getAnchor() const { return m_anchor; }
    float getSkewX() const { return m_skewX; }
    float getSkewY() const { return m_skewY; }
    uint8_t getOpacity() const { return m_opacity; }

protected:
    SetPropsAction() = default;

private:
    ve::Vec2 m_position;
    float m_scaleX = 1;
    float m_scaleY = 1;
    float m_rotation = 0;
    ve::Vec2 m_anchor;
    float m_skewX = 0;
    float m_skewY = 0;
    uint8_t m_opacity = 255;
};
