#pragma once
#include <atomic>
#include <cstdint>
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
class FileUtils {
public:
    // Given a relative name, produces the path to open: an absolute path, or a relative
    // path inside the package. Returns false to use the name unchanged. Called from any thread.
    using FullPathCallback = bool (*)(const std::string& name, std::string& out);

    static FileUtils* getInstance();
    static void destroyInstance();

    // The app package: a folder or a .zip file. False with a reason when it cannot be opened.
    bool setPackagePath(const std::string& folderOrZip, std::string* error = nullptr);
    std::string getPackagePath() const;
    // Every file of the package, relative, "/" between levels.
    std::vector<std::string> listPackageFiles() const;
    bool isPackageFile(const std::string& relativeName) const;
    // Copies one package file to destPath, creating the directories on the way.
    bool unpackPackageFile(const std::string& relativeName, const std::string& destPath) const;

    void setWritablePath(const std::string& dir);  // stored with a trailing "/"
    std::string getWritablePath() const;

    void setFullPathCallback(FullPathCallback cb) { m_fullPathCallback.store(cb); }
    FullPathCallback getFullPathCallback() const { return m_fullPathCallback.load(); }

    // Where a name is read from: an absolute path, or a package-relative name.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const;
    // Whole-file read; `ok` tells a missing file from an empty one.
    std::vector<uint8_t> getFileData(const std::string& name, bool* ok = nullptr) const;
    std::string getStringFromFile(const std::string& name, bool* ok = nullptr) const;

    // When on, a missing file is reported (one log line; a pop-up on devices).
    void setPopupNotify(bool on) { m_popupNotify = on; }
    bool isPopupNotify() const { return m_popupNotify; }

    // File-system helpers shared by the engine and the system.
    static bool createDirectories(const std::string& dir);
    static bool isAbsolutePath(const std::string& p) { return !p.empty() && p[0] == '/'; }

private:
    FileUtils();
    ~FileUtils();

    mutable std::mutex m_mutex;
    std::shared_ptr<Package> m_package;
    std::string m_writablePath;
    std::atomic<FullPathCallback> m_fullPathCallback{nullptr};
    std::atomic<bool> m_popupNotify{true};
};

}  // namespace ve
