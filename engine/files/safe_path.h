#pragma once
#include <string>

namespace ve {

// Whether a relative name from outside input (a zip entry, a server list) may be joined to a
// directory without leaving it: not empty, not absolute, no ".." segment, no backslash and
// no control byte. Every path built from outside input goes through this one check.
bool isSafeRelativePath(const std::string& name);

// The name with control bytes shown as \xNN, for log lines about rejected names.
std::string printableName(const std::string& name);

}  // namespace ve
