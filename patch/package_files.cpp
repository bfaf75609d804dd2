// The patcher's file-system functions around the two places content lives: the file lists of
// the app package and the patch directory, unpacking package files into the patch directory,
// and the move from the old naming scheme (format 0, "name.ext_7") to versioned names.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/base/log.h"
#include "engine/files/directory_walk.h"
#include "engine/files/file_utils.h"
#include "patch/dir_beneath.h"
#include "patch/patcher_util.h"
#include "patch/versioned_name.h"
#include "patch/vorn_patcher.h"

using vorn::patch::StartsWith;

void forEachFile(const std::string& root, const std::string& sub, const std::function<void(const std::string&)>& visit,
                 ve::WalkOrder order, std::vector<std::string>* links) {
    std::string path;
    ve::walkDirectory(
        root + sub,
        [&](const ve::DirectoryEntry& e) {
            // The limit applies to the name with its sub prefix, as visit would receive it.
            if (sub.size() + e.relative.size() > vorn::patch::kMaxVersionedNameLength) return false;
            if (e.type == DT_DIR) return true;
            const std::string* name = &e.relative;
            // One buffer is reused for the joined names, so visit must copy a name it wants to
            // keep beyond the call.
            if (!sub.empty()) name = &path.assign(sub).append(e.relative);
            if (e.type == DT_LNK) {
                // Links are never passed to visit; without a links vector they are skipped
                // silently.
                if (links) links->push_back(*name);
            } else {
                visit(*name);
            }
            return true;
        },
        order);
}

void GetFileList(const std::string& root, std::vector<std::string>& out, const std::string& sub,
                 std::vector<std::string>* links) {
    forEachFile(
        root, sub, [&](const std::string& name) { out.push_back(name); }, ve::WalkOrder::kAsListed, links);
}

// There is always at least one part, and empty ones are kept: "a,,b" gives "a", "", "b", and an
// empty text gives one empty string.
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
    ve::FileUtils::getInstance()->forEachPackageFile([&](const std::string& name) { out.push_back(name); });
}

// Returns how many files this call unpacked. The lock is held throughout, so other users of the
// table wait while files are written.
int VornPatcher::UnzipFilesFromResource(const std::string& name, bool prefixMatch) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    int count = 0;
    for (auto it = m_fileVersions.lower_bound(name); it != m_fileVersions.end(); ++it) {
        Version& v = it->second;
        // A version above zero needs no unpacking. This test comes before the name test, so such
        // entries never end the scan; the first other entry outside the wanted names does.
        if (v.version > 0) continue;
        if (prefixMatch ? !StartsWith(it->first, name) : it->first != name) break;
        std::string stored = GetVersionPath(it->first, -v.version);
        if (stored.empty()) continue;
        // The changed name is used both to find the file in the package and to store it.
        if (v.pvr) stored = vorn::patch::PngKeyToPvrName(stored);
        std::string dest = m_patchPath + stored;
        // The engine makes the folders and writes the file; links on its way go first.
        const size_t slash = stored.rfind('/');
        if (slash != std::string::npos) PatchDir().MakeDirs(stored.substr(0, slash));
        if (ve::FileUtils::getInstance()->unpackPackageFile(stored, dest)) {
            // Flipping the sign, say -3 to 3, makes later calls skip the file and is done only
            // after success, so a failed one is tried again.
            v.version = -v.version;
            ve::log("[VornPatcher] %s file unzipped to %s", stored.c_str(), dest.c_str());
            ++count;
        } else {
            ve::log("[VornPatcher] unzipFileFromResource failed %s -> %s", stored.c_str(), dest.c_str());
        }
    }
    return count;
}

void VornPatcher::MigratePatchedFiles() {
    std::vector<std::string> files;
    // Names are collected before the first rename, so the directory is not changed while it is
    // being walked.
    GetPatchedFileList(files);
    for (const std::string& s : files) {
        // Names already in the new form are passed over, so a migration that was cut short can be
        // run again.
        if (s.find("--") != std::string::npos) continue;
        size_t us = s.rfind('_');
        std::string plain = us == std::string::npos ? s : s.substr(0, us);
        std::string text = us == std::string::npos ? s : s.substr(us + 1);
        if (!vorn::patch::VersionTextCounts(text)) continue;
        size_t dot = plain.rfind('.');
        // "ui/a.png_7" splits into "ui/a.png" and "7" and becomes "ui/a--7.png"; without a dot,
        // "data_7" becomes "data--7".
        std::string renamed =
            dot == std::string::npos ? plain + "--" + text : plain.substr(0, dot) + "--" + text + plain.substr(dot);
        std::string from = m_patchPath + s, to = m_patchPath + renamed;
        // The version may land in a directory name ("x.y/z_2" -> "x--2.y/z").
        const size_t slash = renamed.rfind('/');
        if (slash != std::string::npos) EnsurePathExists(m_basePath, "patch/" + renamed.substr(0, slash));
        // rename() would silently replace a file already under the new name; link() refuses.
        if (link(from.c_str(), to.c_str()) == 0) {
            // Until this removal both names lead to the same file. If the process stops in
            // between, the next migration gets EEXIST and removes the old name below.
            std::remove(from.c_str());
            continue;
        }
        // Saved at once, since logging may change errno before it is tested.
        int err = errno;
        ve::log("[VornPatcher] rename failed... %s %d", from.c_str(), err);
        // The file already under the new name wins and the old one is dropped; after other errors
        // the old file stays.
        if (err == EEXIST && std::remove(from.c_str()) != 0)
            ve::log("[VornPatcher] remove failed... %s %d", from.c_str(), errno);
    }
}
