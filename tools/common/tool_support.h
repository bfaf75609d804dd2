#pragma once
// What every command-line tool of the project needs. Errors are complete one-line messages that
// name the file, ready to follow the tool's "vorn-TOOL: " prefix.
#include <json/value.h>

#include <cstddef>
#include <string>

#include "engine/base/printable_name.h"

namespace vorn::tools {

// Exit statuses of the tools: input they cannot use, and a command line they cannot use.
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// "TOOL: MESSAGE" as one line on standard error; returns kExitBadInput.
int reportBadInput(const std::string& tool, const std::string& message);
// "usage: USAGE" on standard error; returns kExitUsage.
int reportUsage(const std::string& usage);

// How a name from outside input (a content name, a request, a JSON key) appears in a message:
// control bytes and the backslash as \xNN. The same rule as the engine's and the runner's.
using ve::printableName;

// The whole file as bytes. False with error "PATH: cannot read (REASON)", REASON the system's
// own text ("No such file or directory", "Is a directory", ...).
bool readWholeFile(const std::string& path, std::string& out, std::string& error);

bool writeWholeFile(const std::string& path, const void* data, size_t size);

// Strict JSON: one object or array, no comments, no duplicate keys, nothing after the value.
// False with error "SOURCE: not JSON at line L, column C: WHAT" (without "SOURCE: " when source
// is empty), the first fault jsoncpp found.
bool parseStrictJson(const std::string& text, const std::string& source, Json::Value& out, std::string& error);

// readWholeFile, then parseStrictJson with the path as the source.
bool readStrictJsonFile(const std::string& path, Json::Value& out, std::string& error);

}  // namespace vorn::tools
