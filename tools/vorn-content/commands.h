#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace vorn::content {

struct PackOptions {
    std::filesystem::path src;
    std::filesystem::path out;
    std::optional<std::string> listName;                // default "list_" + the data counter
    std::optional<std::string> baseUrl;                 // default: what the manifest holds, at first "{base}"
    std::optional<std::string> versionInfo;             // default: what the manifest holds, at first the data version
    std::optional<std::filesystem::path> metadataFile;  // default: the metadata the manifest holds
};

struct PackageOptions {
    std::filesystem::path src;
    std::filesystem::path out;  // a folder, or a zip file when it ends in ".zip"
    std::optional<std::filesystem::path> manifest;
    bool force = false;  // replace an existing output
};

// Both print one summary line on stdout; failures throw ToolError.
void Pack(const PackOptions& options);
void Package(const PackageOptions& options);

}  // namespace vorn::content
