// The patch run (on the patch thread): its steps in order, and the steps around the list and
// the downloads. The queue is built in patch_run_queue.cpp, the transfers run in
// patch_run_transfer.cpp.
#include "patch/patch_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "engine/base/log.h"
#include "engine/files/safe_path.h"
#include "patch/dir_beneath.h"
#include "patch/patcher_util.h"
#include "patch/report_upload.h"
#include "patch/version_answer.h"
#include "platform/app_settings.h"
#include "vorn/build_settings.h"

using namespace vorn::patch;

namespace {

// fsync of a file or directory by path; best effort.
void SyncPath(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Everything written to the file system that holds `dir` reaches the disk; the whole system's
// buffers when that cannot be narrowed.
void SyncFileSystemOf(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const bool done = syncfs(fd) == 0;
        close(fd);
        if (done) return;
    }
    sync();
}

}  // namespace

std::string PatchStatusText(PatchResult result, const std::string& serverText) {
    switch (result) {
        case PatchResult::kOk: return "ok";
        case PatchResult::kServerRefused: return serverText;
        case PatchResult::kDirectoryFailed:
        case PatchResult::kTransferStartFailed:
        case PatchResult::kRetryStartFailed: return "unknown patch error";
        case PatchResult::kStopped:
        case PatchResult::kVersionQueryFailed:
        case PatchResult::kServerAnswerEmpty:  // an empty status would read as "still running"
        case PatchResult::kUnsafeListName:
        case PatchResult::kListDownloadFailed:
        case PatchResult::kListUnreadable:
        case PatchResult::kRetryLimitExceeded:
        case PatchResult::kReleaseUnavailable:
        case PatchResult::kReleaseRefused:
        case PatchResult::kReleaseListMismatch:
        case PatchResult::kReleaseRolledBack:
        case PatchResult::kReleaseExpired:
        case PatchResult::kReleaseIncomplete: return "download error";
    }
    return "unknown patch error";
}

std::string VornPatcher::Patch() {
    // The run, step by step; the first that does not answer kOk ends it.
    static constexpr PatchStep kSteps[] = {
        &VornPatcher::BeginRun,              // notes an interrupted run, upgrades an old patch format
        &VornPatcher::QueryVersion,          // asks the version server which list is current
        &VornPatcher::FetchRelease,          // with a content key: the list's signed release, checked
        &VornPatcher::DropListNotInRelease,  // with a release: a list on disk with another hash goes
        &VornPatcher::FetchList,             // makes the downloaders, fetches the list file unless it is there
        &VornPatcher::BuildQueue,            // compares the list with the version table: what to fetch
        &VornPatcher::CheckQueueInRelease,   // with a release: every file to fetch has its hash there
        &VornPatcher::Transfer,              // downloads the queue, kTransfers files at a time
        &VornPatcher::Prune,                 // deletes stale copies and old list files
        &VornPatcher::StoreRelease,          // with a release: its number, the floor for later runs
        &VornPatcher::Finish,                // ends the run's mark, progress 1, the patch counts as valid
    };
    // Every way out of the run, failures included, removes its temporary files, syncs and ends
    // the in-progress mark; only a kill or a power cut leaves them (the next run's end removes them).
    struct RunEnd {
        VornPatcher* self;
        ~RunEnd() {
            self->RemoveTemporaryFiles();
            self->EndRunInProgress();
        }
    } runEnd{this};
    PatchRun run;
    PatchResult result = PatchResult::kOk;
    for (PatchStep step : kSteps) {
        result = (this->*step)(run);
        if (result != PatchResult::kOk) break;
    }
    // A list is kept for later runs only once a run went through with it: one that arrived
    // whole but was not the server's (a wrong body of the right length) would fail every later
    // run with the same list name.
    if (result != PatchResult::kOk && run.listFetched && PatchDir().Remove(run.listFileName))
        ve::log("[VornPatcher] list file %s fetched again by the next run", run.listFileName.c_str());
    return PatchStatusText(result, run.serverText);
}

PatchResult VornPatcher::BeginRun(PatchRun& run) {
    run.interrupted = PatchDir().IsFile(kRunMarkerName);
    if (run.interrupted) ve::log("[VornPatcher] an earlier run was interrupted: every patched file is checked");
    m_runMarked = false;
    if (ReadPatchFormatVersion() <= 0) {
        std::vector<std::string> old;
        GetPatchedFileList(old);
        if (!old.empty()) MarkRunInProgress();  // migration renames (a fresh install has nothing to move)
        MigratePatchedFiles();
        ProcessPatchedFiles();
        WritePatchFormatVersion(1);
    }
    return PatchResult::kOk;
}

