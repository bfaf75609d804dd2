#pragma once
// What the steps of one patch run share (patch_run*.cpp): the result of a step, the run's
// own data, and the run's fixed values. Only the patcher's source files include this.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patch/content_release.h"
#include "patch/curl_downloader.h"
#include "patch/vorn_patcher.h"
#include "vorn/build_settings.h"

// The outcome of one step, and so of the whole run: the first step that does not answer kOk
// ends the run. PatchStatusText turns it into the scripts' status text.
enum class PatchResult {
    kOk,
    kStopped,              // the run was asked to stop (a new run or the process's end)
    kVersionQueryFailed,   // the version query failed or its answer was incomplete
    kServerRefused,        // the answer's first line is a text other than "ok"
    kServerAnswerEmpty,    // the answer's first line is empty
    kUnsafeListName,       // the list name would not be a plain file name in the patch directory
    kListDownloadFailed,   // the list file could not be fetched
    kListUnreadable,       // the list file on disk could not be read, is damaged or is past the list bounds
    kDirectoryFailed,      // a directory of a file's name could not be made
    kTransferStartFailed,  // no downloader could start a file's transfer
    kRetryLimitExceeded,   // too many failed transfers in a row
    kRetryStartFailed,     // a failed transfer could not be started again
    // With a content key (a signed release is required):
    kReleaseUnavailable,   // the list's release could not be fetched (none published, a failed transfer)
    kReleaseRefused,       // not signed with the content key, not a release, or the key is unusable
    kReleaseListMismatch,  // the release names another list, or the list's bytes have another SHA-256
    kReleaseRolledBack,    // a lower release number than the one the last good run installed
    kReleaseExpired,       // the release's expiry time has passed
    kReleaseIncomplete,    // a file to fetch has no SHA-256 in the release
};

// "ok", "download error", "unknown patch error", or the server's own text for kServerRefused.
std::string PatchStatusText(PatchResult result, const std::string& serverText);

// What one run carries from step to step.
struct PatchRun {
    bool interrupted = false;            // an earlier run left its in-progress mark: patched copies are checked
    ListCheck check = ListCheck::kNone;  // which copies the list step reads back
    std::string serverText;              // the answer's first line, when it is not "ok"
    std::string baseUrl;                 // a file's URL is this followed by its versioned name
    std::string listFileName;            // in the patch directory and below baseUrl
    bool listFetched = false;            // this run fetched the list: a failed run leaves none behind
    VornPatcher::DownloadList queue;
    std::vector<std::unique_ptr<PatchDownloader>> downloaders;
    CURLM* multi = nullptr;                            // during the transfer step only
    int retries = 0;                                   // failed transfers in a row, for the whole run
    std::chrono::steady_clock::duration reportTime{};  // spent on reports so far
    bool writeErrorReported = false;                   // one report of a write error per run
    // The verified release, when the build has a content key: every byte installed has its SHA-256.
    std::optional<vorn::patch::ContentRelease> release;

    // The SHA-256 the release gives a content file; none without a release (or for a name it lacks).
    std::optional<vorn::patch::Sha256Digest> ReleaseHash(const std::string& name) const;
};

namespace vorn::patch {

// The list file's name is the server's list name with these in front ("f", "pvr", "crc_",
// each put before the last): the names the content server publishes its lists under.
inline constexpr char kListFilePrefix[] = "crc_pvrf";
// The data version is the list file name without this many leading characters: the prefix
// above and the server's "list_", so a list "list_7" has the data version "7".
inline constexpr std::size_t kDataVersionCut = 13;
static_assert(kDataVersionCut == sizeof(kListFilePrefix) - 1 + sizeof("list_") - 1);
// List files of earlier runs and older formats begin with one of these; all but the current go.
inline constexpr const char* kListFilePrefixes[] = {"crc_", "pvrflist_", "pvrlist_", "flist_", "list_"};

// Progress the scripts see, at the start of each stage: the steps before the downloads share
// the first 9 %, so a bar moves at once, and the downloads fill the next 90 % file by file.
inline constexpr float kProgressListFetch = 0.03f;     // the version is known, the list comes next
inline constexpr float kProgressListCompare = 0.06f;   // the list is on disk, its lines are compared
inline constexpr float kProgressQueueSort = 0.07f;     // the queue is complete, it is sorted next
inline constexpr float kProgressQueueExclude = 0.08f;  // excluded prefixes leave the queue next
inline constexpr float kProgressDownloads = 0.09f;     // the first file's transfer starts
inline constexpr float kProgressDownloadShare = 0.9f;  // the downloads' share, split evenly per file
inline constexpr float kProgressDone = 1.0f;

// Files in flight at once over the one multi handle, each on a kept-alive connection.
inline constexpr int kTransfers = 3;
// Failed transfers in a row that are retried; the next ends the run. A success resets the count.
inline constexpr int kRetryLimit = 5;
// The version answer is a few short lines: its memory buffer never needs to grow.
inline constexpr std::size_t kQueryBuffer = 32768;
// A longer version answer is refused (at its headers when it says so): four lines of URLs and
// names never come near it, and an endless answer cannot fill the memory.
inline constexpr long long kVersionAnswerBytes = 64 * 1024;
// What the list's entries (files to fetch, metadata) may take in memory: half the list's inflated
// cap, so the list's streaming buffers, the downloads and the rest of the run fit in the other half.
inline constexpr long long kListEntriesBudget = vorn::settings::kMaxListBytes / 2;
// What one entry counts against that budget besides its line's bytes: a queue entry or a metadata
// node, with the allocator's share and the spare room of a queue that doubles as it grows.
inline constexpr long long kListEntryBytes = 128;
// Reports (CRC mismatches, write errors) hold the run this long in all; later ones are dropped.
inline constexpr std::chrono::milliseconds kReportTimePerRun{5000};
// Each download writes through a buffer of this size, so files see few large writes.
inline constexpr std::size_t kFileBuffer = 262144;
// Longest list line, its newline not counted; a longer line is skipped whole.
inline constexpr std::size_t kListLineBytes = 511;
// Bytes read per step when a validation run checks a patched file's CRC.
inline constexpr std::size_t kCrcReadStep = 1024;
// A release names every file of its list, some 100 bytes a line: room for 150,000 files. A longer
// answer is refused, so an endless one cannot fill the memory.
inline constexpr long long kReleaseBytes = 16 * 1024 * 1024;
// The number of the last release a good run installed, in the writable directory (outside the
// patch directory, which a list line can name).
inline constexpr char kStoredReleaseFile[] = "content_release";
// Stale copies below this folder stay on disk, kept for the game's own use.
inline constexpr char kKeptStaleFolder[] = "translate/";

}  // namespace vorn::patch
