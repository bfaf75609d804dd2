#pragma once
#include <string>
#include <string_view>

#include "engine/base/printable_name.h"  // printableName: how a rejected name is logged

namespace ve {

// Whether a relative name from outside input (a zip entry, a server list, a request path) may
// be joined to a directory without leaving it or aliasing another name: not empty, not
// absolute, no empty, "." or ".." segment, no backslash and no control byte. Every path built
// from outside input goes through this one check. On false, *reason (if given) says why.
bool isSafeRelativePath(std::string_view name, const char** reason = nullptr);

}  // namespace ve