PatchResult VornPatcher::QueryVersion(PatchRun& run) {
    const auto now = std::chrono::steady_clock::now();
    if (m_reuseVersionAnswer.exchange(false) && m_lastVersionAnswer.valid &&
        std::chrono::duration<double>(now - m_lastVersionAnswer.at).count() < kVersionAnswerReuseSeconds) {
        ve::log("[VornPatcher] version answer of %.1f s ago reused after a script error",
                std::chrono::duration<double>(now - m_lastVersionAnswer.at).count());
        return AcceptVersionAnswer(run, m_lastVersionAnswer.baseUrl, m_lastVersionAnswer.listFileName,
                                   m_lastVersionAnswer.versionInfo);
    }
    m_lastVersionAnswer.valid = false;  // whatever comes now replaces it
    const char* suffix = EndsWith(m_packageName, "4kakao") ? "&kakao=1"
                         : EndsWith(m_packageName, "360")  ? "&cn360=1"
                                                           : "";
    char url[1024];
    std::snprintf(url, sizeof url, "%s?mkt=%s&ver=%s%s", vorn::GetVersionServerUrl().c_str(), vorn::settings::kMarket,
                  vorn::settings::kAppRevision, suffix);
    std::string text, failure;
    if (!FetchShortAnswer(url, kVersionAnswerBytes, &text, &failure)) {
        ve::log("[VornPatcher] version query failed: %s: %s", url, failure.c_str());
        return PatchResult::kVersionQueryFailed;
    }
    const vorn::patch::VersionAnswer answer = vorn::patch::ParseVersionAnswer(text);
    using Kind = vorn::patch::VersionAnswer::Kind;
    switch (answer.kind) {
        case Kind::kRefused:
        case Kind::kEmpty: {
            std::lock_guard<std::mutex> lock(filePatchedLock);
            m_versionInfo = answer.versionInfo;
            run.serverText = answer.status;
            return answer.kind == Kind::kEmpty ? PatchResult::kServerAnswerEmpty : PatchResult::kServerRefused;
        }
        case Kind::kUnsafeListName:
            ve::log("[VornPatcher] unsafe list name from the server: %s", ve::printableName(answer.listName).c_str());
            return PatchResult::kUnsafeListName;
        case Kind::kOk: break;
    }
    m_lastVersionAnswer = RememberedAnswer{true, now, answer.baseUrl, answer.listFileName, answer.versionInfo};
    return AcceptVersionAnswer(run, answer.baseUrl, answer.listFileName, answer.versionInfo);
}

bool VornPatcher::FetchShortAnswer(const std::string& url, long long maxBytes, std::string* text,
                                   std::string* failure) {
    CURLDownloader fetch(kQueryBuffer);
    fetch.SetAbortFlag(&m_abort);
    TransferLimits limits;
    limits.maxBytes = maxBytes;
    fetch.SetLimits(limits);
    fetch.Init(url);
    if (!fetch.Download() || !fetch.IsCompleted()) {
        *failure = fetch.FailureReason();
        return false;
    }
    *text = fetch.GetStringFromBuffer();
    return true;
}

PatchResult VornPatcher::AcceptVersionAnswer(PatchRun& run, const std::string& baseUrl, const std::string& listFileName,
                                             const std::string& versionInfo) {
    run.baseUrl = baseUrl;
    run.listFileName = listFileName;
    std::lock_guard<std::mutex> lock(filePatchedLock);
    m_versionInfo = versionInfo;
    m_dataVersion = listFileName.size() > kDataVersionCut ? listFileName.substr(kDataVersionCut) : "";
    return PatchResult::kOk;
}

