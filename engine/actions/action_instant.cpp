#include "engine/actions/action_instant.h"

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

}  // namespace ve
