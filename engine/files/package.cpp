/*
 * Gives a folder on disk and a zip archive the same interface: listing, existence test and
 * whole-file read by relative name. Package::open() resolves the path, looks at what it finds
 * there and builds the matching kind. The folder kind asks the file system on each call, while the
 * zip kind answers from an index built at open and touches the archive only to read. Both apply
 * isSafeRelativePath() to names, the folder when a name is used or listed, the zip when its index
 * is built.
 */
#include "engine/files/package.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "engine/base/log.h"
#include "engine/files/directory_walk.h"
#include "engine/files/file_utils.h"
#include "engine/files/safe_path.h"

namespace ve {

namespace {

// The root must end in "/", which Package::open() sees to, because file paths are made by plain
// concatenation with the name.
class FolderPackage : public Package {
public:
    explicit FolderPackage(const std::string& root) : Package(root, root) {}

    bool isFolder() const override { return true; }

    void forEach(const std::function<void(const std::string&)>& visit) const override {
        // Sorted as it is walked. Symbolic links to directories are not followed (no loops);
        // links to files count as files.
        walkDirectory(
            location(),
            [&](const DirectoryEntry& e) {
                // The directories above passed already: the entry's own name is what is new.
                if (!isSafeRelativePath(e.name)) {
                    log("package: skipping unsafe name %s", printableName(e.relative).c_str());
                    // For a directory, false also keeps the walk out of it, so everything below an
                    // unsafe name is left out with it.
                    return false;
                }
                if (e.type == DT_REG) {
                    visit(e.relative);
                } else if (e.type == DT_LNK) {
                    struct stat st {};
                    // Flag 0 follows the link, so the target's type decides. A dangling link fails
                    // the call and is not listed.
                    if (fstatat(e.parentFd, e.name, &st, 0) == 0 && S_ISREG(st.st_mode)) visit(e.relative);
                }
                return true;
            },
            WalkOrder::kSorted);
    }

    bool contains(const std::string& name) const override {
        struct stat st {};
        return isSafeRelativePath(name) && stat((location() + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    bool read(const std::string& name, std::vector<uint8_t>& out) const override {
        return isSafeRelativePath(name) && FileUtils::readPlainFile(location() + name, out);
    }
};

// libzip handles are not safe for concurrent use: every access to the archive is locked.
// The index of entries is built once at open and only read afterwards.
class ZipPackage : public Package {
public:
    // Takes over the archive handle, which the destructor releases. The prefix treats the zip file
    // as if it were a folder: "/data/game.zip" gives "/data/game.zip/".
    ZipPackage(const std::string& path, zip_t* archive) : Package(path, path + "/"), m_archive(archive) {
        buildIndex();
    }
    ~ZipPackage() override { zip_discard(m_archive); }

    bool isFolder() const override { return false; }

    void forEach(const std::function<void(const std::string&)>& visit) const override {
        // The map is ordered by std::string comparison, the same order as the folder's sorted
        // walk.
        for (const auto& kv : m_index) visit(kv.first);
    }

    // Needs no lock, as the index does not change after construction. An unsafe name is not found
    // because buildIndex() left it out.
    bool contains(const std::string& name) const override { return m_index.count(name) != 0; }

    bool read(const std::string& name, std::vector<uint8_t>& out) const override {
        auto it = m_index.find(name);
        if (it == m_index.end()) return false;
        // Held until the function returns: the open entry and the error texts belong to the shared
        // archive handle, so reads of one package run one after the other.
        std::lock_guard<std::mutex> lock(m_mutex);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_archive, it->second, 0, &st) != 0) return false;
        zip_file_t* file = zip_fopen_index(m_archive, it->second, 0);
        if (!file) {
            log("package: cannot open %s in %s: %s", name.c_str(), location().c_str(), zip_strerror(m_archive));
            return false;
        }
        // The declared size is outside input: a hint for the first allocation, never trusted.
        constexpr zip_uint64_t kReserveLimit = 16u << 20;
        out.clear();
        // An entry that declares 3 GiB reserves 16 MiB; beyond that the vector grows only as bytes
        // really arrive.
        if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<size_t>(std::min(st.size, kReserveLimit)));
        uint8_t buf[64 * 1024];
        bool ok = true;
        for (;;) {
            zip_int64_t n = zip_fread(file, buf, sizeof buf);
            if (n < 0) {
                log("package: cannot read %s in %s: %s", name.c_str(), location().c_str(), zip_file_strerror(file));
                ok = false;
                break;
            }
            if (n == 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        // A failing close also voids the data, so the caller gets the whole entry or an empty
        // vector.
        if (zip_fclose(file) != 0) ok = false;
        if (!ok) out.clear();
        return ok;
    }

private:
    void buildIndex() {
        zip_int64_t count = zip_get_num_entries(m_archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            // Names as stored: libzip would otherwise re-encode non-UTF-8 names (control bytes
            // become symbols), and the check must see the bytes that could become a path.
            const char* raw = zip_get_name(m_archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (!raw) continue;
            std::string name = raw;
            // Directories are stored as names ending in "/", and only files are listed.
            if (!name.empty() && name.back() == '/') continue;  // a directory entry
            if (!isSafeRelativePath(name)) {
                log("package: skipping unsafe name %s", printableName(name).c_str());
                continue;
            }
            // emplace() keeps the first entry of a name: if "a.lua" is stored at 3 and again at 7,
            // reads use 3.
            if (!m_index.emplace(name, static_cast<zip_uint64_t>(i)).second)
                log("package: skipping duplicate entry %s", name.c_str());
        }
    }

    zip_t* m_archive;
    mutable std::mutex m_mutex;
    std::map<std::string, zip_uint64_t> m_index;
};

}  // namespace

std::vector<std::string> Package::list() const {
    std::vector<std::string> out;
    // Goes through the virtual forEach(), so the list has the order and the filtering of the
    // actual package kind.
    forEach([&](const std::string& name) { out.push_back(name); });
    return out;
}

std::shared_ptr<Package> Package::open(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<Package> {
        if (error) *error = why;
        return nullptr;
    };
    char resolved[PATH_MAX];
    struct stat st {};
    // realpath() removes links and ".." parts, so full paths built on the result have one fixed
    // form. It comes before stat(), which needs its output.
    if (path.empty() || !realpath(path.c_str(), resolved) || stat(resolved, &st) != 0)
        return fail("package not found: " + path);
    std::string canonical = resolved;
    if (S_ISDIR(st.st_mode)) {
        // Only the root directory "/" already ends in a slash here.
        if (canonical.back() != '/') canonical += '/';
        return std::make_shared<FolderPackage>(canonical);
    }
    if (!S_ISREG(st.st_mode)) return fail("package is neither a folder nor a file: " + path);
    int code = 0;
    zip_t* archive = zip_open(canonical.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        // zip_open() reports a plain number, which needs a zip_error_t to become text. The message
        // is copied into why before zip_error_fini() frees what it may point to.
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        std::string why = "cannot open package " + path + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return fail(why);
    }
    return std::make_shared<ZipPackage>(canonical, archive);
}

}  // namespace ve
