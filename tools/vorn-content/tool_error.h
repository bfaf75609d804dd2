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
