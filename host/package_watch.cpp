/*
 * Turns raw inotify events into one sorted list of changed paths for each burst of saves. start()
 * opens the descriptor and watchTree() maps each watched folder to its relative path; from then on
 * poll() drains the queue through readEvents(), which collects names and the times of the first
 * and last event. Nothing runs between calls, so a change is noticed only as often as poll() is
 * called.
 */
#include "host/package_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorn::host {

namespace {
// IN_IGNORED, which readEvents() relies on, needs no bit here: the kernel sends it whatever the
// mask.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

bool isDirectory(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

PackageWatch::~PackageWatch() {
    if (m_fd >= 0) close(m_fd);
}

bool PackageWatch::ignored(const std::string& name) {
    return name.empty() || name[0] == '.' || name.back() == '~' || name == "4913";
}

bool PackageWatch::start(const std::string& packagePath, std::string* error) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        *error = std::string("cannot watch the package: inotify: ") + std::strerror(errno);
        return false;
    }
    // A zip stays open in the library for the run: only a folder's files can change under it.
    if (!isDirectory(packagePath)) {
        *error = "--watch needs a package folder, not " + packagePath;
        return false;
    }
    m_root = packagePath.back() == '/' ? packagePath : packagePath + "/";
    watchTree(m_root, "");
    // The map is empty only when the root's own watch failed, and watchTree() returns at once in
    // that case, so errno still holds the reason.
    if (m_folders.empty()) {
        *error = "cannot watch the package " + packagePath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void PackageWatch::watchTree(const std::string& dir, const std::string& relative) {
    // The watch comes before the listing, so a folder made in between shows up as an event at
    // least. If both see it, inotify gives the same descriptor again and the map entry is just
    // rewritten.
    int wd = inotify_add_watch(m_fd, dir.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) return;
    m_folders[wd] = relative;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || ignored(name)) continue;
        if (isDirectory(dir + name)) watchTree(dir + name + "/", relative + name + "/");
    }
    closedir(d);
}

void PackageWatch::readEvents(Clock::time_point now) {
    alignas(inotify_event) char buf[16 * 1024];
    for (;;) {
        ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0) return;
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            auto folder = m_folders.find(e->wd);
            if (folder == m_folders.end()) continue;
            if (e->mask & IN_IGNORED) {
                // The folder went (a build writes the package anew): the package's own folder is
                // watched again once it is back.
                if (folder->second.empty()) m_rootGone = true;
                m_folders.erase(folder);
                continue;
            }
            // An event without a name concerns the watched folder itself, not an entry in it.
            if (e->len == 0) continue;
            const std::string name = e->name;
            if (ignored(name)) continue;
            const std::string relative = folder->second + name;
            // A folder made (or moved in) later is watched too: its files belong to the package.
            if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)))
                watchTree(m_root + relative + "/", relative + "/");
            if (m_changed.empty()) m_first = now;
            m_last = now;
            if (std::find(m_changed.begin(), m_changed.end(), relative) == m_changed.end())
                m_changed.push_back(relative);
        }
    }
}

std::vector<std::string> PackageWatch::poll(Clock::time_point now) {
    // Events count from when they were read; `now` is when the burst is judged.
    readEvents(Clock::now());
    if (m_rootGone && isDirectory(m_root)) {
        // Cleared first, so one removal adds the entry below once. That entry is needed because
        // files already in the new folder raise no events.
        m_rootGone = false;
        watchTree(m_root, "");
        if (m_changed.empty()) m_first = Clock::now();
        m_last = Clock::now();
        m_changed.push_back("(the package folder, made anew)");
        readEvents(Clock::now());
    }
    // With events every 40 ms the 60 ms of quiet never come, so the first poll 250 ms after the
    // first event reports the burst. `now` was taken before the read, so m_last can be later than
    // it; the negative difference counts as not yet settled.
    if (m_changed.empty() || (now - m_last < kSettle && now - m_first < kLongest)) return {};
    std::vector<std::string> changed;
    changed.swap(m_changed);
    std::sort(changed.begin(), changed.end());
    return changed;
}

}  // namespace vorn::host
