#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ve {

class Package;

// The engine's file access. Relative names are game content: they go through the
// full-path callback first (the patcher's resolution), then to the app package, which is a
// folder or a zip file. Absolute paths are plain files. The writable directory is where
// the game may store files (a setting of the runner).
//
// Full paths: a package entry's full path is Package::fullPathPrefix() + entry name. For a
// folder package that is the file on disk. For a zip package it is the zip file's path,
// "/", and the entry (".../game.zip/ui/btn.png"): an absolute path under the zip file's
// path is read from the archive, so a full path handed back to this class always reads the
// same bytes. Read content through this class, never with fopen on a full path.
//
// Threads: reads, fullPathForFilename and the callback slot may be used from any thread
// (the GL thread, the texture worker, the patch thread) while the package or the callback
// is replaced. The callback itself must be safe to call from those threads.
class FileUtils {
public:
    // Given a relative name, produces the path to open: an absolute path, or a relative
    // path inside the package. Returns false to use the name unchanged. Called from any thread.
    using FullPathCallback = bool (*)(const std::string& name, std::string& out);

    static FileUtils* getInstance();
    static void destroyInstance();  // only when no other thread uses it (tests, shut-down)

    // The app package: a folder or a .zip file. False with a reason when it cannot be opened
    // (the previous package stays).
    bool setPackagePath(const std::string& folderOrZip, std::string* error = nullptr);
    // The package's canonical path (a folder ends in "/"); empty when there is none.
    std::string getPackagePath() const;
    // Every file of the package, relative, "/" between levels, sorted; directories are not listed.
    std::vector<std::string> listPackageFiles() const;
    // The same names, in the same order, one by one, without making the list.
    void forEachPackageFile(const std::function<void(const std::string& name)>& visit) const;
    bool isPackageFile(const std::string& relativeName) const;
    // Copies one package file (by its package name; no callback) to destPath, creating the
    // directories on the way. Written under a temporary name and renamed, so destPath never
    // holds a partial file.
    bool unpackPackageFile(const std::string& relativeName, const std::string& destPath) const;

    void setWritablePath(const std::string& dir);  // stored with a trailing "/"
    std::string getWritablePath() const;           // empty until the runner sets it

    void setFullPathCallback(FullPathCallback cb) { m_fullPathCallback.store(cb); }
    FullPathCallback getFullPathCallback() const { return m_fullPathCallback.load(); }

    // Where a name is read from: an absolute path (see "Full paths" above); a relative name
    // that resolves to a relative path while no package is set stays relative (to the
    // working directory).
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    // Whole-file read; `ok` tells a missing file from an empty one.
    std::vector<uint8_t> getFileData(const std::string& name, bool* ok = nullptr) const;
    std::string getStringFromFile(const std::string& name, bool* ok = nullptr) const;

    // When on, a missing file is reported (one log line "file not found: NAME"; a pop-up on
    // devices). Existence checks never report.
    void setPopupNotify(bool on) { m_popupNotify = on; }
    bool isPopupNotify() const { return m_popupNotify; }

    // File-system helpers shared by the engine and the system.
    // Creates every missing directory of `dir` (mode 0770); existing directories are fine.
    // On failure errno tells why (ENOTDIR when a part of the path is a file).
    static bool createDirectories(const std::string& dir);
    static bool isAbsolutePath(const std::string& p) { return !p.empty() && p[0] == '/'; }
    // A regular file on disk, whole; false if it is missing, not a regular file or unreadable.
    static bool readPlainFile(const std::string& path, std::vector<uint8_t>& out);
    // Writes a temporary file beside `path` (named path + kAtomicTempInfix + ...), syncs it to
    // the disk and renames it over `path`, then syncs the directory: whatever happens, `path`
    // holds the old bytes or the new ones. The directory must exist.
    static bool writeFileAtomically(const std::string& path, const void* data, size_t size);
    static constexpr const char kAtomicTempInfix[] = ".tmp-";
    // The steps of writeFileAtomically, for tests that end a process between them.
    enum class AtomicWriteStep { kWritten, kSynced, kRenamed };
    using AtomicWriteHook = void (*)(AtomicWriteStep step);
    static void setAtomicWriteHook(AtomicWriteHook hook);
    static bool removeFile(const std::string& path);

private:
    FileUtils();
    ~FileUtils();

    struct Source;
    Source locate(const std::string& name) const;
    std::shared_ptr<Package> package() const;

    mutable std::mutex m_mutex;
    std::shared_ptr<Package> m_package;
    std::string m_writablePath;
    std::atomic<FullPathCallback> m_fullPathCallback{nullptr};
    std::atomic<bool> m_popupNotify{true};
};

}  // namespace ve
