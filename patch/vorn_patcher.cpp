// The patcher's state: the version table and its start-up scan, path resolution to the newest
// copy, the marker and format files, the remove list, and the run's published results. The run
// itself is in patch_run*.cpp, its thread in patch_thread.cpp, the package files in package_files.cpp.
#include "patch/vorn_patcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bridge/vorn_friends.h"
#include "engine/base/log.h"
#include "engine/files/directory_walk.h"
#include "engine/files/file_utils.h"
#include "patch/dir_beneath.h"
#include "patch/patcher_util.h"
#include "patch/report_upload.h"
#include "patch/versioned_name.h"
#include "platform/app_settings.h"
#include "vorn/build_settings.h"

using vorn::patch::FileExists;

std::mutex filePatchedLock;
VornPatcher* VornPatcher::ms_instance = nullptr;

VornPatcher* VornPatcher::GetInstance() {
    if (!ms_instance) ms_instance = new VornPatcher();
    return ms_instance;
}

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

vorn::patch::DirBeneath VornPatcher::PatchDir() const { return vorn::patch::DirBeneath(m_patchPath); }

bool VornPatcher::IsPatchedFileExists(const std::string& name) const {
    const int fd = PatchDir().Open(name, O_RDONLY);
    if (fd < 0) return false;
    close(fd);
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
    const int fd = PatchDir().Open("VERSION", O_RDONLY);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return 0;
    }
    int n = 0;
    if (std::fscanf(f, "%d", &n) != 1) n = 0;
    std::fclose(f);
    return n;
}

bool VornPatcher::WritePatchFormatVersion(int n) {
    const int fd = PatchDir().Open("VERSION", O_WRONLY | O_CREAT | O_TRUNC);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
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
    vorn::patch::DirBeneath(folder).Remove(stored);
}

// ---------------------------------------------------------------- the version table's start-up scan

void VornPatcher::ProcessList(const std::vector<std::string>& names, int sign) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    ScanCursor cursor{m_fileVersions.end(), {}};
    for (const std::string& stored : names) mergeStoredName(stored, sign, cursor);
}

void VornPatcher::mergeStoredName(std::string_view stored, int sign, ScanCursor& cursor) {
    int v = 0;
    bool pvr = false;
    std::string& key = cursor.key;
    if (!vorn::patch::parseScannedName(stored, &key, &v, &pvr)) return;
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
        [&](const std::string& name) { mergeStoredName(name, -1, cursor); });
}

void VornPatcher::ProcessPatchedFiles() {
    std::vector<std::string> links;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        ScanCursor cursor{m_fileVersions.end(), {}};
        forEachFile(
            m_patchPath, "", [&](const std::string& name) { mergeStoredName(name, +1, cursor); },
            ve::WalkOrder::kSorted, &links);
    }
    // Nothing in the patch directory is reached through a link: the ones found go.
    for (const std::string& link : links) PatchDir().RemoveIfLink(link);
}

// ---------------------------------------------------------------- reports

void VornPatcher::LogReport(const char* tag, const char* text) {
    PostReport(vorn::DeriveReportUrl(vorn::GetVersionServerUrl(), "logreport.php"), BuildTaggedReport(tag, text));
}

std::string VornPatcher::BuildTaggedReport(const char* tag, const char* text) {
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
    return report;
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

void VornPatcher::SetProgress(float p) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    m_progress = p;
}

ve::AudioResolvedPath PatchFilePathResolver::resolve(const std::string& name) {
    ve::AudioResolvedPath r;
    r.patched = VornPatcher::GetPatchFileResolvedPath(name, r.path);
    return r;
}
