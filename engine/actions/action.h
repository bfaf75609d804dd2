#pragma once
#include "engine/base/ref.h"

namespace ve {

class Node;

// Base of every action. The action manager calls startWithTarget, then step(dt)
// each frame until isDone(), then stop(). Removing a running action stops it too.
class Action : public Ref {
public:
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt) = 0;
    // Progress 0..1 for finite actions.
    virtual void update(float /*t*/) {}
    virtual bool isDone() const { return true; }
    // A fresh action with the same parameters (autoreleased).
    virtual Action* copy() const = 0;

    Node* getTarget() const { return m_target; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    void setTarget(Node* t) { m_target = t; }
    int getTag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

protected:
    Action() = default;
    Node* m_target = nullptr;
    Node* m_originalTarget = nullptr;
    int m_tag = -1;
};

// An action with a duration (0 for instant actions).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void setDuration(float d) { m_duration = d; }
    // The action played backwards (autoreleased).
    virtual FiniteTimeAction* reverse() const = 0;
    FiniteTimeAction* copy() const override = 0;

protected:
    float m_duration = 0;
};

}  // namespace ve
