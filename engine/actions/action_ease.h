#pragma once
#include "engine/actions/action_interval.h"

namespace ve {

// Runs an interval action with its progress bent by a curve. The duration is the inner
// action's.
class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return m_inner.get(); }
    // The curve: progress 0..1 in, progress out.
    virtual float ease(float t) const = 0;

    bool initWithAction(ActionInterval* inner);

protected:
    RefPtr<ActionInterval> m_inner;
};

// Eases with a rate: EaseIn starts slowly (t^rate), EaseOut ends slowly (t^(1/rate)).
class EaseRateAction : public ActionEase {
public:
    bool initWithAction(ActionInterval* inner, float rate);
    float getRate() const { return m_rate; }
    void setRate(float rate) { m_rate = rate; }

protected:
    float m_rate = 1;
};

class EaseIn : public EaseRateAction {
public:
    // Null for a null action.
    static EaseIn* create(ActionInterval* action, float rate);
    float ease(float t) const override;
    EaseIn* copy() const override;
    // An EaseOut of the same rate over the reversed action: the slow part moves to the other end.
    ActionInterval* reverse() const override;
};

class EaseOut : public EaseRateAction {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    float ease(float t) const override;
    EaseOut* copy() const override;
    // An EaseIn of the same rate over the reversed action.
    ActionInterval* reverse() const override;
};

}  // namespace ve
