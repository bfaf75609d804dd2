#include "patch/version_answer.h"

#include <vector>

#include "patch/patch_run.h"
#include "patch/versioned_name.h"

namespace vorn::patch {

VersionAnswer ParseVersionAnswer(const std::string& text) {
    std::vector<std::string> lines;
    split(text, '\n', lines);
    auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    VersionAnswer a;
    a.status = line(0);
    if (a.status != "ok") {
        a.kind = a.status.empty() ? VersionAnswer::Kind::kEmpty : VersionAnswer::Kind::kRefused;
        a.versionInfo = line(1);
        return a;
    }
    a.baseUrl = line(1);
    a.listName = line(2);
    const std::string listFileName = kListFilePrefix + a.listName;
    // The list name becomes a file name in the patch directory: it must stay a plain name there.
    if (!IsSafeContentName(listFileName) || listFileName.find('/') != std::string::npos) {
        a.kind = VersionAnswer::Kind::kUnsafeListName;
        return a;
    }
    a.kind = VersionAnswer::Kind::kOk;
    a.listFileName = listFileName;
    a.versionInfo = line(3);
    return a;
}

}  // namespace vorn::patch
