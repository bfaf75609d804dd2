// The build-the-queue step of the patch run: every line of the content list is compared with
// the version table, and what must be fetched goes onto the run's queue.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/base/log.h"
#include "engine/files/safe_path.h"
#include "patch/content_list.h"
#include "patch/curl_downloader.h"
#include "patch/dir_beneath.h"
#include "patch/patch_run.h"
#include "patch/patcher_util.h"
#include "vorn/build_settings.h"

using namespace vorn::patch;

namespace {

uint32_t CrcOfFile(const DirBeneath& dir, const std::string& name) {
    const int fd = dir.Open(name, O_RDONLY);
    if (fd < 0) return 0;
    uint32_t crc = 0;
    char buf[kCrcReadStep];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) crc = Crc32(crc, buf, static_cast<size_t>(n));
    close(fd);
    return n < 0 ? 0 : crc;
}

}  // namespace

PatchResult VornPatcher::BuildQueue(PatchRun& run) {
    // Names the rename into place would fail on are refused when the list is read.
    const long nameMax = pathconf(m_patchPath.c_str(), _PC_NAME_MAX);
    m_nameMax = nameMax > 0 ? static_cast<size_t>(nameMax) : 255;
    m_release = run.release ? &*run.release : nullptr;
    const bool read = ReadListFile(run.listFileName, run.check, run.queue);
    m_release = nullptr;
    if (!read) {
        // A list that cannot be read is fetched again by the next run.
        PatchDir().Remove(run.listFileName);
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

bool VornPatcher::CompareListLine(const std::string& text, ListCheck check, DownloadList& downloads) {
    const ContentListLine line = ParseContentListLine(text);
    const std::string& name = line.name;
    if (name.empty()) return false;
    // Names become paths below the patch directory: nothing may point elsewhere.
    const char* reason = nullptr;
    if (!IsUsableListName(name, m_nameMax, &reason)) {
        ve::log("[VornPatcher] skipping list line, %s: %s", reason, ve::printableName(name).c_str());
        return false;
    }
    const StoredName p = ParseStoredName(name);
    bool known = false;
    Version current;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        if (!line.metadata.empty()) m_metadata.emplace(p.key, line.metadata);  // an earlier entry stays
        auto it = m_fileVersions.find(p.key);
        if (it != m_fileVersions.end()) {
            known = true;
            current = it->second;
        }
    }
    if (known && std::abs(current.version) == p.version) {
        if (check == ListCheck::kNone) return true;
        // A package copy has no patched file to read back; a kill cannot have damaged it.
        if (check == ListCheck::kPatchedCopies && current.version < 0) return true;
        // Read without the lock: the GL thread keeps resolving paths meanwhile.
        if (m_release) {
            if (!MatchesRelease(name)) {
                ve::log("[VornPatcher] INVALID SHA-256, %s", name.c_str());
                PatchDir().Remove(name);
                downloads.emplace_back(name, line.crc);
            }
            return true;
        }
        const uint32_t actual = CrcOfFile(PatchDir(), name);
        if (actual != line.crc) {
            ve::log("[VornPatcher] INVALID CRC %ul != %ul, %s", actual, line.crc, name.c_str());
            PatchDir().Remove(name);
            downloads.emplace_back(name, line.crc);
        }
        return true;
    }
    if (known && current.version > 0) AddToFileRemoveList(p.key, current);
    if (RemoveFromFileRemoveList(p.key, Version{p.version, p.pvr})) {
        if (m_release && !MatchesRelease(name)) {
            // Off the remove list all the same: the download takes its place.
            ve::log("[VornPatcher] kept copy %s is not the release's: fetched again", name.c_str());
            PatchDir().Remove(name);
            downloads.emplace_back(name, line.crc);
            return true;
        }
        // The listed copy is on disk and kept; the one the table named is on the remove list now
        // and goes at the end of the run, so the table names the kept copy at once.
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_fileVersions[p.key] = Version{p.version, p.pvr};
        return true;
    }
    downloads.emplace_back(name, line.crc);
    return true;
}

bool VornPatcher::ReadListFile(const std::string& listFileName, ListCheck check, DownloadList& downloads) {
    const int fd = PatchDir().Open(listFileName, O_RDONLY);
    if (fd < 0) return false;
    // What the lines leave behind (queue entries, metadata) is counted against the entries' budget.
    long long kept = 0;
    size_t named = 0, skipped = 0;  // lines that name a file, lines skipped
    auto compare = [&](const std::string& text) {
        const size_t queued = downloads.size();
        const size_t described = m_metadata.size();  // written by this thread only
        if (CompareListLine(text, check, downloads))
            ++named;
        else if (!text.empty())
            ++skipped;
        const size_t added = (downloads.size() - queued) + (m_metadata.size() - described);
        kept += static_cast<long long>(added) * (static_cast<long long>(text.size()) + kListEntryBytes);
        return kept <= kListEntriesBudget;
    };
    size_t longLines = 0;
    switch (ReadContentList(fd, vorn::settings::kMaxListBytes, compare, &longLines)) {
        case ContentListResult::kOk:
            if (named > 0 || skipped + longLines == 0) return true;
            // Nothing of it is a list line: a run would end "ok" with nothing brought up to date.
            ve::log("[VornPatcher] list file damaged: %s has %zu lines and none names a file", listFileName.c_str(),
                    skipped + longLines);
            return false;
        case ContentListResult::kStopped:
            ve::log("[VornPatcher] list file damaged: %s holds more entries than a run keeps (%lld bytes)",
                    listFileName.c_str(), kListEntriesBudget);
            return false;
        case ContentListResult::kTooLarge:
        case ContentListResult::kDamaged: break;
    }
    ve::log("[VornPatcher] list file damaged: %s", listFileName.c_str());
    return false;
}
