#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

// A fresh directory under the system's temp directory, removed with everything in it (also
// what a test took the permissions away from).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute, ending in "/".
    const std::string& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& rel) const { return std::filesystem::path(m_path) / rel; }
    // Writes path() + rel, creating its directories; returns the absolute path.
    std::string write(const std::string& rel, const std::string& content) const;
    // Every file below path(), relative and sorted (directories end in "/").
    std::vector<std::string> tree() const;

private:
    std::string m_path;
};

// Builds a zip file with libzip. Names are stored exactly as given (hostile ones included);
// a name ending in "/" is a directory entry.
struct ZipEntry {
    std::string name;
    std::string content;
    bool stored = false;  // uncompressed, so a test can find and corrupt the bytes
};
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

std::string readText(const std::string& path);

}  // namespace vorn::test
