#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/files/directory_walk.h"

// The newest copy of one content file: > 0 a patched copy (patch directory + versioned name),
// < 0 the package copy of that version. `pvr`: the stored file is ".pvr" under a ".png" key.
struct Version {
    int32_t version = 0;
    bool pvr = false;
};

class PatchDownloader;
enum class PatchResult;
struct PatchRun;
namespace vorn::patch {
class DirBeneath;
struct ContentRelease;
}  // namespace vorn::patch

// Which copies the list step reads back and compares with their listed CRC (with a signed
// release: with the SHA-256 it gives them).
enum class ListCheck {
    kNone,           // none: a copy of the listed version is trusted
    kPatchedCopies,  // the patched copies (after an interrupted run: a kill cannot damage package copies)
    kEveryCopy,      // every copy, package copies included: those have no patched file, so they are fetched
};

// Guards the version table and the run's published results between the patch thread and the GL thread.
extern std::mutex filePatchedLock;

// The content patcher: the version table of every content file, path resolution to the newest
// copy, and the patch run that brings the content up to date from the content server.
class VornPatcher {
public:
    static VornPatcher* GetInstance();

    // --- state, versions and path resolution ---
    void Init(const std::vector<std::string>& excludedPrefixes);
    bool EnsurePathExists(const std::string& base, const std::string& sub, bool unused = false);
    static std::string GetVersionPath(const std::string& name, int version);
    static void SetFullPath(char out[512], const std::string& base, const std::string& name, int version);
    std::string GetPatchedFileFullPath(const std::string& name) const;
    bool IsPatchedFileExists(const std::string& name) const;
    bool getResolvedPath(const std::string& name, std::string& out, bool flag) const;
    static bool GetPatchFileResolvedPath(const std::string& name, std::string& out);
    // Without the lock: only for callers that hold filePatchedLock or run alone.
    static bool MakeFullPath(const std::string& name, std::string& out);
    // The engine's file-access callback, from Init on: several threads open files.
    static bool MakeFullPathThreadSafe(const std::string& name, std::string& out);
    std::string GetInvalidPatchFilePath() const;
    bool ShouldValidatePatch() const;
    void ValidatePatch();
    void InvalidatePatch();
    int ReadPatchFormatVersion() const;
    bool WritePatchFormatVersion(int n);
    // Null when the file has no metadata.
    const std::string* GetMetadata(const std::string& name) const;
    void AddToFileRemoveList(const std::string& name, const Version& v);
    bool RemoveFromFileRemoveList(const std::string& name, const Version& v);
    void RemoveFileFromFolder(const std::string& folder, const std::string& name, const Version& v);

    // --- the patch run ---
    // Files to fetch: (versioned name, expected CRC-32).
    using DownloadList = std::vector<std::pair<std::string, uint32_t>>;

    bool Start();
    // Start's work before the thread: progress 0, empty tables, the directories, the start-up
    // scan of the package and the patch directory. False when a directory cannot be made.
    bool PrepareRun();
    // Merges stored names into the version table (sign -1: package copies, +1: patched copies);
    // sorted names merge fastest.
    void ProcessList(const std::vector<std::string>& names, int sign);
    void ProcessBundledFiles();
    void ProcessPatchedFiles();
    static void PatchThread(VornPatcher* self);
    std::string Patch();
    void OnDownloadSuccess(const std::string& name);
    // Blocks until the running patch thread, if any, has ended.
    void WaitForPatchThread();
    // Asks a running run to stop and waits for its thread.
    void StopRun();
    // At process exit: stops a running run and ends the thread cleanly when it can.
    void StopAtExit();
    // Whether a patch thread is still working (its status is not published yet).
    bool IsPatchRunning() const { return m_running.load(); }
    // Asked for when a script error restarts the scripts: a game that fails as it starts does so
    // again and again, and the next run then takes the version server's "ok" answer of a run
    // less than kVersionAnswerReuseSeconds ago instead of asking once more.
    void ReuseRecentVersionAnswer() { m_reuseVersionAnswer = true; }
    static constexpr double kVersionAnswerReuseSeconds = 10;

