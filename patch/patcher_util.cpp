/*
 * Answers questions about name prefixes, suffixes and directory entries, and splits a stored name
 * into the key, version and pvr flag that the version table works with.
 */
#include "patch/patcher_util.h"

#include <sys/stat.h>

#include <cstdlib>

#include "patch/versioned_name.h"

namespace vorn::patch {

// An empty prefix matches every string, so BuildQueue skips empty ones.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool EndsWith(const std::string& s, const std::string& suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a shorter string.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool IsDirectoryEntry(const std::string& dir, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
    struct stat st {};
    // lstat does not follow links, so a link to a directory is not reported as a directory.
    return lstat((dir + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLinkEntry(const std::string& dir, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type == DT_LNK;
    struct stat st {};
    return lstat((dir + e->d_name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

StoredName ParseStoredName(const std::string& stored) {
    std::string plain, text;
    ParseVersionedName(stored, &plain, &text);
    StoredName p;
    p.key = PvrNameToPngKey(plain, &p.pvr);
    p.version = std::atoi(text.c_str());
    return p;
}

}  // namespace vorn::patch
