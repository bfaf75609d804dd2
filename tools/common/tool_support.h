#pragma once
// Small pieces every command-line tool of the project needs.
#include <cstddef>
#include <string>

namespace vorn::tools {

// Collapses line breaks and runs of blanks into single spaces: a JSON reader's message
// becomes the one-line explanation the tools print.
std::string oneLine(const std::string& text);

bool readWholeFile(const std::string& path, std::string& out);
bool writeWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace vorn::tools
