#pragma once
#include <deque>
#include <string>

#include "host/host_options.h"

namespace vorn::host {

// When a run ends because of script errors. The game restarts from its patch scene after
// each one, as on a device; the runner lets that happen until kErrors of them fall within
// kWindowSeconds of game time (or at the first, with kStop). A run of a set frame count that
// had any script error ends with kExitStatus too.
class ScriptErrorBound {
public:
    static constexpr int kErrors = 5;
    static constexpr double kWindowSeconds = 10;
    static constexpr int kExitStatus = 3;

    explicit ScriptErrorBound(ScriptErrorPolicy policy) : m_policy(policy) {}

    // After each frame: the game time at its end and the library's count of script errors so
    // far. True when the run must stop now; reason() then says why.
    bool afterFrame(double gameTime, int errorCount);
    int errors() const { return m_seen; }
    const std::string& reason() const { return m_reason; }

private:
    ScriptErrorPolicy m_policy;
    int m_seen = 0;
    std::deque<double> m_recent;  // game times of the errors within the window
    std::string m_reason;
};

}  // namespace vorn::host
