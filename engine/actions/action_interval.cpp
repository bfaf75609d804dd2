/*
 * Turns elapsed time into progress and applies it to a node's position, scale, skew, rotation,
 * opacity or visibility. Actions that change a node read its present state in startWithTarget;
 * step then feeds clamped progress to update, which works from that start and not from the
 * previous frame. Sequence and Spawn hand progress to their members through update, while
 * RepeatForever steps its inner action so that leftover time carries over. Start has to come
 * before step, and stop is passed down to running members so that they can restore what they
 * changed.
 */
#include "engine/actions/action_interval.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

namespace ve {

namespace {

// Lands exactly on `to` at the end, whatever the rounding on the way.
float lerp(float from, float to, float t) { return t >= 1 ? to : from + (to - from) * t; }

}  // namespace

// --- ActionInterval ---

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // A restart begins from zero, so one object can be run many times.
    m_elapsed = 0;
}

void ActionInterval::step(float dt) {
    m_elapsed += dt;
    // A duration of zero skips the division and counts as full progress. With duration 2, 0.5
    // elapsed gives 0.25, and 2.3 elapsed gives 1.15, clamped to 1 while m_elapsed keeps the
    // excess.
    float t = m_duration > 0 ? m_elapsed / m_duration : 1;
    update(std::clamp(t, 0.0f, 1.0f));
}

// --- DelayTime ---

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->m_duration = duration;
    return autoreleased(a);
}

DelayTime* DelayTime::copy() const { return create(m_duration); }
DelayTime* DelayTime::reverse() const { return create(m_duration); }

// --- MoveTo ---

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->m_duration = duration;
    a->m_end = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at the start and not at creation, so a move later in a Sequence begins where the
    // earlier members left the node.
    if (target) m_start = target->getPosition();
}

void MoveTo::update(float t) {
    if (m_target) m_target->setPosition(Vec2(lerp(m_start.x, m_end.x, t), lerp(m_start.y, m_end.y, t)));
}

// A copy takes the settings alone; its start position is read when the copy itself is started.
MoveTo* MoveTo::copy() const { return create(m_duration, m_end); }
MoveTo* MoveTo::reverse() const { return copy(); }

// --- MoveBy ---

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->m_duration = duration;
    a->m_delta = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) m_start = target->getPosition();
}

void MoveBy::update(float t) {
    // Computed from the start position each time, so rounding errors do not add up, and a position
    // set by other code during the move is overwritten. Start 10 with delta 4 gives 12 at t 0.5.
    if (m_target) m_target->setPosition(m_start + m_delta * t);
}

MoveBy* MoveBy::copy() const { return create(m_duration, m_delta); }
MoveBy* MoveBy::reverse() const { return create(m_duration, Vec2(-m_delta.x, -m_delta.y)); }

// --- ScaleTo ---

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->m_duration = duration;
    a->m_endX = scaleX;
    a->m_endY = scaleY;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!m_target) return;
    m_target->setScaleX(lerp(m_startX, m_endX, t));
    m_target->setScaleY(lerp(m_startY, m_endY, t));
}

ScaleTo* ScaleTo::copy() const { return create(m_duration, m_endX, m_endY); }
ScaleTo* ScaleTo::reverse() const { return copy(); }

// --- SkewTo ---

SkewTo* SkewTo::create(float duration, float skewX, float skewY) {
    auto* a = new SkewTo();
    a->m_duration = duration;
    a->m_endX = skewX;
    a->m_endY = skewY;
    return autoreleased(a);
}

void SkewTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    m_startX = target->getSkewX();
    m_startY = target->getSkewY();
}

void SkewTo::update(float t) {
    if (!m_target) return;
    m_target->setSkewX(lerp(m_startX, m_endX, t));
    m_target->setSkewY(lerp(m_startY, m_endY, t));
}

SkewTo* SkewTo::copy() const { return create(m_duration, m_endX, m_endY); }
SkewTo* SkewTo::reverse() const { return copy(); }

// --- RotateTo ---

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->m_duration = duration;
    a->m_end = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target ? target->getRotation() : 0;
    // From 350 to 10 the remainder is -340, which becomes a turn of 20; from 0 to 270 it becomes
    // -90. A remainder of -180 is raised to 180, while 180 itself stays.
    float turn = std::fmod(m_end - m_start, 360.0f);  // (-360, 360)
    if (turn > 180)
        turn -= 360;
    else if (turn <= -180)
        turn += 360;
    m_turn = turn;
}

void RotateTo::update(float t) {
    // Starting at 350 with a turn of 20, the node passes 360 halfway and is set to 10 at the end,
    // not 370.
    if (m_target) m_target->setRotation(t >= 1 ? m_end : m_start + m_turn * t);
}