    // One line of the content list ("name,crc[,metadata]", its newline removed): compared with
    // the version table; what must be fetched goes onto `downloads`. Unsafe names are skipped.
    // Whether the line names a file (false for an empty or a skipped line).
    bool CompareListLine(const std::string& line, ListCheck check, DownloadList& downloads);
    // Every line of the (gzip or plain) list file of that name in the patch directory through
    // CompareListLine, read as a stream. A line longer than the list's line limit is skipped
    // whole. False when the file cannot be read, is damaged, is larger than the list bounds, or
    // has lines but none that names a file (bytes that are no list: a plain list is not checked
    // the way gzip checks its own).
    bool ReadListFile(const std::string& listFileName, ListCheck check, DownloadList& downloads);

    // --- package resources and migration ---
    void GetPatchedFileList(std::vector<std::string>& out) const;
    void GetBundledFileList(std::vector<std::string>& out) const;
    int UnzipFilesFromResource(const std::string& name, bool prefixMatch);
    void MigratePatchedFiles();

    // --- reports to the content server ---
    static void LogReport(const char* tag, const char* text);
    // The tagged report's body: "tag: ...", "report: (data: ... / app: ...) ", the text.
    static std::string BuildTaggedReport(const char* tag, const char* text);
    static size_t LogReportReadCallback(char* dst, size_t size, size_t count, void* state);

    // --- published results, read by scripts on the GL thread (each takes filePatchedLock) ---
    std::string GetStatus() const;
    float GetProgress() const;
    std::string GetVersionInfo() const;
    std::string GetDataVersion() const;

    // Read-only views for tests and tools; callers hold filePatchedLock.
    const std::map<std::string, Version>& FileVersions() const { return m_fileVersions; }
    const std::multimap<std::string, Version>& RemoveList() const { return m_removeList; }
    const std::string& PatchPath() const { return m_patchPath; }
    const std::string& BasePath() const { return m_basePath; }

    // The marker of a run that renames files: found at start-up, the run was interrupted.
    std::string GetRunMarkerPath() const { return m_patchPath + kRunMarkerName; }
    static constexpr const char kRunMarkerName[] = ".run-in-progress";
    // The patch directory, every path in it reached without following symbolic links.
    vorn::patch::DirBeneath PatchDir() const;

    static VornPatcher* ms_instance;

private:
    VornPatcher() = default;
    void SetProgress(float p);
    // The table entry of the name merged last, and the key buffer the names are parsed into.
    struct ScanCursor {
        std::map<std::string, Version>::iterator at;
        std::string key;
    };
    // One stored name into the version table, as ProcessList does; the caller holds filePatchedLock.
    void mergeStoredName(std::string_view stored, int sign, ScanCursor& cursor);

