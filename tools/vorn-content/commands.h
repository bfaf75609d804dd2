#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "signing.h"

namespace vorn::content {

struct PackOptions {
    std::filesystem::path src;
    std::filesystem::path out;
    std::optional<std::string> listName;                // default "list_" + the data counter
    std::optional<std::string> baseUrl;                 // default: what the manifest holds, at first "{base}"
    std::optional<std::string> versionInfo;             // default: what the manifest holds, at first the data version
    std::optional<std::filesystem::path> metadataFile;  // default: the metadata the manifest holds
    SigningOptions signing;
};

struct SignOptions {
    std::filesystem::path out;  // a pack's output folder
    SigningOptions signing;
};

struct KeygenOptions {
    std::filesystem::path dir;  // made if missing; never holds a key already
};

struct PackageOptions {
    std::filesystem::path src;
    std::filesystem::path out;  // a folder, or a zip file when it ends in ".zip"
    std::optional<std::filesystem::path> manifest;
    bool force = false;  // replace an existing output
};

// Each prints one summary line on stdout; failures throw ToolError.
void Pack(const PackOptions& options);
void Package(const PackageOptions& options);
// Signs the current list of a pack again (a fresh expiry, or a higher --release) without the content.
void Sign(const SignOptions& options);
void Keygen(const KeygenOptions& options);

}  // namespace vorn::content
