/*
 * Sets both targets on start; stop clears only the current one.
 */
#include "engine/actions/action.h"

namespace ve {

void Action::startWithTarget(Node* target) {
    m_originalTarget = target;
    m_target = target;
}

void Action::stop() { m_target = nullptr; }

}  // namespace ve
