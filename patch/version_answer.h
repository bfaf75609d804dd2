#pragma once
// The version server's answer to the version query: lines split at "\n" only (a "\r" stays
// part of its line), a missing line counting as empty.
#include <string>

namespace vorn::patch {

struct VersionAnswer {
    enum class Kind {
        kOk,              // line 1 "ok": lines 2 to 4 are the base URL, the list name, the version info
        kRefused,         // line 1 is a text of the server's own: the run's status
        kEmpty,           // line 1 is empty
        kUnsafeListName,  // "ok", but the list name would not be a plain file name in the patch directory
    };
    Kind kind = Kind::kEmpty;
    std::string status;        // line 1
    std::string versionInfo;   // kOk: line 4; otherwise line 2
    std::string baseUrl;       // line 2, with "ok": a file's URL is this followed by its versioned name
    std::string listName;      // line 3, with "ok"
    std::string listFileName;  // kOk: the list name with the list file prefix in front
};

VersionAnswer ParseVersionAnswer(const std::string& text);

}  // namespace vorn::patch
