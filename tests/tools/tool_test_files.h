#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test {

// A fresh folder for one test, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& rel) const { return m_path / rel; }

private:
    std::filesystem::path m_path;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);  // makes the folders
std::string ReadFile(const std::filesystem::path& path);
// Lines of a gzip (or plain) file as the patcher reads them: gzgets, one "\n" removed.
std::vector<std::string> ReadGzipLines(const std::filesystem::path& path);
std::string Gunzip(const std::string& bytes);
uint32_t ZlibCrc(const std::string& bytes);
// Every regular file below dir, relative, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

}  // namespace vorn::test
