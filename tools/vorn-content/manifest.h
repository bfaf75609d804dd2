#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vorn::content {

// What the packer remembers between runs, kept as manifest.json in the output folder.
struct ManifestEntry {
    int version = 0;   // current version of the file, from 1
    uint32_t crc = 0;  // zlib CRC-32 of the current content
    uint64_t size = 0;
    std::string metadata;     // the list line's third field, empty for none
    bool removed = false;     // gone from the content folder; the version is kept so a return counts on
    int previousVersion = 0;  // the version the previous list named (its file stays on the server), 0 for none
};

struct Manifest {
    int dataCounter = 0;           // bumped by every pack that changed something
    std::string listName;          // "list_" + data version; empty before the first pack
    std::string previousListName;  // the list before it, still served for clients mid-update
    std::string baseUrl = "{base}";
    std::optional<std::string> versionInfo;      // unset: the data version is announced
    std::map<std::string, ManifestEntry> files;  // by plain name
};

inline constexpr const char kManifestFileName[] = "manifest.json";

// A missing file gives an empty manifest; a malformed one throws ToolError.
Manifest LoadManifest(const std::filesystem::path& path, bool* existed = nullptr);
void SaveManifest(const std::filesystem::path& path, const Manifest& manifest);

}  // namespace vorn::content
