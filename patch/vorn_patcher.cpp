#include "patch/vorn_patcher.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "bridge/vorn_friends.h"
#include "engine/base/log.h"
#include "engine/files/directory_walk.h"
#include "engine/files/file_utils.h"
#include "engine/files/safe_path.h"
#include "patch/curl_downloader.h"
#include "patch/report_upload.h"
#include "patch/versioned_name.h"
#include "platform/app_settings.h"
#include "sdk/java_vm.h"
#include "vorn/build_settings.h"

std::mutex filePatchedLock;
VornPatcher* VornPatcher::ms_instance = nullptr;

namespace {

constexpr int kTransfers = 3;
constexpr int kRetryLimit = 5;
constexpr size_t kListLineBytes = 511;
constexpr size_t kCrcReadStep = 1024;
constexpr size_t kQueryBuffer = 32768;
constexpr size_t kFileBuffer = 262144;

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The plain key of a stored name and its version (0 when the version text is not a number).
struct ParsedName {
    std::string key;
    int version = 0;
    bool pvr = false;
};

ParsedName ParseStoredName(const std::string& stored) {
    std::string plain, text;
    vorn::patch::ParseVersionedName(stored, &plain, &text);
    ParsedName p;
    p.key = vorn::patch::PvrNameToPngKey(plain, &p.pvr);
    p.version = std::atoi(text.c_str());
    return p;
}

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

// d_type is only a hint: some file systems leave it unknown.
bool IsDirectoryEntry(const std::string& dir, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
    struct stat st {};
    return lstat((dir + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Top-level names of the patcher's own files in the patch directory: a list line naming one
// would overwrite a download in progress or the run's bookkeeping.
bool IsReservedPatchName(const std::string& name) {
    const std::string first = name.substr(0, name.find('/'));
    return first == "VERSION" || first == VornPatcher::kRunMarkerName || StartsWith(first, "vorn.download.");
}

// The patch thread reaches Java (background task calls) through the VM.
class ScopedJavaThread {
public:
    ScopedJavaThread() {
        if (!g_vornsdk_JavaVM) return;
        JNIEnv* env = nullptr;
        if (g_vornsdk_JavaVM->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_EDETACHED)
            m_attached = g_vornsdk_JavaVM->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK;
    }
    ~ScopedJavaThread() {
        if (m_attached) g_vornsdk_JavaVM->DetachCurrentThread();
    }

private:
    bool m_attached = false;
};

}  // namespace

struct TransferContext {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<PatchDownloader>> downloaders;
    std::string baseUrl;
    int retries = 0;
};

VornPatcher* VornPatcher::GetInstance() {
    if (!ms_instance) ms_instance = new VornPatcher();
    return ms_instance;
}

// ---------------------------------------------------------------- state and paths

void VornPatcher::Init(const std::vector<std::string>& excludedPrefixes) {
    // A run still going reads these fields; it is about to be replaced anyway, so it stops first.
    StopRun();
    m_excludedPrefixes = excludedPrefixes;
    ve::FileUtils* fu = ve::FileUtils::getInstance();
    m_basePath = fu->getWritablePath();
    m_patchPath = m_basePath + "patch/";
    m_packageName = VornGetPackageName();
    fu->setPopupNotify(false);
    fu->setFullPathCallback(&VornPatcher::MakeFullPathThreadSafe);
}

bool VornPatcher::EnsurePathExists(const std::string& base, const std::string& sub, bool) {
    std::string path = base + sub;
    if (path.empty() || path.back() != '/') path += '/';
    for (size_t i = base.size(); i < path.size(); ++i) {
        if (path[i] != '/' || i == 0) continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0770) == 0) continue;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        if (err == EEXIST) err = ENOTDIR;  // a file stands where the directory belongs
        ve::log("VornPatcher Error: mkdir %s failed (%d)", path.c_str(), err);
        return false;
    }
    return true;
}

std::string VornPatcher::GetVersionPath(const std::string& name, int version) {
    return vorn::patch::GetVersionPath(name, version);
}

void VornPatcher::SetFullPath(char out[512], const std::string& base, const std::string& name, int version) {
    std::snprintf(out, 512, "%s%s", base.c_str(), GetVersionPath(name, version).c_str());
}

std::string VornPatcher::GetPatchedFileFullPath(const std::string& name) const { return m_patchPath + name; }

bool VornPatcher::IsPatchedFileExists(const std::string& name) const {
    FILE* f = std::fopen(GetPatchedFileFullPath(name).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool VornPatcher::getResolvedPath(const std::string& name, std::string& out, bool flag) const {
    auto it = m_fileVersions.find(name);
    if (it == m_fileVersions.end()) {
        out = name;
        return false;
    }
    const Version& v = it->second;
    std::string stored = GetVersionPath(name, v.version > 0 ? v.version : -v.version);
    if (stored.empty()) {  // too long to have been stored
        out = name;
        return false;
    }
    // Only the stored name changes its first ".png", never the directory the patch lives in.
    if (v.pvr) stored = vorn::patch::PngKeyToPvrName(stored);
    if (v.version > 0) {
        out = m_patchPath + stored;
        return true;
    }
    out = stored;
    return flag;
}

bool VornPatcher::GetPatchFileResolvedPath(const std::string& name, std::string& out) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    return GetInstance()->getResolvedPath(name, out, false);
}

bool VornPatcher::MakeFullPath(const std::string& name, std::string& out) {
    return GetInstance()->getResolvedPath(name, out, true);
}

bool VornPatcher::MakeFullPathThreadSafe(const std::string& name, std::string& out) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    return MakeFullPath(name, out);
}

std::string VornPatcher::GetInvalidPatchFilePath() const { return m_basePath + "invalid_patch"; }

bool VornPatcher::ShouldValidatePatch() const { return FileExists(GetInvalidPatchFilePath()); }

void VornPatcher::ValidatePatch() {
    if (ShouldValidatePatch()) ve::FileUtils::removeFile(GetInvalidPatchFilePath());
}

void VornPatcher::InvalidatePatch() {
    ve::log("[VornPatcher] invalidate patch");
    if (FILE* f = std::fopen(GetInvalidPatchFilePath().c_str(), "wb")) std::fclose(f);
}

int VornPatcher::ReadPatchFormatVersion() const {
    FILE* f = std::fopen((m_patchPath + "VERSION").c_str(), "rb");
    if (!f) return 0;
    int n = 0;
    if (std::fscanf(f, "%d", &n) != 1) n = 0;
    std::fclose(f);
    return n;
}

bool VornPatcher::WritePatchFormatVersion(int n) {
    FILE* f = std::fopen((m_patchPath + "VERSION").c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "%d", n);
    return std::fclose(f) == 0;
}

const std::string* VornPatcher::GetMetadata(const std::string& name) const {
    auto it = m_metadata.find(name);
    return it == m_metadata.end() ? nullptr : &it->second;
}

void VornPatcher::AddToFileRemoveList(const std::string& name, const Version& v) {
    if (v.version < 1) return;
    m_removeList.insert(std::make_pair(name, v));  // after the entries of the same name
}

bool VornPatcher::RemoveFromFileRemoveList(const std::string& name, const Version& v) {
    auto range = m_removeList.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.version == v.version) {
            m_removeList.erase(it);
            return true;
        }
    }
    return false;
}

