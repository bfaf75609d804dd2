#pragma once
#include <functional>
#include <string>

namespace ve {

// One entry met by walkDirectory.
struct DirectoryEntry {
    const std::string& relative;  // below the walked root, "/" between levels
    unsigned char type;           // DT_REG, DT_DIR, DT_LNK, ... from <dirent.h>; never DT_UNKNOWN
    int parentFd;                 // the open directory holding it: fstatat(parentFd, name, ...) looks at it
    const char* name;             // its own name in that directory
};

enum class WalkOrder {
    kAsListed,  // each directory's entries in the order the file system gives them
    // Each directory's entries sorted so that the relative names of the whole walk come out in
    // std::string order (a directory sorts as its name followed by "/"): a sorted list without
    // sorting it, and neighbours in a sorted table visited one after the other.
    kSorted,
};

// Calls visit for every entry below root, depth first, "." and ".." left out. For a directory,
// visit answers whether to go into it. Directories are opened relative to their parent, so no
// path is looked up twice, and symbolic links are never followed. False when root cannot be
// opened.
bool walkDirectory(const std::string& root, const std::function<bool(const DirectoryEntry&)>& visit,
                   WalkOrder order = WalkOrder::kAsListed);

}  // namespace ve
