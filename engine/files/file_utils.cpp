/*
 * Turns a file name into bytes, read from the current package or from disk, and holds the helpers
 * that write files. Lookups by name go through locate(), which applies the callback and decides
 * between package entry and plain path; existence checks, full paths and whole-file reads then act
 * on the Source it returns, so they agree on where a name lives. The package and the writable path
 * are shared under m_mutex, while the callback and the notify flag are atomics. Unpacking joins
 * both halves: it reads from the package and stores the result through the atomic write.
 */
#include "engine/files/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/base/log.h"
#include "engine/files/package.h"
#include "engine/files/safe_path.h"

namespace ve {

namespace {
std::atomic<FileUtils*> g_instance{nullptr};
std::mutex g_instanceMutex;

// Keeps the trailing slash, so "/x" gives "/" rather than an empty string: "a/b.txt" gives "a/",
// and "b.txt" gives "", meaning the working directory.
std::string parentDirectory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

// write() may take only part of the buffer, so the pointer and the remaining size advance by what
// was taken. A signal before any byte was written (EINTR) just repeats the call. On false, errno
// still holds the reason, which writeFileAtomically saves.
bool writeAll(int fd, const uint8_t* p, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

// Where a name is read from: a package entry, or a file on disk.
struct FileUtils::Source {
    std::shared_ptr<Package> package;
    std::string entry;  // with package
    std::string path;   // without package

    std::string fullPath() const { return package ? package->fullPathPrefix() + entry : path; }
};

// The acquire load pairs with the release store below, so a thread that sees the pointer also sees
// the finished object. The lock is taken only while there is no instance.
FileUtils* FileUtils::getInstance() {
    FileUtils* p = g_instance.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Another thread may have created the instance while this one waited for the mutex. Relaxed is
    // enough here because the mutex already orders the two.
    p = g_instance.load(std::memory_order_relaxed);
    if (!p) {
        p = new FileUtils();
        g_instance.store(p, std::memory_order_release);
    }
    return p;
}

void FileUtils::destroyInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Deleting null is harmless, so a second call does nothing. A later getInstance() starts a new
    // object with no package, callback or writable path.
    delete g_instance.exchange(nullptr);
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::setPackagePath(const std::string& folderOrZip, std::string* error) {
    // Opened before the lock is taken: indexing a large archive would otherwise hold up each
    // reader that needs the current package.
    std::shared_ptr<Package> pkg = Package::open(folderOrZip, error);
    if (!pkg) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_package = std::move(pkg);
    return true;
}

// Hands out a shared reference, not a bare pointer: a reader that is still busy keeps the old
// package alive after setPackagePath() has replaced it.
std::shared_ptr<Package> FileUtils::package() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_package;
}

std::string FileUtils::getPackagePath() const {
    auto pkg = package();
    return pkg ? pkg->location() : std::string();
}

std::vector<std::string> FileUtils::listPackageFiles() const {
    auto pkg = package();
    return pkg ? pkg->list() : std::vector<std::string>();
}

void FileUtils::forEachPackageFile(const std::function<void(const std::string&)>& visit) const {
    if (auto pkg = package()) pkg->forEach(visit);
}

bool FileUtils::isPackageFile(const std::string& relativeName) const {
    auto pkg = package();
    return pkg && pkg->contains(relativeName);
}

bool FileUtils::unpackPackageFile(const std::string& relativeName, const std::string& destPath) const {
    auto pkg = package();
    if (!pkg) return false;
    if (!isSafeRelativePath(relativeName)) {
        log("unpack: refusing unsafe name %s", printableName(relativeName).c_str());
        return false;
    }
    // Read in full before anything is created on disk, so a missing or damaged entry leaves no new
    // directories behind.
    std::vector<uint8_t> data;
    if (!pkg->read(relativeName, data)) return false;
    const std::string dir = parentDirectory(destPath);
    if (!dir.empty() && !createDirectories(dir)) {
        log("unpack: cannot create %s (%d)", dir.c_str(), errno);
        return false;
    }
    return writeFileAtomically(destPath, data.data(), data.size());
}

void FileUtils::setWritablePath(const std::string& dir) {
    // Paths built on it must read as files, never as package names: keep it absolute.
    std::string absolute = dir;
    if (!absolute.empty() && !isAbsolutePath(absolute)) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + absolute;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writablePath = absolute;
    // With the slash stored, callers can append a name directly: "saves" set while in /home/u
    // becomes "/home/u/saves/". An empty path stays empty and does not turn into "/".
    if (!m_writablePath.empty() && m_writablePath.back() != '/') m_writablePath += '/';
}

std::string FileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writablePath;
}

// Absolute names skip the callback. The callback's answer may itself be absolute, so the test is
// repeated on the resolved name, and only a name that is still relative goes to the package as an
// entry.
FileUtils::Source FileUtils::locate(const std::string& name) const {
    std::string resolved = name;
    if (!isAbsolutePath(name)) {
        if (FullPathCallback cb = m_fullPathCallback.load()) {
            std::string out;
            if (cb(name, out)) resolved = std::move(out);
        }
    }
    Source src;
    std::shared_ptr<Package> pkg = package();
    if (isAbsolutePath(resolved)) {
        // A zip's entries have full paths under the zip file's own path.
        if (pkg && !pkg->isFolder()) {
            const std::string& prefix = pkg->fullPathPrefix();
            // With the prefix "/data/game.zip/", the name "/data/game.zip/ui/btn.png" becomes the
            // entry "ui/btn.png". A name shorter than the prefix simply compares unequal.
            if (resolved.compare(0, prefix.size(), prefix) == 0) {
                // prefix stays valid after this move, because the package lives on in src.
                src.package = std::move(pkg);
                src.entry = resolved.substr(prefix.size());
                return src;
            }
        }
        src.path = std::move(resolved);
    } else if (pkg) {
        src.package = std::move(pkg);
        src.entry = std::move(resolved);
    } else {
        src.path = std::move(resolved);
    }
    return src;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const { return locate(name).fullPath(); }

bool FileUtils::isFileExist(const std::string& name) const {
    Source src = locate(name);
    if (src.package) return src.package->contains(src.entry);
    struct stat st {};
    return stat(src.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<uint8_t> FileUtils::getFileData(const std::string& name, bool* ok) const {
    std::vector<uint8_t> data;
    Source src = locate(name);
    // A package that lacks the entry is the final answer: there is no second try on disk.
    bool found = src.package ? src.package->read(src.entry, data) : readPlainFile(src.path, data);
    if (!found && m_popupNotify) log("file not found: %s", name.c_str());
    if (ok) *ok = found;
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& name, bool* ok) const {
    auto d = getFileData(name, ok);
    return std::string(d.begin(), d.end());
}

bool FileUtils::createDirectories(const std::string& dir) {
    std::string path;
    for (size_t i = 0; i <= dir.size(); ++i) {
        // Each "/" and the end of the string close one level: "a/b" makes "a", then "a/b". The
        // empty path before a leading "/" is skipped, and a trailing "/" only repeats the last
        // level, which then exists.
        if ((i == dir.size() || dir[i] == '/') && !path.empty()) {
            if (mkdir(path.c_str(), 0770) != 0) {
                // EEXIST also covers a directory that another thread or process made first. It is
                // returned for files too, hence the stat, which accepts a link to a directory.
                if (errno != EEXIST) return false;
                struct stat st {};
                if (stat(path.c_str(), &st) != 0) return false;
                if (!S_ISDIR(st.st_mode)) {
                    errno = ENOTDIR;
                    return false;
                }
            }
        }
        if (i < dir.size()) path += dir[i];
    }
    return true;
}

bool FileUtils::readPlainFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Checked on the open descriptor, so the file tested is the one that is read, even if the name
    // is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Only a first guess at the capacity: the loop reads until end of file, so a file that grows
    // or shrinks meanwhile still works.
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    // A read error drops the bytes gathered so far, so a false result never comes with partial
    // content.
    if (!ok) out.clear();
    return ok;
}

namespace {
std::atomic<FileUtils::AtomicWriteHook> g_atomicWriteHook{nullptr};

void reachStep(FileUtils::AtomicWriteStep step) {
    // Loaded once, so the null test and the call use the same pointer even if the hook is changed
    // in between.
    if (FileUtils::AtomicWriteHook hook = g_atomicWriteHook.load()) hook(step);
}

// The directory entry of a rename reaches the disk with its directory.
void syncDirectory(const std::string& dir) {
    // An empty dir comes from a path without a slash, whose file lies in the working directory.
    // Failures here are ignored: the rename has already happened.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

void FileUtils::setAtomicWriteHook(AtomicWriteHook hook) { g_atomicWriteHook.store(hook); }

bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size) {
    // A name no other writer uses at the same time: this process's id and a counter. A stale
    // file left by an earlier process with the same id is stepped over (O_EXCL).
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For "save.dat" in process 412 the first name is "save.dat.tmp-412-0". It lies beside the
        // target because rename() cannot cross file systems.
        temp = path + kAtomicTempInfix + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; other errors, such as a missing
        // directory, would come back each time.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        log("cannot create %s (%d)", temp.c_str(), errno);
        return false;
    }
    bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size);
    // Saved at once, because the close and unlink that follow may overwrite errno before it is
    // logged.
    int error = errno;
    if (ok) reachStep(AtomicWriteStep::kWritten);
    // The data reaches the disk before the name points at it: after a power cut the file holds
    // the old bytes or the new ones, never a file that is renamed but empty.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) reachStep(AtomicWriteStep::kSynced);
    // Closed whether or not the earlier steps worked, so the descriptor is not leaked. A close
    // error counts only if nothing failed before, which keeps the first error for the log.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        log("cannot write %s (%d)", path.c_str(), error);
        return false;
    }
    reachStep(AtomicWriteStep::kRenamed);
    syncDirectory(parentDirectory(path));
    return true;
}

bool FileUtils::removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace ve