void VornPatcher::RemoveFileFromFolder(const std::string& folder, const std::string& name, const Version& v) {
    std::string stored = GetVersionPath(name, v.version);
    if (stored.empty()) return;
    if (v.pvr) stored = vorn::patch::PngKeyToPvrName(stored);
    ve::FileUtils::removeFile(folder + stored);
}

// ---------------------------------------------------------------- the patch run

void VornPatcher::SetProgress(float p) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    m_progress = p;
}

bool VornPatcher::Start() {
    // libcurl's (and OpenSSL's) global state is made here, on the starting thread, not on the patch thread.
    CurlGlobalInitOnce();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit([] { GetInstance()->StopAtExit(); }); });
    // Runs never overlap: an earlier one is asked to stop and waited for.
    StopRun();
    if (!PrepareRun()) return false;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_status.clear();
    }
    m_running = true;
    m_threadDone = false;
    try {
        m_thread = std::thread(&VornPatcher::PatchThread, this);
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

bool VornPatcher::PrepareRun() {
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_progress = 0;
        m_fileVersions.clear();
    }
    m_removeList.clear();
    for (const char* dir : {"patch", "files", "vornfriends/etc", "vornfriends/pic"})
        if (!EnsurePathExists(m_basePath, dir)) return false;
    ProcessBundledFiles();
    if (ReadPatchFormatVersion() == 1) ProcessPatchedFiles();
    return true;
}

