#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"  // a test's folder: TempDir

namespace vorn::test {

void WriteFile(const std::filesystem::path& path, const std::string& bytes);  // makes the folders
std::string ReadFile(const std::filesystem::path& path);
// Lines of a gzip (or plain) file as the patcher reads them: gzgets, one "\n" removed.
std::vector<std::string> ReadGzipLines(const std::filesystem::path& path);
std::string Gunzip(const std::string& bytes);
uint32_t ZlibCrc(const std::string& bytes);
// Every regular file below dir, relative, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

}  // namespace vorn::test
