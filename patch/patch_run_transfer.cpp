// The transfer step of the patch run: the queue's files over one multi handle, kTransfers at a
// time, each failed transfer retried until kRetryLimit failures in a row end the run.
#include <cerrno>
#include <set>

#include "bridge/vorn_friends.h"
#include "engine/base/log.h"
#include "patch/dir_beneath.h"
#include "patch/patch_run.h"
#include "patch/patcher_util.h"

using namespace vorn::patch;

// Hands out the queue in order: each file goes to an idle downloader, then TransferLoop runs until
// a slot is free again, or, after the last entry, until all are idle. The first result other than
// kOk ends the step. An empty queue returns kOk without a transfer.
PatchResult VornPatcher::Transfer(PatchRun& run) {
    SetProgress(kProgressDownloads);
    run.multi = curl_multi_init();
    // Every way out leaves no handle in the multi handle and frees it.
    struct MultiGuard {
        PatchRun& run;
        ~MultiGuard() {
            // Handles must leave the multi handle before it is cleaned up. Downloaders that are
            // idle at this point are no problem: libcurl accepts removing a handle that is not
            // attached.
            for (auto& d : run.downloaders) curl_multi_remove_handle(run.multi, d->m_curl);
            curl_multi_cleanup(run.multi);
            run.multi = nullptr;
        }
    } guard{run};
    const double started = VornGetTimeOfDay();
    // Made once per run: most names share a few directories.
    std::set<std::string> madeDirs;
    const size_t n = run.queue.size();
    for (size_t j = 0; j < n; ++j) {
        if (m_abort) return PatchResult::kStopped;
        // Progress counts files handed out, not files finished: with n = 4 and j = 1, a quarter of
        // kProgressDownloadShare is added.
        SetProgress(kProgressDownloads + (static_cast<float>(j) / static_cast<float>(n)) * kProgressDownloadShare);
        const auto& [name, crc] = run.queue[j];
        const size_t slash = name.rfind('/');
        // "a/b/c.png" needs the directory "a/b"; a name without a slash lies directly in the patch
        // directory and needs none.
        if (slash != std::string::npos) {
            std::string dir = name.substr(0, slash);
            if (!madeDirs.count(dir)) {
                if (!MakePatchDirs(dir)) return PatchResult::kDirectoryFailed;
                madeDirs.insert(std::move(dir));
            }
        }
        // A file already on disk takes no downloader, but TransferLoop still runs for it.
        // Otherwise a last entry that is already present would end the step with earlier transfers
        // unfinished.
        PatchResult result = IsPatchedFileExists(name) ? PatchResult::kOk : StartDownload(run, name, crc);
        if (result == PatchResult::kOk) result = TransferLoop(run, j + 1 == n);
        if (result != PatchResult::kOk) return result;
    }
    ve::log("[VornPatcher] download time: %lf", VornGetTimeOfDay() - started);
    return PatchResult::kOk;
}

bool VornPatcher::MakePatchDirs(const std::string& dir) {
    if (PatchDir().MakeDirs(dir)) return true;
    ve::log("VornPatcher Error: mkdir %s failed (%d)", (m_patchPath + dir + "/").c_str(), errno);
    return false;
}

// Logs each failure, but sends at most one write error report per run, since writeErrorReported
// stays set.
void VornPatcher::NoteFailedTransfer(PatchRun& run, const PatchDownloader& d, const char* what) {
    if (m_abort) return;  // stopped on purpose: nothing to explain
    const std::string why = d.FailureReason();
    ve::log("[VornPatcher] %s: %s: %s", what, d.GetUrl().c_str(), why.c_str());
    if (d.HasWriteError() && !run.writeErrorReported) {
        run.writeErrorReported = true;
        Report(run, "WRITE ERROR", d.GetFileName() + "," + why);
    }
}

// Takes the first idle downloader. TransferLoop has to leave one free beforehand, because finding
// none counts as a failed start and ends the run.
PatchResult VornPatcher::StartDownload(PatchRun& run, const std::string& name, uint32_t crc) {
    // CRC mismatches are reported within the run's time for reports.
    auto report = [this, &run](const char* kind, const char* detail) { Report(run, kind, detail); };
    for (auto& d : run.downloaders) {
        if (d->IsBusy()) continue;
        d->SetExpectedSha256(run.ReleaseHash(name));  // kept for the retries of this file
        if (!d->Start(run.baseUrl, name, crc, report)) return PatchResult::kTransferStartFailed;
        // This only attaches the handle; data moves once TransferLoop calls curl_multi_perform.
        curl_multi_add_handle(run.multi, d->m_curl);
        return PatchResult::kOk;
    }
    return PatchResult::kTransferStartFailed;
}

// Drives the transfers, handles the finished ones and restarts the failed ones, until a slot is
// free or, with untilIdle, nothing is busy.
PatchResult VornPatcher::TransferLoop(PatchRun& run, bool untilIdle) {
    for (;;) {
        int running = 0;
        curl_multi_perform(run.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(run.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            PatchDownloader* d = nullptr;
            for (auto& candidate : run.downloaders)
                if (candidate->m_curl == msg->easy_handle) d = candidate.get();
            if (!d) continue;
            curl_multi_remove_handle(run.multi, d->m_curl);
            d->SetTransferResult(msg->data.result);
            if (d->Finish()) {
                OnDownloadSuccess(d->GetFileName());
                run.retries = 0;
                continue;
            }
            // Checked before the failure is counted, so a requested stop uses up no retry and
            // returns kStopped.
            if (m_abort) return PatchResult::kStopped;
            NoteFailedTransfer(run, *d, "download failed");
            // The counter is shared by all files, and any success resets it. It rises before the
            // comparison, so kRetryLimit failures in a row are retried and the next one ends the
            // run.
            if (++run.retries > kRetryLimit) {
                ve::log("[VornPatcher] retry count limit exceeded");
                return PatchResult::kRetryLimitExceeded;
            }
            std::string name = d->GetFileName();
            if (!d->Start(run.baseUrl, name, d->GetExpectedCrc())) {
                ve::log("[VornPatcher] retry failed on PatchDownloader::Start <file: %s>", name.c_str());
                return PatchResult::kRetryStartFailed;
            }
            ve::log("[VornPatcher] retry download <file: %s, count: %d>", name.c_str(), run.retries);
            curl_multi_add_handle(run.multi, d->m_curl);
            curl_multi_perform(run.multi, &running);
        }
        int busy = 0;
        for (auto& d : run.downloaders) busy += d->IsBusy() ? 1 : 0;
        // Without untilIdle, kTransfers - 1 busy downloaders are few enough to return and let
        // Transfer queue another file.
        if (untilIdle ? busy == 0 : busy < kTransfers) return PatchResult::kOk;
        // Sleep until a socket is ready or a timer runs out, instead of spinning.
        curl_multi_poll(run.multi, nullptr, 0, 100, nullptr);
    }
}

// Puts the new version in the table first and deletes the superseded copies after, so the table
// does not name a file already removed. A name whose version reads as 0 changes neither.
void VornPatcher::OnDownloadSuccess(const std::string& name) {
    StoredName p = ParseStoredName(name);
    if (p.version == 0) return;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_fileVersions[p.key] = Version{p.version, p.pvr};
    }
    auto range = m_removeList.equal_range(p.key);
    // Keys under kKeptStaleFolder keep their old files on disk, yet their entries still leave the
    // remove list below.
    for (auto it = range.first; it != range.second; ++it)
        if (!StartsWith(p.key, kKeptStaleFolder)) RemoveFileFromFolder(m_patchPath, p.key, it->second);
    m_removeList.erase(range.first, range.second);
}