void VornPatcher::WaitForPatchThread() {
    if (m_thread.joinable()) m_thread.join();
}

void VornPatcher::StopRun() {
    if (!m_thread.joinable()) return;
    m_abort = true;
    m_thread.join();
    m_abort = false;
}

void VornPatcher::StopAtExit() {
    if (!m_thread.joinable()) return;
    m_abort = true;
    // A run in a Java call while the VM itself is exiting may never come back: wait a
    // little for it, then leave it to the process's end.
    for (int i = 0; i < 300 && !m_threadDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_threadDone)
        m_thread.join();
    else
        m_thread.detach();
}

void VornPatcher::ProcessList(const std::vector<std::string>& names, int sign) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    ScanCursor cursor{m_fileVersions.end(), {}};
    for (const std::string& stored : names) MergeStoredName(stored, sign, cursor);
}

void VornPatcher::MergeStoredName(std::string_view stored, int sign, ScanCursor& cursor) {
    int v = 0;
    bool pvr = false;
    std::string& key = cursor.key;
    if (!vorn::patch::ParseScannedName(stored, &key, &v, &pvr)) return;
    // Where the key belongs: as the names come sorted, mostly right after the previous key
    // (the entry that follows it, or the end); otherwise it is searched for.
    auto& table = m_fileVersions;
    auto it = cursor.at;
    int order = 1;  // of the entry at `it` against the key
    // Stepping past the last entry would climb the whole tree: the end is known without it.
    auto next = [&table](auto at) { return at == std::prev(table.end()) ? table.end() : std::next(at); };
    if (it != table.end() && it->first < key &&
        ((it = next(it)) == table.end() || (order = it->first.compare(key)) >= 0)) {
        // it is the first entry not before the key
    } else {
        it = table.lower_bound(key);
        order = it == table.end() ? 1 : it->first.compare(key);
    }
    if (order != 0) it = table.emplace_hint(it, key, Version{});
    cursor.at = it;
    Version& entry = it->second;
    if (std::abs(entry.version) < v) {
        if (sign > 0 && entry.version > 0) AddToFileRemoveList(key, entry);
        entry = Version{sign * v, pvr};
    } else if (sign > 0) {
        AddToFileRemoveList(key, Version{v, pvr});  // not newer than the copy already known
    }
}

// The start-up scan merges the names as the walks meet them, in sorted order, without lists.
void VornPatcher::ProcessBundledFiles() {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    ScanCursor cursor{m_fileVersions.end(), {}};
    ve::FileUtils::getInstance()->forEachPackageFile(
        [&](const std::string& name) { MergeStoredName(name, -1, cursor); });
}

void VornPatcher::ProcessPatchedFiles() {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    ScanCursor cursor{m_fileVersions.end(), {}};
    ForEachFile(
        m_patchPath, "", [&](const std::string& name) { MergeStoredName(name, +1, cursor); }, ve::WalkOrder::kSorted);
}

