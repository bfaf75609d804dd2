#pragma once
#include <string>

namespace vorn::devserver {

// Every occurrence of `from` replaced by `to`, left to right, never rescanning what was put in.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace vorn::devserver
