/*
 * Turns the library's running count of script errors into a decision to stop, keeping recent error
 * times from frame to frame.
 */
#include "host/script_error_bound.h"

namespace vorn::host {

bool ScriptErrorBound::afterFrame(double gameTime, int errorCount) {
    if (errorCount <= m_seen) return false;
    for (; m_seen < errorCount; ++m_seen) m_recent.push_back(gameTime);
    if (m_policy == ScriptErrorPolicy::kStop) {
        m_reason = "a script error (--on-script-error stop)";
        return true;
    }
    while (!m_recent.empty() && gameTime - m_recent.front() >= kWindowSeconds) m_recent.pop_front();
    // Errors at 0, 1, 2, 3 and 10 s do not end the run: at 10 the first has aged out, leaving
    // four.
    if (static_cast<int>(m_recent.size()) < kErrors) return false;
    m_reason = std::to_string(m_recent.size()) + " script errors within " +
               std::to_string(static_cast<int>(kWindowSeconds)) + " s of game time";
    return true;
}

}  // namespace vorn::host