void VornPatcher::PatchThread(VornPatcher* self) {
    ScopedJavaThread java;
    VornBeginBackgroundTask();
    std::string status = self->Patch();
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        self->m_status = status;
    }
    self->m_running = false;
    VornEndBackgroundTask(status == "ok");
    OPENSSL_thread_stop();  // the thread's own OpenSSL state goes with it
    self->m_threadDone = true;
}

void VornPatcher::MarkRunInProgress() {
    if (m_runMarked) return;
    // Synced with its directory before anything is renamed: after a power cut the marker is
    // there whenever a renamed file may have lost its data.
    if (FILE* marker = std::fopen(GetRunMarkerPath().c_str(), "wb")) {
        fsync(fileno(marker));
        std::fclose(marker);
        SyncPath(m_patchPath);
    }
    m_runMarked = true;
}

void VornPatcher::EndRunInProgress() {
    if (!m_runMarked) return;
    // One sync for the whole run; then it no longer counts as interrupted.
    SyncFileSystemOf(m_patchPath);
    ve::FileUtils::removeFile(GetRunMarkerPath());
    m_runMarked = false;
}

bool VornPatcher::TransferLoop(TransferContext& ctx, bool untilIdle, std::string& failure) {
    for (;;) {
        int running = 0;
        curl_multi_perform(ctx.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(ctx.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            PatchDownloader* d = nullptr;
            for (auto& candidate : ctx.downloaders)
                if (candidate->m_curl == msg->easy_handle) d = candidate.get();
            if (!d) continue;
            curl_multi_remove_handle(ctx.multi, d->m_curl);
            if (d->Finish()) {
                OnDownloadSuccess(d->GetFileName());
                ctx.retries = 0;
                continue;
            }
            if (m_abort) {
                failure = "download error";
                return false;
            }
            if (++ctx.retries > kRetryLimit) {
                ve::log("[VornPatcher] retry count limit exceeded");
                failure = "download error";
                return false;
            }
            std::string name = d->GetFileName();
            if (!d->Start(ctx.baseUrl, name, d->GetExpectedCrc())) {
                ve::log("[VornPatcher] retry failed on PatchDownloader::Start <file: %s>", name.c_str());
                failure = "unknown patch error";
                return false;
            }
            ve::log("[VornPatcher] retry download <file: %s, count: %d>", name.c_str(), ctx.retries);
            curl_multi_add_handle(ctx.multi, d->m_curl);
            curl_multi_perform(ctx.multi, &running);
        }
        int busy = 0;
        for (auto& d : ctx.downloaders) busy += d->IsBusy() ? 1 : 0;
        if (untilIdle ? busy == 0 : busy < kTransfers) return true;
        // Sleep until a socket is ready or a timer runs out, instead of spinning.
        curl_multi_poll(ctx.multi, nullptr, 0, 100, nullptr);
    }
}

std::string VornPatcher::Patch() {
    const bool interrupted = FileExists(GetRunMarkerPath());
    if (interrupted) ve::log("[VornPatcher] an earlier run was interrupted: every patched file is checked");
    // Every way out of the run, failures included, syncs and ends the mark; only a kill or a
    // power cut leaves it.
    struct RunEnd {
        VornPatcher* self;
        ~RunEnd() { self->EndRunInProgress(); }
    } runEnd{this};
    m_runMarked = false;
    if (ReadPatchFormatVersion() <= 0) {
        std::vector<std::string> old;
        GetPatchedFileList(old);
        if (!old.empty()) MarkRunInProgress();  // migration renames (a fresh install has nothing to move)
        MigratePatchedFiles();
        ProcessPatchedFiles();
        WritePatchFormatVersion(1);
    }

    // Version query.
    const char* suffix = EndsWith(m_packageName, "4kakao") ? "&kakao=1"
                         : EndsWith(m_packageName, "360")  ? "&cn360=1"
                                                           : "";
    char url[1024];
    std::snprintf(url, sizeof url, "%s?mkt=%s&ver=%s%s", vorn::GetVersionServerUrl().c_str(), vorn::settings::kMarket,
                  vorn::settings::kAppRevision, suffix);
    std::string answer;
    {
        CURLDownloader query(kQueryBuffer);
        query.SetAbortFlag(&m_abort);
        query.Init(url);
        if (!query.Download() || !query.IsCompleted()) return "download error";
        answer = query.GetStringFromBuffer();
    }
    std::vector<std::string> lines;
    split(answer, '\n', lines);
    auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    if (line(0) != "ok") {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_versionInfo = line(1);
        // An empty status means "still running" to the scripts: a run that ended must say so.
        return line(0).empty() ? "download error" : line(0);
    }
    TransferContext ctx;
    ctx.baseUrl = line(1);
    const std::string listFileName = "crc_" + std::string("pvr") + "f" + line(2);
    // The list name becomes a file name in the patch directory: it must stay a plain name there.
    if (!vorn::patch::IsSafeContentName(listFileName) || listFileName.find('/') != std::string::npos) {
        ve::log("[VornPatcher] unsafe list name from the server: %s", ve::printableName(line(2)).c_str());
        return "download error";
    }
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_versionInfo = line(3);
        m_dataVersion = listFileName.size() > 13 ? listFileName.substr(13) : std::string();
    }

    const bool validation = ShouldValidatePatch() || interrupted;
    MarkRunInProgress();
    if (validation) {
        ve::log("[VornPatcher] PATCH INVALIDATED, delete list file: %s", listFileName.c_str());
        ve::FileUtils::removeFile(m_patchPath + listFileName);
    }
    SetProgress(0.03f);
    for (int i = 0; i < kTransfers; ++i) {
        ctx.downloaders.push_back(std::make_unique<PatchDownloader>(kFileBuffer));
        ctx.downloaders.back()->InitTemp(m_patchPath, i);
        ctx.downloaders.back()->SetAbortFlag(&m_abort);
    }

    if (!IsPatchedFileExists(listFileName)) {
        PatchDownloader& d = *ctx.downloaders[0];
        if (!d.Start(ctx.baseUrl, listFileName) || !d.Download() || !d.Finish()) return "download error";
    }
    SetProgress(0.06f);

    // Compare the list with the version table.
    DownloadList queue;
    if (!ReadListFile(m_patchPath + listFileName, validation, queue)) {
        // A list that cannot be read is fetched again by the next run.
        ve::FileUtils::removeFile(m_patchPath + listFileName);
        return "download error";
    }

    SetProgress(0.07f);
    std::sort(queue.begin(), queue.end());
    SetProgress(0.08f);
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const std::pair<std::string, uint32_t>& e) {
                                   for (const std::string& prefix : m_excludedPrefixes)
                                       if (!prefix.empty() && StartsWith(e.first, prefix)) return true;
                                   return false;
                               }),
                queue.end());

    const size_t n = queue.size();
    ve::log("remain: %d", static_cast<int>(n));
    SetProgress(0.09f);
    ctx.multi = curl_multi_init();
    struct MultiGuard {
        CURLM* m;
        std::vector<std::unique_ptr<PatchDownloader>>* ds;
        ~MultiGuard() {
            for (auto& d : *ds) curl_multi_remove_handle(m, d->m_curl);
            curl_multi_cleanup(m);
        }
    } guard{ctx.multi, &ctx.downloaders};
    const double started = VornGetTimeOfDay();
    std::string failure;
    std::set<std::string> madeDirs;
    for (size_t j = 0; j < n; ++j) {
        if (m_abort) return "download error";
        SetProgress(0.09f + (static_cast<float>(j) / static_cast<float>(n)) * 0.9f);
        const std::string& name = queue[j].first;
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            // Made once per run: most names share a few directories.
            std::string dir = "patch/" + name.substr(0, slash);
            if (!madeDirs.count(dir)) {
                if (!EnsurePathExists(m_basePath, dir)) return "unknown patch error";
                madeDirs.insert(std::move(dir));
            }
        }
        if (!IsPatchedFileExists(name)) {
            PatchDownloader* d = nullptr;
            for (auto& candidate : ctx.downloaders)
                if (!candidate->IsBusy()) {
                    d = candidate.get();
                    break;
                }
            if (!d || !d->Start(ctx.baseUrl, name, queue[j].second, &VornPatcher::LogReport))
                return "unknown patch error";
            curl_multi_add_handle(ctx.multi, d->m_curl);
        }
        if (!TransferLoop(ctx, j + 1 == n, failure)) return failure;
    }
    ve::log("download time: %lf", VornGetTimeOfDay() - started);

    // Stale copies; "translate/" files are kept for the game's own use.
    for (const auto& [name, version] : m_removeList)
        if (!StartsWith(name, "translate/")) RemoveFileFromFolder(m_patchPath, name, version);

    // List files of earlier runs.
    if (DIR* dir = opendir(m_patchPath.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string entry = e->d_name;
            if (entry == listFileName || IsDirectoryEntry(m_patchPath, e)) continue;
            for (const char* prefix : {"crc_", "pvrflist_", "pvrlist_", "flist_", "list_"}) {
                if (!StartsWith(entry, prefix)) continue;
                if (std::remove((m_patchPath + entry).c_str()) != 0)
                    ve::log("[VornPatcher] remove failed... %s %d", entry.c_str(), errno);
                break;
            }
        }
        closedir(dir);
    }

    EndRunInProgress();
    // The resolver stays the locked one (MakeFullPathThreadSafe): the texture worker opens files
    // too, and the table is written again by UnzipFilesFromResource and by the next run's start.
    SetProgress(1.0f);
    ValidatePatch();
    return "ok";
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
    const ParsedName p = ParseStoredName(name);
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

