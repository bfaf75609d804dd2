#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vorn::host {

// Watches a package folder, with every folder below it, for saved changes, with inotify. Editors save in bursts (a temporary file, a rename, a second write), so a
// change is reported once no event has come for kSettle, or kLongest after the first event
// of a burst at the latest. Hidden files and editor backups ("name~", "4913") are ignored. A
// package folder removed and made anew (a build writing it again) is watched again.
class PackageWatch {
public:
    static constexpr std::chrono::milliseconds kSettle{60};
    static constexpr std::chrono::milliseconds kLongest{250};
    using Clock = std::chrono::steady_clock;

    PackageWatch() = default;
    ~PackageWatch();
    PackageWatch(const PackageWatch&) = delete;
    PackageWatch& operator=(const PackageWatch&) = delete;

    // False with a reason when the package cannot be watched (a zip cannot: it stays open).
    bool start(const std::string& packagePath, std::string* error);

    // Non-blocking: reads what inotify has; when a burst of changes is over at `now`, the files
    // it touched (relative to the package folder, sorted), and an empty list otherwise.
    std::vector<std::string> poll(Clock::time_point now = Clock::now());

private:
    void watchTree(const std::string& dir, const std::string& relative);
    void readEvents(Clock::time_point now);
    static bool ignored(const std::string& name);

    int m_fd = -1;
    std::map<int, std::string> m_folders;  // watch descriptor -> folder relative to the package ("" or "a/b/")
    std::string m_root;
    bool m_rootGone = false;  // the package's folder was removed; watched again when it is back
    std::vector<std::string> m_changed;
    Clock::time_point m_first, m_last;
};

}  // namespace vorn::host
