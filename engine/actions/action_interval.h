#pragma once
#include <cstdint>
#include <vector>

#include "engine/actions/action.h"
#include "engine/base/geometry.h"

namespace ve {

// An action spread over its duration. Each step adds dt to the elapsed time and calls
// update(elapsed / duration), clamped to 0..1; a zero duration goes straight to 1.
// No step is special: the first step after a start counts its dt like every other, so
// step(a) then step(b) lands where step(a + b) does, and restarting an action and stepping
// it by the time left over from its last run keeps it in phase.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_elapsed >= m_duration; }
    ActionInterval* copy() const override = 0;
    ActionInterval* reverse() const override = 0;

    // Time since the start, not clamped to the duration.
    float getElapsed() const { return m_elapsed; }

protected:
    float m_elapsed = 0;
};

// Does nothing for its duration; also pads the shorter member of a Spawn.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* copy() const override;
    DelayTime* reverse() const override;  // a copy
};

// Moves the target from where it is when started to an absolute position.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* copy() const override;
    // A To action has no absolute way back: its reverse is a copy (it ends where it would have).
    MoveTo* reverse() const override;

    const Vec2& getEndPosition() const { return m_end; }
    void setEndPosition(const Vec2& p) { m_end = p; }

private:
    Vec2 m_start, m_end;
};

// Moves the target by an offset from where it is when started.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* copy() const override;
    MoveBy* reverse() const override;  // moves by the opposite offset
    const Vec2& getDelta() const { return m_delta; }

private:
    Vec2 m_start, m_delta;
};

// Scales the target to absolute horizontal and vertical scales.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* copy() const override;
    ScaleTo* reverse() const override;  // a copy, as for every To action

    float getEndScaleX() const { return m_endX; }
    float getEndScaleY() const { return m_endY; }
    void setEndScaleX(float s) { m_endX = s; }
    void setEndScaleY(float s) { m_endY = s; }

private:
    float m_startX = 1, m_startY = 1, m_endX = 1, m_endY = 1;
};

// Skews the target to absolute angles in degrees, straight from the current values.
class SkewTo : public ActionInterval {
public:
    static SkewTo* create(float duration, float skewX, float skewY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    SkewTo* copy() const override;
    SkewTo* reverse() const override;  // a copy
    float getEndSkewX() const { return m_endX; }
    float getEndSkewY() const { return m_endY; }

private:
    float m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
};

// Turns the target to an angle in degrees (clockwise) the short way round: it never turns
// more than 180 degrees (exactly 180 turns clockwise). At the end the rotation is exactly
// the given angle, which may differ from the turned-through value by whole turns.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* copy() const override;
    RotateTo* reverse() const override;  // a copy
    float getEndAngle() const { return m_end; }

private:
    float m_start = 0, m_turn = 0, m_end = 0;
};

// Fades a target that has an opacity (RGBAProtocol) to an absolute opacity. Targets without
// one are left alone.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* copy() const override;
    FadeTo* reverse() const override;  // a copy
    uint8_t getEndOpacity() const { return m_end; }

private:
    uint8_t m_start = 255, m_end = 255;
};

// Blinks the target `times` times over the duration: each blink hides it for the first half
// of its slice and shows it for the second. The visibility it had when started comes back
// at the end and whenever the blink is stopped early.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Blink* copy() const override;
    Blink* reverse() const override;  // a copy: a blink looks the same both ways
    unsigned getTimes() const { return m_times; }

private:
    void restoreVisibility();
    unsigned m_times = 1;
    bool m_originalVisible = true;
    bool m_changedVisibility = false;  // started and not yet put back
};

// Runs the first action, then the second. The duration is the sum; each member gets the same
// share of the duration if it is changed later. An instant member at a boundary runs exactly
// once, at its point in time: a step that jumps over a member still runs it to its end, so
// every member starts and ends in order. Progress only moves forward within a run.
class Sequence : public ActionInterval {
public:
    // Null if either is null.
    static Sequence* create(FiniteTimeAction* first, FiniteTimeAction* second);
    // Nested pairs from the left: ((a, b), c)... A single action is paired with a zero
    // delay. Null for an empty list or a null entry.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Sequence* copy() const override;
    // The reversed members in the opposite order.
    Sequence* reverse() const override;

    FiniteTimeAction* getFirst() const { return m_members[0].get(); }
    FiniteTimeAction* getSecond() const { return m_members[1].get(); }

private:
    void startMember(int index);
    void stopRunningMember();

    RefPtr<FiniteTimeAction> m_members[2];
    float m_split = 0;   // the first member's share of the duration
    int m_current = -1;  // the member started last in this run, -1 before the first
    bool m_currentRunning = false;
};

// Runs two actions at once. The duration is the longer one's; the shorter one is padded
// with a DelayTime (it becomes a Sequence of the two), so both members end together.
class Spawn : public ActionInterval {
public:
    static Spawn* create(FiniteTimeAction* first, FiniteTimeAction* second);
    // Nested pairs from the left, as Sequence does.
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Spawn* copy() const override;
    Spawn* reverse() const override;  // both members reversed

    // After padding.
    FiniteTimeAction* getFirst() const { return m_members[0].get(); }
    FiniteTimeAction* getSecond() const { return m_members[1].get(); }

private:
    RefPtr<FiniteTimeAction> m_members[2];
    bool m_running = false;
};

// Repeats an interval action without end. The time within the current run is kept in double
// precision and every restart begins with the time left over from the run before, so runs
// never drift from the total time stepped, however many frames pass. A step plays every run
// it spans, up to kMaxRunsPerStep; whole runs beyond that are skipped.
class RepeatForever : public Action {
public:
    static constexpr int kMaxRunsPerStep = 1000;
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RepeatForever* copy() const override;
    RepeatForever* reverse() const;  // repeats the reversed action
    ActionInterval* getInnerAction() const { return m_inner.get(); }

private:
    void restartInner();
    RefPtr<ActionInterval> m_inner;
    double m_runTime = 0;
};

}  // namespace ve