void VornPatcher::OnDownloadSuccess(const std::string& name) {
    ParsedName p = ParseStoredName(name);
    if (p.version == 0) return;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        m_fileVersions[p.key] = Version{p.version, p.pvr};
    }
    auto range = m_removeList.equal_range(p.key);
    for (auto it = range.first; it != range.second; ++it)
        if (!StartsWith(p.key, "translate/")) RemoveFileFromFolder(m_patchPath, p.key, it->second);
    m_removeList.erase(range.first, range.second);
}

// ---------------------------------------------------------------- package resources and migration

void ForEachFile(const std::string& root, const std::string& sub, const std::function<void(const std::string&)>& visit,
                 ve::WalkOrder order) {
    std::string path;
    ve::walkDirectory(
        root + sub,
        [&](const ve::DirectoryEntry& e) {
            if (sub.size() + e.relative.size() > vorn::patch::kMaxVersionedNameLength) return false;
            if (e.type == DT_DIR) return true;
            if (sub.empty()) {
                visit(e.relative);
            } else {
                path.assign(sub).append(e.relative);
                visit(path);
            }
            return true;
        },
        order);
}

void GetFileList(const std::string& root, std::vector<std::string>& out, const std::string& sub) {
    ForEachFile(
        root, sub, [&](const std::string& name) { out.push_back(name); }, ve::WalkOrder::kAsListed);
}

