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
// A command line a tool refuses: the exit status and a text its error output holds.
struct RefusedArguments {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};
// Runs `command` followed by each case's arguments: each exits with its status, explains itself
// on standard error and prints nothing on standard output.
void ExpectRefused(const std::vector<std::string>& command, const std::vector<RefusedArguments>& cases);

// Every regular file below dir, relative, sorted.
std::vector<std::string> ListFiles(const std::filesystem::path& dir);

}  // namespace vorn::test
