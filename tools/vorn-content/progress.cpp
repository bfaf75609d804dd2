/*
 * Draws one status line in place on stderr: Step overwrites it at a limited rate, and Finish, also
 * run by the destructor, ends it only if something was drawn.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace vorn::content {

namespace {
// Redrawing more often than this only costs terminal time.
constexpr std::chrono::milliseconds kRedrawInterval{50};
constexpr size_t kMaxShownName = 60;
}  // namespace

Progress::Progress(std::string verb) : m_verb(std::move(verb)), m_enabled(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Finish(); }

void Progress::Step(size_t done, size_t total, const std::string& name) {
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call and done == total bypass the limit, so the line appears at once and reaches
    // its final count.
    if (m_shown && done != total && now - m_last < kRedrawInterval) return;
    m_last = now;
    std::string shown = name;
    // Keeps the tail: a 70-byte name shows as "..." and its last 57 bytes.
    if (shown.size() > kMaxShownName) shown = "..." + shown.substr(shown.size() - (kMaxShownName - 3));
    const unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 100;
    std::fprintf(stderr, "\r%s %zu/%zu (%u%%) %s\x1b[K", m_verb.c_str(), done, total, percent, shown.c_str());
    std::fflush(stderr);
    m_shown = true;
}

void Progress::Finish() {
    if (!m_shown) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_shown = false;
}

}  // namespace vorn::content
