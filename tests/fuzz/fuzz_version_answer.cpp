// Version answers from the server: any text gives one of the answer's kinds, and an "ok" answer
// names a list file that is a plain name in the patch directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "patch/patch_run.h"
#include "patch/version_answer.h"
#include "patch/versioned_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Kind = vorn::patch::VersionAnswer::Kind;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const vorn::patch::VersionAnswer a = vorn::patch::ParseVersionAnswer(text);
    for (const std::string* line : {&a.status, &a.versionInfo, &a.baseUrl, &a.listName})
        if (line->find('\n') != std::string::npos) std::abort();
    switch (a.kind) {
        case Kind::kOk:
            if (a.status != "ok") std::abort();
            if (a.listFileName != vorn::patch::kListFilePrefix + a.listName) std::abort();
            if (!vorn::patch::IsSafeContentName(a.listFileName) || a.listFileName.find('/') != std::string::npos)
                std::abort();
            break;
        case Kind::kUnsafeListName:
            if (a.status != "ok" || !a.listFileName.empty()) std::abort();
            break;
        case Kind::kRefused:
            if (a.status.empty() || a.status == "ok") std::abort();
            break;
        case Kind::kEmpty:
            if (!a.status.empty()) std::abort();
            break;
    }
    return 0;
}
