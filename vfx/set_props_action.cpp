/*
 * Stores a pose and writes it to the target in one go at the start, which gives the tweens that
 * follow in a sequence known values to start from.
 */
#include "vfx/set_props_action.h"

#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

SetPropsAction* SetPropsAction::action(const ve::Vec2& position, float rotation, float scaleX, float scaleY,
                                       const ve::Vec2& anchor, float skewX, float skewY, uint8_t opacity) {
    auto* a = new SetPropsAction();
    a->init(position, rotation, scaleX, scaleY, anchor, skewX, skewY, opacity);
    // The caller gets an autoreleased action and must retain it to keep it.
    a->autorelease();
    return a;
}

bool SetPropsAction::init(const ve::Vec2& position, float rotation, float scaleX, float scaleY, const ve::Vec2& anchor,
                          float skewX, float skewY, uint8_t opacity) {
    m_position = position;
    m_rotation = rotation;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_anchor = anchor;
    m_skewX = skewX;
    m_skewY = skewY;
    m_opacity = opacity;
    return true;
}

void SetPropsAction::startWithTarget(ve::Node* target) {
    ve::ActionInstant::startWithTarget(target);
    // The base class is told of a null target as well; only the pose is skipped.
    if (!target) return;
    target->setPosition(m_position);
    target->setRotation(m_rotation);
    target->setScaleX(m_scaleX);
    target->setScaleY(m_scaleY);
    target->setAnchorPoint(m_anchor);
    target->setSkewX(m_skewX);
    target->setSkewY(m_skewY);
    // Opacity is not reached through Node, so a target without RGBAProtocol takes the rest of the
    // pose and ignores this value.
    if (auto* rgba = dynamic_cast<ve::RGBAProtocol*>(target)) rgba->setOpacity(m_opacity);
}

SetPropsAction* SetPropsAction::copy() const {
    // Built from the current fields, so a position or scale changed through the setters carries
    // over to the copy.
    return action(m_position, m_rotation, m_scaleX, m_scaleY, m_anchor, m_skewX, m_skewY, m_opacity);
}
