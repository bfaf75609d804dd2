// Release files from the server: any bytes are refused or read, never more; what reads as a
// body writes back as one that reads the same, and the signature check comes first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "patch/content_release.h"
#include "patch/versioned_name.h"

namespace {

bool Same(const vorn::patch::ContentRelease& a, const vorn::patch::ContentRelease& b) {
    return a.number == b.number && a.expires == b.expires && a.listFile == b.listFile && a.listSha256 == b.listSha256 &&
           a.files == b.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorn::patch;
    const std::string text(reinterpret_cast<const char*>(data), size);

    ContentRelease r;
    std::string why;
    if (ParseReleaseBody(text, &r, &why)) {
        if (r.number < 1 || r.number > kMaxReleaseNumber) std::abort();
        if (!IsSafeContentName(r.listFile) || r.listFile.find('/') != std::string::npos) std::abort();
        for (const auto& [name, digest] : r.files)
            if (!IsSafeContentName(name)) std::abort();
        ContentRelease again;
        if (!ParseReleaseBody(ReleaseBody(r), &again, &why) || !Same(r, again)) std::abort();
    } else if (why.empty()) {
        std::abort();  // every refusal says why
    }

    std::string body;
    Ed25519Signature signature{};
    if (SplitRelease(text, &body, &signature) && text.compare(0, body.size(), body) != 0) std::abort();

    // Nothing this fuzzer makes is signed by this key: whatever it is, it is refused.
    static ContentKey key;
    static const bool parsed = key.Parse("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    if (!parsed) std::abort();
    ContentRelease out;
    if (ReadSignedRelease(text, key, &out) == ReleaseReadResult::kOk) std::abort();
    return 0;
}
