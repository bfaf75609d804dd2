#include "patch/content_list.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/log.h"
#include "engine/base/printable_name.h"
#include "patch/patch_run.h"
#include "patch/patcher_util.h"
#include "patch/versioned_name.h"

namespace vorn::patch {

namespace {

// Bytes inflated per read: a few reads per typical list, little memory for any.
constexpr unsigned kReadStep = 64 * 1024;
// Bytes of a skipped line shown in its log line.
constexpr size_t kShownBytes = 60;

// Top-level names of the patcher's own files in the patch directory: a list line naming one
// would overwrite a download in progress or the run's bookkeeping.
bool IsReservedPatchName(const std::string& name) {
    const std::string first = name.substr(0, name.find('/'));
    return first == "VERSION" || first == VornPatcher::kRunMarkerName || StartsWith(first, "vorn.download.");
}

}  // namespace

ContentListLine ParseContentListLine(const std::string& text) {
    ContentListLine line;
    const size_t c1 = text.find(',');
    line.name = text.substr(0, c1);
    if (c1 == std::string::npos) return line;
    const size_t c2 = text.find(',', c1 + 1);
    line.crc = static_cast<uint32_t>(std::strtoul(text.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr, 10));
    if (c2 != std::string::npos) line.metadata = text.substr(c2 + 1);
    return line;
}

ContentListResult ReadContentList(int fd, long long maxBytes, const std::function<bool(const std::string&)>& onLine,
                                  size_t* longLines) {
    gzFile list = gzdopen(fd, "rb");
    if (!list) {
        close(fd);
        return ContentListResult::kDamaged;
    }
    struct Closer {
        gzFile f;
        ~Closer() { gzclose(f); }
    } closer{list};

    std::string line;      // the line so far; for a line past the limit, its first bytes
    bool tooLong = false;  // the line so far is past the limit: it is skipped whole
    auto endLine = [&]() {
        bool go = true;
        if (tooLong) {
            ve::log("[VornPatcher] skipping list line longer than %zu bytes: %s...", kListLineBytes,
                    ve::printableName(line).c_str());
            if (longLines) ++*longLines;
        } else {
            go = onLine(line);
        }
        line.clear();
        tooLong = false;
        return go;
    };
    std::string chunk(kReadStep, '\0');
    long long total = 0;
    int n;
    while ((n = gzread(list, &chunk[0], kReadStep)) > 0) {
        total += n;
        if (total > maxBytes) {
            ve::log("[VornPatcher] list file larger than %lld bytes once inflated", maxBytes);
            return ContentListResult::kTooLarge;
        }
        const char* p = chunk.data();
        const char* const end = p + n;
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* stop = newline ? newline : end;
            const size_t add = static_cast<size_t>(stop - p);
            if (!tooLong && line.size() + add > kListLineBytes) {
                // Read in pieces, its tail would turn into a name: it goes whole.
                tooLong = true;
                line.resize(std::min(line.size(), kShownBytes));
            }
            if (tooLong)
                line.append(p, std::min(add, kShownBytes - std::min(kShownBytes, line.size())));
            else
                line.append(p, add);
            if (!newline) break;
            if (!endLine()) return ContentListResult::kStopped;
            p = newline + 1;
        }
    }
    int error = Z_OK;
    gzerror(list, &error);
    if (n < 0 || (error != Z_OK && error != Z_STREAM_END)) return ContentListResult::kDamaged;
    // The last line may lack its newline.
    if ((!line.empty() || tooLong) && !endLine()) return ContentListResult::kStopped;
    return ContentListResult::kOk;
}

bool IsUsableListName(const std::string& name, size_t nameMax, const char** reason) {
    if (!IsSafeContentName(name, reason)) return false;
    if (IsReservedPatchName(name)) {
        if (reason) *reason = "reserved name";
        return false;
    }
    for (size_t begin = 0; begin <= name.size();) {
        size_t end = name.find('/', begin);
        if (end == std::string::npos) end = name.size();
        if (end - begin > nameMax) {
            if (reason) *reason = "a segment longer than the file system's longest name";
            return false;
        }
        begin = end + 1;
    }
    return true;
}

}  // namespace vorn::patch