void split(const std::string& text, char separator, std::vector<std::string>& out) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

void VornPatcher::GetPatchedFileList(std::vector<std::string>& out) const { GetFileList(m_patchPath, out, ""); }

void VornPatcher::GetBundledFileList(std::vector<std::string>& out) const {
    std::vector<std::string> files = ve::FileUtils::getInstance()->listPackageFiles();
    if (out.empty())
        out = std::move(files);
    else
        out.insert(out.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
}

int VornPatcher::UnzipFilesFromResource(const std::string& name, bool prefixMatch) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    int count = 0;
    for (auto it = m_fileVersions.lower_bound(name); it != m_fileVersions.end(); ++it) {
        Version& v = it->second;
        if (v.version > 0) continue;
        if (prefixMatch ? !StartsWith(it->first, name) : it->first != name) break;
        std::string stored = GetVersionPath(it->first, -v.version);
        if (stored.empty()) continue;
        if (v.pvr) stored = vorn::patch::PngKeyToPvrName(stored);
        std::string dest = m_patchPath + stored;
        if (ve::FileUtils::getInstance()->unpackPackageFile(stored, dest)) {
            v.version = -v.version;
            ve::log("%s file unzipped to %s", stored.c_str(), dest.c_str());
            ++count;
        } else {
            ve::log("unzipFileFromResource failed %s -> %s", stored.c_str(), dest.c_str());
        }
    }
    return count;
}

