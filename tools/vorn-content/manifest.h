#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "file_io.h"
#include "patch/content_release.h"

namespace vorn::content {

// What the packer remembers between runs, kept as manifest.json in the output folder.
struct ManifestEntry {
    int version = 0;   // current version of the file, from 1
    uint32_t crc = 0;  // zlib CRC-32 of the current content
    uint64_t size = 0;
    std::string metadata;     // the list line's third field, empty for none
    bool removed = false;     // gone from the content folder; the version is kept so a return counts on
    int previousVersion = 0;  // the version the previous list named (its file stays on the server), 0 for none
    // SHA-256 of the current content; unset in manifests written before packs recorded it.
    std::optional<patch::Sha256Digest> sha256;
};

// Whether a file's bytes are the entry's current content: the same CRC and size, and the same
// SHA-256 where the entry has one (a changed file may keep its CRC-32: CRC-32 is easy to forge).
bool SameContent(const ManifestEntry& entry, const FileDigest& digest);

// How packs are signed, kept across packs so that a pack without the options signs as the last.
struct Signing {
    std::string keyFile;          // the private key; empty: packs write no release
    std::string expiresAfter;     // how long a release stays valid, e.g. "30d"
    int64_t lastRelease = 0;      // the number of the last release written, 0 for none
    std::string lastReleaseList;  // the list that release named
};

struct Manifest {
    int dataCounter = 0;           // bumped by every pack that changed something
    std::string listName;          // "list_" + data version; empty before the first pack
    std::string previousListName;  // the list before it, still served for clients mid-update
    std::string baseUrl = "{base}";
    std::optional<std::string> versionInfo;      // unset: the data version is announced
    std::map<std::string, ManifestEntry> files;  // by plain name
    Signing signing;
};

inline constexpr const char kManifestFileName[] = "manifest.json";

// The content list of the manifest's current files: one sorted line per file,
// "versionedName,CRC[,metadata]". Throws ToolError for a line the patcher could not read.
std::string ListText(const Manifest& manifest);

// A missing file gives an empty manifest; a malformed one throws ToolError.
Manifest LoadManifest(const std::filesystem::path& path, bool* existed = nullptr);
void SaveManifest(const std::filesystem::path& path, const Manifest& manifest);

}  // namespace vorn::content