RotateTo* RotateTo::copy() const { return create(m_duration, m_end); }
RotateTo* RotateTo::reverse() const { return copy(); }

// --- FadeTo ---

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->m_duration = duration;
    a->m_end = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The cast gives null for a node without an opacity. m_start then keeps its old value, which
    // goes unused because update makes the same check.
    if (auto* rgba = dynamic_cast<RGBAProtocol*>(target)) m_start = rgba->getOpacity();
}

void FadeTo::update(float t) {
    auto* rgba = dynamic_cast<RGBAProtocol*>(m_target);
    if (!rgba) return;
    // Rounds to the nearest step, where a plain cast would cut 254.9 down to 254. Fading from 255
    // to 0 gives 127.5 at t 0.5, which is set as 128.
    long v = std::lround(lerp(m_start, m_end, t));
    rgba->setOpacity(static_cast<uint8_t>(std::clamp(v, 0L, 255L)));
}

FadeTo* FadeTo::copy() const { return create(m_duration, m_end); }
FadeTo* FadeTo::reverse() const { return copy(); }

// --- Blink ---

Blink* Blink::create(float duration, unsigned times) {
    auto* a = new Blink();
    a->m_duration = duration;
    a->m_times = times;
    return autoreleased(a);
}

// Acts only while a blink is under way, so a stop after the normal end does not undo visibility
// set since by other code. It needs the old m_target, so callers run it before the base method
// replaces or clears that.
void Blink::restoreVisibility() {
    if (m_changedVisibility && m_target) m_target->setVisible(m_originalVisible);
    m_changedVisibility = false;
}

void Blink::startWithTarget(Node* target) {
    restoreVisibility();  // restarted without a stop: do not take a blinked-off state as original
    ActionInterval::startWithTarget(target);
    if (target) m_originalVisible = target->isVisible();
}

void Blink::stop() {
    restoreVisibility();
    ActionInterval::stop();
}

void Blink::update(float t) {
    if (!m_target) return;
    // The end is handled before the phase is worked out: with 3 blinks, t 1 would give phase 3.0,
    // whose fraction 0 means hidden.
    if (t >= 1 || m_times == 0) {
        m_target->setVisible(m_originalVisible);
        m_changedVisibility = false;
        return;
    }
    // With 2 blinks, t 0.3 gives phase 0.6, shown, and t 0.6 gives 1.2, hidden.
    float phase = t * static_cast<float>(m_times);
    m_target->setVisible(phase - std::floor(phase) >= 0.5f);
    m_changedVisibility = true;
}

Blink* Blink::copy() const { return create(m_duration, m_times); }
Blink* Blink::reverse() const { return copy(); }

// --- Sequence ---

Sequence* Sequence::create(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!first || !second) return nullptr;
    auto* a = new Sequence();
    a->m_members[0] = first;
    a->m_members[1] = second;
    a->m_duration = first->getDuration() + second->getDuration();
    // Members of 1 and 3 seconds give 0.25. A total of zero gives 0, so the first update finishes
    // the first member and goes on to the second.
    a->m_split = a->m_duration > 0 ? first->getDuration() / a->m_duration : 0;
    return autoreleased(a);
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    if (actions.empty()) return nullptr;
    if (actions.size() == 1) return create(actions[0], DelayTime::create(0));
    Sequence* s = create(actions[0], actions[1]);
    // Each new pair holds the one before it as its first member. A null entry makes create return
    // null, which ends the loop.
    for (size_t i = 2; s && i < actions.size(); ++i) s = create(s, actions[i]);
    return s;
}

void Sequence::startMember(int index) {
    m_members[index]->startWithTarget(m_target);
    m_current = index;
    m_currentRunning = true;
}

// The flag drops before the member's stop runs, so a nested call cannot stop the same member
// twice.
void Sequence::stopRunningMember() {
    if (!m_currentRunning) return;
    m_currentRunning = false;
    m_members[m_current]->stop();
}

void Sequence::startWithTarget(Node* target) {
    stopRunningMember();  // restarted without a stop: the member still gets to tidy up
    ActionInterval::startWithTarget(target);
    // The first member is not started here; -1 makes the next update do it.
    m_current = -1;
}

void Sequence::stop() {
    stopRunningMember();
    ActionInterval::stop();
}

void Sequence::update(float t) {
    if (t < m_split) {
        if (m_current == 1) return;  // forward only
        if (m_current == -1) startMember(0);
        // Rescales to the member's own 0..1: with a split of 0.25, t 0.1 becomes 0.4.
        m_members[0]->update(t / m_split);
        return;
    }
    if (m_current != 1) {
        // Finish the first member, even when this step jumped over all of it.
        if (m_current == -1) startMember(0);
        m_members[0]->update(1);
        // The first member has to stop before the second starts, so that anything it puts back,
        // such as visibility, is in place when the second reads its starting state.
        stopRunningMember();
        startMember(1);
    }
    // With a split of 0.25, t 0.55 becomes 0.4. A split of 1 means the second member takes no
    // time, so it gets full progress without a division by zero.
    m_members[1]->update(m_split < 1 ? (t - m_split) / (1 - m_split) : 1);
}

