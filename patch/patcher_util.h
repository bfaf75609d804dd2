#pragma once
// Small name and file helpers the patcher's source files share.
#include <dirent.h>

#include <string>

namespace vorn::patch {

bool StartsWith(const std::string& s, const std::string& prefix);
bool EndsWith(const std::string& s, const std::string& suffix);

// Whether the path names a file or directory (a symbolic link counts by its target).
bool FileExists(const std::string& path);

// Whether entry `e` of directory `dir` (ending in "/") is a directory. d_type is only a hint:
// some file systems leave it unknown, and then the entry is looked at.
bool IsDirectoryEntry(const std::string& dir, const dirent* e);
// Whether entry `e` of directory `dir` is a symbolic link (looked at when d_type is unknown).
bool IsLinkEntry(const std::string& dir, const dirent* e);

// The version-table key of a stored name and its version as the run reads it (atoi: 0 when
// the version text is not a number), with the ".pvr" flag.
struct StoredName {
    std::string key;
    int version = 0;
    bool pvr = false;
};
StoredName ParseStoredName(const std::string& stored);

}  // namespace vorn::patch