    // The steps of the patch run (patch_run*.cpp); Patch() lists them in their order.
    using PatchStep = PatchResult (VornPatcher::*)(PatchRun& run);
    PatchResult BeginRun(PatchRun& run);
    PatchResult QueryVersion(PatchRun& run);
    // The run goes on with an "ok" answer of the version server (its base URL, list, version info).
    PatchResult AcceptVersionAnswer(PatchRun& run, const std::string& baseUrl, const std::string& listFileName,
                                    const std::string& versionInfo);
    // One GET into memory of at most maxBytes (the version answer, a release), stopped with the
    // run. False with *failure, the transfer's reason, when the answer is not complete.
    bool FetchShortAnswer(const std::string& url, long long maxBytes, std::string* text, std::string* failure);
    PatchResult FetchRelease(PatchRun& run);
    PatchResult DropListNotInRelease(PatchRun& run);
    PatchResult FetchList(PatchRun& run);
    PatchResult BuildQueue(PatchRun& run);
    PatchResult CheckQueueInRelease(PatchRun& run);
    PatchResult Transfer(PatchRun& run);
    PatchResult Prune(PatchRun& run);
    PatchResult StoreRelease(PatchRun& run);
    PatchResult Finish(PatchRun& run);
    // A refused release: the log line naming the check, the report upload, and the result.
    PatchResult RefuseRelease(PatchRun& run, PatchResult result, const char* check, const std::string& url,
                              const std::string& why);
    // Parts of the transfer step: one file onto a free downloader, and the loop that drives the
    // transfers until fewer than kTransfers (untilIdle: none) are running, retrying failures.
    PatchResult StartDownload(PatchRun& run, const std::string& name, uint32_t crc);
    PatchResult TransferLoop(PatchRun& run, bool untilIdle);
    // Whether the patched copy of a versioned name has the SHA-256 m_release gives it.
    bool MatchesRelease(const std::string& name) const;
    // The number of the last release a good run installed (0 for none), and its update.
    int64_t ReadStoredRelease() const;
    bool WriteStoredRelease(int64_t number) const;
    // The folders of a content name's path in the patch directory; false (logged) on failure.
    bool MakePatchDirs(const std::string& dir);
    // A transfer that did not complete: one log line, "WHAT: URL: REASON"; a write error (a
    // full disk) is also reported to the server, once per run.
    void NoteFailedTransfer(PatchRun& run, const PatchDownloader& d, const char* what);
    // A tagged report of the run (Report's format), within the run's time for reports.
    void Report(PatchRun& run, const char* tag, const std::string& text);
    // The in-progress mark of a run that renames files.
    void MarkRunInProgress();
    void EndRunInProgress();
    // The downloaders' temporary files, whatever the run left in them.
    void RemoveTemporaryFiles();

    std::vector<std::string> m_excludedPrefixes;
    std::string m_basePath;
    std::string m_patchPath;
    std::string m_dataVersion;
    std::string m_versionInfo;
    std::string m_packageName;
    std::map<std::string, std::string> m_metadata;
    std::map<std::string, Version> m_fileVersions;
    std::multimap<std::string, Version> m_removeList;
    std::thread m_thread;
    std::string m_status;
    float m_progress = 0;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_threadDone{true};
    std::atomic<bool> m_running{false};
    bool m_runMarked = false;  // patch thread only
    size_t m_nameMax = 255;    // longest name segment the patch directory's file system takes
    // The run's verified release while its list is read, none without a content key (patch thread only).
    const vorn::patch::ContentRelease* m_release = nullptr;
    // The last "ok" answer of the version server, for ReuseRecentVersionAnswer. Patch threads
    // only: one run's thread has ended before the next one starts.
    struct RememberedAnswer {
        bool valid = false;
        std::chrono::steady_clock::time_point at;
        std::string baseUrl, listFileName, versionInfo;
    };
    RememberedAnswer m_lastVersionAnswer;
    std::atomic<bool> m_reuseVersionAnswer{false};
};

// The audio library plays the newest patched copy of a sound through this.
class PatchFilePathResolver : public ve::AudioPathResolver {
public:
    ve::AudioResolvedPath resolve(const std::string& name) override;
};

// Every file of root + sub, recursively, as paths relative to root ("/" between levels); a
// path longer than a versioned name can be is left out (and a directory with it). Symbolic
// links are neither listed nor followed; `links` (if given) receives their paths.
void GetFileList(const std::string& root, std::vector<std::string>& out, const std::string& sub,
                 std::vector<std::string>* links = nullptr);
// The same files one by one, in the walk's order.
void forEachFile(const std::string& root, const std::string& sub, const std::function<void(const std::string&)>& visit,
                 ve::WalkOrder order, std::vector<std::string>* links = nullptr);
// Pieces between separators, empty ones included; the piece after the last separator always.
void split(const std::string& text, char separator, std::vector<std::string>& out);