Sequence* Sequence::copy() const {
    Sequence* s = create(m_members[0]->copy(), m_members[1]->copy());
    // create adds up the members' durations, so a total changed later must be set again. The split
    // still comes from the members: 1 and 3 seconds played over 8 switch at 2.
    s->setDuration(m_duration);
    return s;
}

Sequence* Sequence::reverse() const {
    Sequence* s = create(m_members[1]->reverse(), m_members[0]->reverse());
    s->setDuration(m_duration);
    return s;
}

// --- Spawn ---

Spawn* Spawn::create(FiniteTimeAction* first, FiniteTimeAction* second) {
    if (!first || !second) return nullptr;
    float d1 = first->getDuration(), d2 = second->getDuration();
    auto* a = new Spawn();
    // Durations 1 and 3 wrap the first action with a 2-second delay, so one progress value suits
    // both members. Equal durations wrap neither.
    a->m_members[0] =
        d1 < d2 ? static_cast<FiniteTimeAction*>(Sequence::create(first, DelayTime::create(d2 - d1))) : first;
    a->m_members[1] =
        d2 < d1 ? static_cast<FiniteTimeAction*>(Sequence::create(second, DelayTime::create(d1 - d2))) : second;
    a->m_duration = std::max(d1, d2);
    return autoreleased(a);
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    if (actions.empty()) return nullptr;
    if (actions.size() == 1) return create(actions[0], DelayTime::create(0));
    Spawn* s = create(actions[0], actions[1]);
    for (size_t i = 2; s && i < actions.size(); ++i) s = create(s, actions[i]);
    return s;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_members[0]->startWithTarget(target);
    m_members[1]->startWithTarget(target);
    m_running = true;
}

void Spawn::stop() {
    // Members are stopped once for each start; a further stop passes them by.
    if (m_running) {
        m_running = false;
        m_members[0]->stop();
        m_members[1]->stop();
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    m_members[0]->update(t);
    m_members[1]->update(t);
}

Spawn* Spawn::copy() const {
    Spawn* s = create(m_members[0]->copy(), m_members[1]->copy());
    s->setDuration(m_duration);
    return s;
}

Spawn* Spawn::reverse() const {
    // Reversing a padded member puts its delay in front: a 1-second action beside a 3-second one
    // begins at 2 seconds when played backwards, and both still end together.
    Spawn* s = create(m_members[0]->reverse(), m_members[1]->reverse());
    s->setDuration(m_duration);
    return s;
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* a = new RepeatForever();
    a->m_inner = action;
    return autoreleased(a);
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_inner->startWithTarget(target);
    m_runTime = 0;
}

void RepeatForever::stop() {
    m_inner->stop();
    Action::stop();
}

void RepeatForever::restartInner() {
    // The stop lets the inner action tidy up before the next run reads its starting state. It also
    // clears the inner target, so the restart passes this action's own.
    m_inner->stop();
    m_inner->startWithTarget(m_target);
}

void RepeatForever::step(float dt) {
    const double duration = m_inner->getDuration();
    if (duration <= 0) {  // nothing to spread over time: one whole run per step
        // A zero duration would never use up m_runTime in the loop below, so this case has to
        // return first.
        m_inner->step(dt);
        restartInner();
        return;
    }
    m_runTime += dt;
    // With duration 1, 0.7 already played and a step of 1.5, m_runTime is 2.2: two runs are
    // finished and 0.2 is left for the third.
    for (int runs = 0; m_runTime >= duration; ++runs) {
        if (runs == kMaxRunsPerStep) {
            // A run far shorter than the step (a hostile file): the runs beyond the cap are
            // skipped, so one step costs a bounded amount of work.
            m_runTime = std::fmod(m_runTime, duration);
            break;
        }
        m_inner->step(static_cast<float>(duration));  // enough to reach the end from anywhere in the run
        restartInner();
        m_runTime -= duration;
    }
    // Bring the run to m_runTime; the inner action's own float clock only ever covers one run.
    m_inner->step(static_cast<float>(m_runTime - m_inner->getElapsed()));
}

// The copy repeats its own copy of the inner action and begins a fresh run; the time already
// played is not carried over.
RepeatForever* RepeatForever::copy() const { return create(m_inner->copy()); }
RepeatForever* RepeatForever::reverse() const { return create(m_inner->reverse()); }

}  // namespace ve
