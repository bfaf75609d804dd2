#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "patch/content_release.h"

namespace vorn::content {

struct FileDigest {
    uint32_t crc = 0;  // the zlib CRC-32 of the bytes
    uint64_t size = 0;
    patch::Sha256Digest sha256{};
};

// CRC-32, SHA-256 and size of a file, read in blocks. Throws ToolError when it cannot be read.
FileDigest DigestFile(const std::filesystem::path& path);

// Copies src to dst (directories made on the way) through a temporary file renamed into place,
// so a reader never sees half a file. Returns the digest of the bytes copied.
FileDigest CopyFileAtomically(const std::filesystem::path& src, const std::filesystem::path& dst);

// Writes bytes to path through a temporary file renamed into place.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);
// The same, gzip-compressed.
void WriteGzipAtomically(const std::filesystem::path& path, const std::string& text);

// A gzip file's inflated bytes; throws ToolError when it cannot be read or inflated.
std::string ReadGzipFile(const std::filesystem::path& path);

// Whole file as bytes; throws ToolError when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace vorn::content
