#pragma once
#include <sys/types.h>

#include <string>

namespace vorn::patch {

// Files below one directory, reached only through real directories: every path is walked
// segment by segment with openat(O_NOFOLLOW), so a symbolic link inside can never send a read,
// a write, a rename or a removal elsewhere. A link found on the way (where a folder or a file
// should be) is removed, with a log line; the operation then goes on as if it had not been there.
// Paths are relative to the root, "/" between segments, already checked by IsSafeContentName.
// Every operation reports its failure through errno.
class DirBeneath {
public:
    // The root itself is not checked for links: it is ours (the writable directory's "patch/").
    explicit DirBeneath(std::string root);
    const std::string& Root() const { return m_root; }

    // open(2) of the file: O_RDONLY, or O_WRONLY with O_CREAT/O_TRUNC/O_EXCL as given. The
    // directories on the way must exist. Returns the descriptor (O_CLOEXEC) or -1.
    int Open(const std::string& rel, int flags, mode_t mode = 0660) const;
    // Every directory of `rel` below the root (all its segments), made where missing.
    bool MakeDirs(const std::string& rel) const;
    // rename(2), both names below the root; the destination's folder must exist.
    bool Rename(const std::string& from, const std::string& to) const;
    // unlink(2) of the file; a missing file is no error.
    bool Remove(const std::string& rel) const;
    // Whether a regular file (not a link) stands there.
    bool IsFile(const std::string& rel) const;
    // Removes `rel` (with a log line) if it is a symbolic link; true if it was one.
    bool RemoveIfLink(const std::string& rel) const;

private:
    // The folder that holds the last segment of `rel`, opened (-1 on failure), and that segment.
    int OpenParent(const std::string& rel, bool make, std::string* leaf) const;
    // Removes the link `name` in folder `dir` if that is what stands there; true if it was one.
    bool RemoveLink(int dir, const std::string& name, const std::string& shown) const;

    std::string m_root;  // without a trailing "/"
};

}  // namespace vorn::patch
