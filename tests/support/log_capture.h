#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/log.h"

namespace vorn::test {

// Collects the engine's log lines while it lives; the previous sink comes back after.
class LogCapture {
public:
    LogCapture() {
        m_previous = ve::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    ~LogCapture() { ve::setLogSink(std::move(m_previous)); }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }
    // Lines that contain `text`.
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    ve::LogSink m_previous;
};

}  // namespace vorn::test