PatchResult VornPatcher::FetchList(PatchRun& run) {
    run.check = ShouldValidatePatch() ? ListCheck::kEveryCopy
                : run.interrupted     ? ListCheck::kPatchedCopies
                                      : ListCheck::kNone;
    MarkRunInProgress();
    if (run.check != ListCheck::kNone) {
        // The list itself may have been renamed into place just before the kill.
        ve::log("[VornPatcher] PATCH INVALIDATED, delete list file: %s", run.listFileName.c_str());
        PatchDir().Remove(run.listFileName);
    }
    // The first release this device checks: the patched copies earlier runs installed without one
    // are read back against it.
    if (run.check == ListCheck::kNone && run.release && ReadStoredRelease() == 0) {
        ve::log("[VornPatcher] first signed release here: the patched copies are checked against it");
        run.check = ListCheck::kPatchedCopies;
    }
    SetProgress(kProgressListFetch);
    for (int i = 0; i < kTransfers; ++i) {
        run.downloaders.push_back(std::make_unique<PatchDownloader>(kFileBuffer));
        run.downloaders.back()->InitTemp(m_patchPath, i);
        run.downloaders.back()->SetAbortFlag(&m_abort);
    }
    if (!IsPatchedFileExists(run.listFileName)) {
        PatchDownloader& d = *run.downloaders[0];
        // With a release, a list of other bytes is never renamed into place.
        d.SetExpectedSha256(run.release ? std::optional(run.release->listSha256) : std::nullopt);
        if (!d.Start(run.baseUrl, run.listFileName) || !d.Download() || !d.Finish()) {
            NoteFailedTransfer(run, d, "list download failed");
            if (d.Sha256Mismatched())
                return RefuseRelease(run, PatchResult::kReleaseListMismatch, "list", d.GetUrl(),
                                     "the list's SHA-256 is not the release's");
            return PatchResult::kListDownloadFailed;
        }
        run.listFetched = true;
    }
    SetProgress(kProgressListCompare);
    return PatchResult::kOk;
}

PatchResult VornPatcher::Prune(PatchRun& run) {
    // Stale copies.
    for (const auto& [name, version] : m_removeList)
        if (!StartsWith(name, kKeptStaleFolder)) RemoveFileFromFolder(m_patchPath, name, version);
    // List files of earlier runs.
    if (DIR* dir = opendir(m_patchPath.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string entry = e->d_name;
            if (entry == run.listFileName || IsDirectoryEntry(m_patchPath, e)) continue;
            for (const char* prefix : kListFilePrefixes) {
                if (!StartsWith(entry, prefix)) continue;
                if (!PatchDir().Remove(entry)) ve::log("[VornPatcher] remove failed... %s %d", entry.c_str(), errno);
                break;
            }
        }
        closedir(dir);
    }
    return PatchResult::kOk;
}

PatchResult VornPatcher::Finish(PatchRun&) {
    EndRunInProgress();
    // The resolver stays the locked one (MakeFullPathThreadSafe): the texture worker opens files
    // too, and the table is written again by UnzipFilesFromResource and by the next run's start.
    SetProgress(kProgressDone);
    ValidatePatch();
    return PatchResult::kOk;
}

void VornPatcher::MarkRunInProgress() {
    if (m_runMarked) return;
    // Synced with its directory before anything is renamed: after a power cut the marker is
    // there whenever a renamed file may have lost its data.
    const int marker = PatchDir().Open(kRunMarkerName, O_WRONLY | O_CREAT | O_TRUNC);
    if (marker >= 0) {
        fsync(marker);
        close(marker);
        SyncPath(m_patchPath);
    }
    m_runMarked = true;
}

void VornPatcher::EndRunInProgress() {
    if (!m_runMarked) return;
    // One sync for the whole run; then it no longer counts as interrupted.
    SyncFileSystemOf(m_patchPath);
    PatchDir().Remove(kRunMarkerName);
    m_runMarked = false;
}

void VornPatcher::RemoveTemporaryFiles() {
    for (int i = 0; i < kTransfers; ++i) PatchDir().Remove(PatchDownloader::TempName(i));
}

void VornPatcher::Report(PatchRun& run, const char* tag, const std::string& text) {
    using Clock = std::chrono::steady_clock;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kReportTimePerRun - run.reportTime);
    if (left.count() <= 0) {
        ve::log("[VornPatcher] report dropped, the run's %lld ms for reports are used up: %s",
                static_cast<long long>(kReportTimePerRun.count()), tag);
        return;
    }
    const auto started = Clock::now();
    const bool sent = PostReport(vorn::DeriveReportUrl(vorn::GetVersionServerUrl(), "logreport.php"),
                                 BuildTaggedReport(tag, text.c_str()),
                                 std::min<long>(static_cast<long>(left.count()), kReportUploadTimeoutSeconds * 1000));
    run.reportTime += Clock::now() - started;
    if (!sent) ve::log("[VornPatcher] report dropped, the upload failed: %s", tag);
}
