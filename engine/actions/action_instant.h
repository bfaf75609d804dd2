#pragma once
#include <functional>

#include "engine/actions/action.h"

namespace ve {

// An action that does all its work at once: the first step applies update(1) and it is done.
class ActionInstant : public FiniteTimeAction {
public:
    void step(float dt) override;
    bool isDone() const override { return true; }
    ActionInstant* copy() const override = 0;
    ActionInstant* reverse() const override = 0;
};

// Makes the target visible. Effect code can disable a show it built, which turns it into a
// no-op without reshaping the sequence around it.
class Show : public ActionInstant {
public:
    static Show* create();
    void update(float t) override;
    Show* copy() const override;  // keeps the disabled switch
    // A Hide; a disabled show's reverse is a plain Hide as well.
    ActionInstant* reverse() const override;

    void setDisabled(bool disabled) { m_disabled = disabled; }
    bool isDisabled() const { return m_disabled; }

private:
    bool m_disabled = false;
};

// Makes the target invisible.
class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float t) override;
    Hide* copy() const override;
    ActionInstant* reverse() const override;  // a Show
};

// Calls a function with the node running it, once each time the action runs: the end of a
// sequence, a step between two moves. The node is kept alive for the call. An action stopped
// before its turn (its node removed and cleaned up) never calls, and lets go of the function
// when it goes.
class CallFunction : public ActionInstant {
public:
    using Function = std::function<void(Node* target)>;
    static CallFunction* create(Function fn);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    CallFunction* copy() const override;     // calls the same function
    CallFunction* reverse() const override;  // a copy: calling has no way back

private:
    Function m_function;
    bool m_called = false;
};

}  // namespace ve
