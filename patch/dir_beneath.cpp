/*
 * Does file work below one root by descriptor rather than by full path. An operation has
 * OpenParent walk to the folder holding the last segment, acts on that segment with an *at call
 * relative to the folder, then closes it. As each step is resolved against a directory already
 * open, a folder swapped for a link midway cannot redirect it. The root string is the only state:
 * descriptors live for one call, and errno is carried past the closing calls for the caller.
 */
#include "patch/dir_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/log.h"
#include "engine/base/printable_name.h"

namespace vorn::patch {

namespace {

// Closes a descriptor without losing the errno of what failed before.
void CloseKeepingErrno(int fd) {
    const int err = errno;
    close(fd);
    errno = err;
}

}  // namespace

// Trailing slashes go so that joined paths in the log have one separator: "/data/patch//" becomes
// "/data/patch", while a bare "/" stays.
DirBeneath::DirBeneath(std::string root) : m_root(std::move(root)) {
    while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
}

bool DirBeneath::RemoveLink(int dir, const std::string& name, const std::string& shown) const {
    struct stat st {};
    // The entry itself is examined, not its target, so a real file or folder of that name is left
    // alone.
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (unlinkat(dir, name.c_str(), 0) != 0) return false;
    ve::log("[VornPatcher] removed a symbolic link: %s", ve::printableName(m_root + "/" + shown).c_str());
    return true;
}

// For "a/b/c.png" it opens the root, then "a", then "b", and returns b's descriptor with "c.png"
// in leaf. The caller owns that descriptor. A name without a slash yields the root itself.
int DirBeneath::OpenParent(const std::string& rel, bool make, std::string* leaf) const {
    int dir = open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    for (size_t begin = 0;;) {
        const size_t slash = rel.find('/', begin);
        if (slash == std::string::npos) {
            *leaf = rel.substr(begin);
            return dir;
        }
        const std::string segment = rel.substr(begin, slash - begin);
        int next = -1;
        // At most: a link removed, the folder made, the folder opened.
        for (int attempt = 0; attempt < 3 && next < 0; ++attempt) {
            next = openat(dir, segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) break;
            const int err = errno;
            // ENOTDIR is also what a plain file in a folder's place gives, so RemoveLink decides;
            // if it removes nothing, the first error is reported.
            if ((err == ELOOP || err == ENOTDIR) && RemoveLink(dir, segment, rel.substr(0, slash))) {
                if (make) continue;
                errno = ENOENT;  // nothing stands there any more
            } else if (err == ENOENT && make) {
                if (mkdirat(dir, segment.c_str(), 0770) == 0 || errno == EEXIST) continue;
            } else {
                errno = err;
            }
            break;
        }
        // Only the deepest folder stays open during the walk.
        CloseKeepingErrno(dir);
        if (next < 0) return -1;
        dir = next;
        begin = slash + 1;
    }
}

int DirBeneath::Open(const std::string& rel, int flags, mode_t mode) const {
    std::string leaf;
    const int dir = OpenParent(rel, false, &leaf);
    if (dir < 0) return -1;
    // Non-blocking while it is opened: a FIFO planted under a content name must not hang the run.
    int fd = openat(dir, leaf.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0 && errno == ELOOP && RemoveLink(dir, leaf, rel)) {
        // With O_CREAT a second open makes a new file in the link's place; otherwise the name is
        // now missing.
        if (flags & O_CREAT)
            fd = openat(dir, leaf.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        else
            errno = ENOENT;
    }
    CloseKeepingErrno(dir);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {  // a folder, a FIFO, a device: never content
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // The flag was needed for the open alone; callers get a descriptor with ordinary blocking
    // behaviour.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool DirBeneath::MakeDirs(const std::string& rel) const {
    if (rel.empty()) return true;
    std::string leaf;
    // The added slash makes the last segment count as a folder too: "a/b/" walks through "a" and
    // "b" and leaves an empty leaf.
    const int dir = OpenParent(rel + "/", true, &leaf);
    if (dir < 0) return false;
    close(dir);
    return true;
}

bool DirBeneath::Rename(const std::string& from, const std::string& to) const {
    std::string fromLeaf, toLeaf;
    const int fromDir = OpenParent(from, false, &fromLeaf);
    if (fromDir < 0) return false;
    const int toDir = OpenParent(to, false, &toLeaf);
    if (toDir < 0) {
        CloseKeepingErrno(fromDir);
        return false;
    }
    // renameat replaces a link standing at the destination; it never follows it.
    const bool done = renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str()) == 0;
    CloseKeepingErrno(fromDir);
    CloseKeepingErrno(toDir);
    return done;
}

bool DirBeneath::Remove(const std::string& rel) const {
    std::string leaf;
    const int dir = OpenParent(rel, false, &leaf);
    // A missing folder on the way means the file is missing too, which counts as removed.
    if (dir < 0) return errno == ENOENT;
    const bool done = unlinkat(dir, leaf.c_str(), 0) == 0 || errno == ENOENT;
    CloseKeepingErrno(dir);
    return done;
}

bool DirBeneath::IsFile(const std::string& rel) const {
    std::string leaf;
    const int dir = OpenParent(rel, false, &leaf);
    if (dir < 0) return false;
    struct stat st {};
    bool file = fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // A failed fstatat leaves st zeroed, so a missing name is not taken for a link.
    if (!file && S_ISLNK(st.st_mode)) RemoveLink(dir, leaf, rel);
    close(dir);
    return file;
}

bool DirBeneath::RemoveIfLink(const std::string& rel) const {
    std::string leaf;
    const int dir = OpenParent(rel, false, &leaf);
    if (dir < 0) return false;
    const bool removed = RemoveLink(dir, leaf, rel);
    close(dir);
    return removed;
}

}  // namespace vorn::patch
