#include "engine/files/file_utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/base/log.h"

namespace ve {

// The app package: a folder for now (zip packages arrive with the package reader).
class Package {
public:
    explicit Package(std::string root) : m_root(std::move(root)) {}
    std::string pathOf(const std::string& name) const { return m_root + name; }

private:
    std::string m_root;
};

namespace {
FileUtils* g_instance = nullptr;

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

FileUtils* FileUtils::getInstance() {
    if (!g_instance) g_instance = new FileUtils();
    return g_instance;
}

void FileUtils::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

FileUtils::FileUtils() = default;
FileUtils::~FileUtils() = default;

bool FileUtils::setPackagePath(const std::string& folder, std::string* error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = "package folder not found: " + folder;
        return false;
    }
    std::string root = folder;
    if (root.back() != '/') root += '/';
    std::lock_guard<std::mutex> lock(m_mutex);
    m_package = std::make_shared<Package>(root);
    return true;
}

std::string FileUtils::getPackagePath() const { return {}; }
std::vector<std::string> FileUtils::listPackageFiles() const { return {}; }
bool FileUtils::isPackageFile(const std::string&) const { return false; }
bool FileUtils::unpackPackageFile(const std::string&, const std::string&) const { return false; }

void FileUtils::setWritablePath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writablePath = dir;
    if (!m_writablePath.empty() && m_writablePath.back() != '/') m_writablePath += '/';
}

std::string FileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writablePath;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (isAbsolutePath(name)) return name;
    std::string resolved = name;
    if (FullPathCallback cb = m_fullPathCallback.load()) {
        std::string out;
        if (cb(name, out)) resolved = out;
    }
    if (isAbsolutePath(resolved)) return resolved;
    std::shared_ptr<Package> pkg;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pkg = m_package;
    }
    return pkg ? pkg->pathOf(resolved) : resolved;
}

bool FileUtils::isFileExist(const std::string& name) const {
    struct stat st {};
    return stat(fullPathForFilename(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<uint8_t> FileUtils::getFileData(const std::string& name, bool* ok) const {
    std::vector<uint8_t> data;
    bool found = readWholeFile(fullPathForFilename(name), data);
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
        if (i == dir.size() || dir[i] == '/') {
            if (!path.empty() && mkdir(path.c_str(), 0770) != 0 && errno != EEXIST) return false;
        }
        if (i < dir.size()) path += dir[i];
    }
    return true;
}

}  // namespace ve
