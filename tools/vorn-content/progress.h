#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace vorn::content {

// One updating line on stderr while a command works through its files; silent when stderr is
// not a terminal (logs and test runs see only the summary on stdout).
class Progress {
public:
    explicit Progress(std::string verb);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Step(size_t done, size_t total, const std::string& name);
    // Ends the line so later output starts on a fresh one.
    void Finish();

private:
    std::string m_verb;
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last{};
};

}  // namespace vorn::content
