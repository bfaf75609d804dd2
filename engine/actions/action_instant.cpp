/*
 * Applies visibility changes and function calls in a single update, whatever the progress value.
 * When stepped alone, an action gets update(1) from step; inside a sequence or spawn the parent
 * calls update directly, so the work sits there.
 */
#include "engine/actions/action_instant.h"

#include "engine/base/ref.h"
#include "engine/nodes/node.h"

namespace ve {

void ActionInstant::step(float) { update(1); }

Show* Show::create() {
    auto* a = new Show();
    a->autorelease();
    return a;
}

void Show::update(float) {
    if (m_target && !m_disabled) m_target->setVisible(true);
}

Show* Show::copy() const {
    Show* a = create();
    a->m_disabled = m_disabled;
    return a;
}

ActionInstant* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() {
    auto* a = new Hide();
    a->autorelease();
    return a;
}

void Hide::update(float) {
    if (m_target) m_target->setVisible(false);
}

Hide* Hide::copy() const { return create(); }

ActionInstant* Hide::reverse() const { return Show::create(); }

CallFunction* CallFunction::create(Function fn) {
    auto* a = new CallFunction();
    a->m_function = std::move(fn);
    a->autorelease();
    return a;
}

void CallFunction::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    // Cleared at each start, so a repeated sequence calls the function once in every run.
    m_called = false;
}

void CallFunction::update(float) {
    if (m_called || !m_target || !m_function) return;
    // Set before the call, so an update made from inside the function cannot call it again.
    m_called = true;
    // The function may remove the node (and stop this action): both live to the end of the call.
    RefPtr<Node> target(m_target);
    RefPtr<CallFunction> self(this);
    Function fn = m_function;
    fn(target.get());
}

CallFunction* CallFunction::copy() const { return create(m_function); }

CallFunction* CallFunction::reverse() const { return copy(); }

}  // namespace ve