void VornPatcher::MigratePatchedFiles() {
    std::vector<std::string> files;
    GetPatchedFileList(files);
    for (const std::string& s : files) {
        if (s.find("--") != std::string::npos) continue;
        size_t us = s.rfind('_');
        std::string plain = us == std::string::npos ? s : s.substr(0, us);
        std::string text = us == std::string::npos ? s : s.substr(us + 1);
        if (!vorn::patch::VersionTextCounts(text)) continue;
        size_t dot = plain.rfind('.');
        std::string renamed =
            dot == std::string::npos ? plain + "--" + text : plain.substr(0, dot) + "--" + text + plain.substr(dot);
        std::string from = m_patchPath + s, to = m_patchPath + renamed;
        // The version may land in a directory name ("x.y/z_2" -> "x--2.y/z").
        const size_t slash = renamed.rfind('/');
        if (slash != std::string::npos) EnsurePathExists(m_basePath, "patch/" + renamed.substr(0, slash));
        // rename() would silently replace a file already under the new name; link() refuses.
        if (link(from.c_str(), to.c_str()) == 0) {
            std::remove(from.c_str());
            continue;
        }
        int err = errno;
        ve::log("[VornPatcher] rename failed... %s %d", from.c_str(), err);
        if (err == EEXIST && std::remove(from.c_str()) != 0)
            ve::log("[VornPatcher] remove failed... %s %d", from.c_str(), errno);
    }
}

// ---------------------------------------------------------------- reports

void VornPatcher::LogReport(const char* tag, const char* text) {
    std::string dataVersion = GetInstance()->GetDataVersion();
    char part[1024];
    std::string report;
    std::snprintf(part, sizeof part, "tag: %s\n", tag ? tag : "");
    report += part;
    std::snprintf(part, sizeof part, "report: (data: %s / app: %s) ", dataVersion.c_str(),
                  vorn::settings::kAppRevision);
    report += part;
    std::snprintf(part, sizeof part, "%s\n", text ? text : "");
    report += part;
    PostReport(vorn::DeriveReportUrl(vorn::GetVersionServerUrl(), "logreport.php"), report);
}

size_t VornPatcher::LogReportReadCallback(char* dst, size_t size, size_t count, void* state) {
    return ReportReadCallback(dst, size, count, state);
}

// ---------------------------------------------------------------- published results

std::string VornPatcher::GetStatus() const {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    return m_status;
}

float VornPatcher::GetProgress() const {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    return m_progress;
}

std::string VornPatcher::GetVersionInfo() const {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    return m_versionInfo;
}

std::string VornPatcher::GetDataVersion() const {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    return m_dataVersion;
}

ve::AudioResolvedPath PatchFilePathResolver::resolve(const std::string& name) {
    ve::AudioResolvedPath r;
    r.patched = VornPatcher::GetPatchFileResolvedPath(name, r.path);
    return r;
}
