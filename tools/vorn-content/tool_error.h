#pragma once
#include <stdexcept>
#include <string>

namespace vorn::content {

// A failure the user can act on: main prints its text as one line and exits non-zero.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// Bad arguments: the same, with the usage exit code.
class UsageError : public ToolError {
public:
    using ToolError::ToolError;
};

}  // namespace vorn::content

namespace vorn::content {

// A name as it can appear in a one-line message: control bytes and backslashes escaped.
inline std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace vorn::content
