#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::content {

struct ContentFile {
    std::string name;            // plain name, relative to the content folder, "/" between levels
    std::filesystem::path path;  // where it is read from
};

// Every regular file below src, sorted by name. Names must be usable as content names on
// every client: the patcher's safe-name rule, no comma (it ends the name in a list line), no
// root-level name the patcher treats as a list file, and no ".pvr"/".png" pair that the
// patcher would key alike. Throws ToolError naming the first offending file.
std::vector<ContentFile> ScanContentFolder(const std::filesystem::path& src);

// Throws ToolError unless src is an existing folder.
void RequireFolder(const std::filesystem::path& src);

// Throws UsageError when out lies inside src or src inside out: a pack would read its own output.
void RequireSeparate(const std::filesystem::path& src, const std::filesystem::path& out);

}  // namespace vorn::content
