/*
 * Bends the progress of an inner interval action by a power curve. Start and stop go to both the
 * wrapper and the inner action, but time runs in the wrapper alone: its step reaches update, which
 * passes the curved progress straight to the inner update. An inner action must be set by
 * initWithAction before the start.
 */
#include "engine/actions/action_ease.h"

#include <cmath>

namespace ve {

bool ActionEase::initWithAction(ActionInterval* inner) {
    if (!inner) return false;
    m_inner = inner;
    m_duration = inner->getDuration();
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void ActionEase::stop() {
    m_inner->stop();
    ActionInterval::stop();
}

// With rate 2, progress 0.5 reaches the inner action as 0.25 under EaseIn and about 0.71 under
// EaseOut.
void ActionEase::update(float t) { m_inner->update(ease(t)); }

bool EaseRateAction::initWithAction(ActionInterval* inner, float rate) {
    m_rate = rate;
    return ActionEase::initWithAction(inner);
}

namespace {

// A null inner action makes initWithAction return false, and that result decides what
// autoreleasedIfInit hands back.
template <class Ease>
Ease* makeEase(ActionInterval* inner, float rate) {
    auto* e = new Ease();
    return autoreleasedIfInit(e, e->initWithAction(inner, rate));
}

// Copies and reverses keep a duration that was changed after creation.
template <class Ease>
Ease* withDuration(Ease* e, float duration) {
    e->setDuration(duration);
    return e;
}

}  // namespace

EaseIn* EaseIn::create(ActionInterval* action, float rate) { return makeEase<EaseIn>(action, rate); }
float EaseIn::ease(float t) const { return std::pow(t, m_rate); }
// The inner action is copied too, because a shared one would mix the running state of both eases.
EaseIn* EaseIn::copy() const { return withDuration(create(m_inner->copy(), m_rate), m_duration); }
ActionInterval* EaseIn::reverse() const {
    return withDuration(EaseOut::create(m_inner->reverse(), m_rate), m_duration);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate) { return makeEase<EaseOut>(action, rate); }
float EaseOut::ease(float t) const { return std::pow(t, 1 / m_rate); }
EaseOut* EaseOut::copy() const { return withDuration(create(m_inner->copy(), m_rate), m_duration); }
ActionInterval* EaseOut::reverse() const {
    return withDuration(EaseIn::create(m_inner->reverse(), m_rate), m_duration);
}

}  // namespace ve
