// The build-the-queue step of the patch run: every line of the content list is compared with
// the version table, and what must be fetched goes onto the run's queue.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "engine/files/safe_path.h"
#include "patch/curl_downloader.h"
#include "patch/patch_run.h"
#include "patch/patcher_util.h"
#include "patch/versioned_name.h"

using namespace vorn::patch;

namespace {

uint32_t CrcOfFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    uint32_t crc = 0;
    char buf[kCrcReadStep];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) crc = Crc32(crc, buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? 0 : crc;
}

// Top-level names of the patcher's own files in the patch directory: a list line naming one
// would overwrite a download in progress or the run's bookkeeping.
bool IsReservedPatchName(const std::string& name) {
    const std::string first = name.substr(0, name.find('/'));
    return first == "VERSION" || first == VornPatcher::kRunMarkerName || StartsWith(first, "vorn.download.");
}

}  // namespace

PatchResult VornPatcher::BuildQueue(PatchRun& run) {
    if (!ReadListFile(m_patchPath + run.listFileName, run.validation, run.queue)) {
        // A list that cannot be read is fetched again by the next run.
        ve::FileUtils::removeFile(m_patchPath + run.listFileName);
        return PatchResult::kListUnreadable;
    }
    SetProgress(kProgressQueueSort);
    std::sort(run.queue.begin(), run.queue.end());
    SetProgress(kProgressQueueExclude);
    auto excluded = [&](const std::pair<std::string, uint32_t>& e) {
        for (const std::string& prefix : m_excludedPrefixes)
            if (!prefix.empty() && StartsWith(e.first, prefix)) return true;
        return false;
    };
    run.queue.erase(std::remove_if(run.queue.begin(), run.queue.end(), excluded), run.queue.end());
    ve::log("[VornPatcher] remain: %d", static_cast<int>(run.queue.size()));
    return PatchResult::kOk;
}

void VornPatcher::CompareListLine(const std::string& text, bool validation, DownloadList& downloads) {
    const size_t c1 = text.find(',');
    const std::string name = text.substr(0, c1);
    if (name.empty()) return;
    uint32_t crc = 0;
    std::string metadata;
    if (c1 != std::string::npos) {
        const size_t c2 = text.find(',', c1 + 1);
        crc = static_cast<uint32_t>(std::strtoul(text.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr, 10));
        if (c2 != std::string::npos) metadata = text.substr(c2 + 1);
    }
    // Names become paths below the patch directory: nothing may point elsewhere.
    const char* reason = nullptr;
    bool safe = vorn::patch::IsSafeContentName(name, &reason);
    if (safe && IsReservedPatchName(name)) {
        safe = false;
        reason = "reserved name";
    }
    if (!safe) {
        ve::log("[VornPatcher] skipping list line, %s: %s", reason, ve::printableName(name).c_str());
        return;
    }
    const StoredName p = ParseStoredName(name);
    bool known = false;
    Version current;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        if (!metadata.empty()) m_metadata.emplace(p.key, metadata);  // an earlier entry stays
        auto it = m_fileVersions.find(p.key);
        if (it != m_fileVersions.end()) {
            known = true;
            current = it->second;
        }
    }
    if (known && std::abs(current.version) == p.version) {
        if (!validation) return;
        // Read without the lock: the GL thread keeps resolving paths meanwhile.
        const uint32_t actual = CrcOfFile(m_patchPath + name);
        if (actual != crc) {
            ve::log("[VornPatcher] INVALID CRC %ul != %ul, %s", actual, crc, name.c_str());
            ve::FileUtils::removeFile(m_patchPath + name);
            downloads.emplace_back(name, crc);
        }
        return;
    }
    if (known && current.version > 0) AddToFileRemoveList(p.key, current);
    if (RemoveFromFileRemoveList(p.key, Version{p.version, p.pvr})) {
        // The listed copy is on disk and kept; the one the table named is on the remove list now
        // and goes at the end of the run, so the table names the kept copy at once.
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_fileVersions[p.key] = Version{p.version, p.pvr};
        return;
    }
    downloads.emplace_back(name, crc);
}

bool VornPatcher::ReadListFile(const std::string& path, bool validation, DownloadList& downloads) {
    gzFile list = gzopen(path.c_str(), "rb");
    if (!list) return false;
    // Read whole: a line is then known with its exact length, NUL bytes included.
    std::string data;
    char chunk[64 * 1024];
    int n;
    while ((n = gzread(list, chunk, sizeof chunk)) > 0) data.append(chunk, static_cast<size_t>(n));
    int error = Z_OK;
    gzerror(list, &error);
    gzclose(list);
    if (n < 0 || (error != Z_OK && error != Z_STREAM_END)) {
        ve::log("[VornPatcher] list file damaged: %s", path.c_str());
        return false;
    }
    for (size_t pos = 0; pos < data.size();) {
        const size_t newline = data.find('\n', pos);
        const size_t lineEnd = newline == std::string::npos ? data.size() : newline;
        const size_t next = newline == std::string::npos ? data.size() : newline + 1;
        // The list's line limit: a longer line read in pieces would turn its tail into a name.
        if (lineEnd - pos > kListLineBytes) {
            ve::log("[VornPatcher] skipping list line longer than %zu bytes: %s...", kListLineBytes,
                    ve::printableName(data.substr(pos, 60)).c_str());
        } else {
            CompareListLine(data.substr(pos, lineEnd - pos), validation, downloads);
        }
        pos = next;
    }
    return true;
}
