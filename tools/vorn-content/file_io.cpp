/*
 * Reads, digests, copies and writes whole files for the packer and turns each failure it detects
 * into a ToolError. The three writers share one path: make the parent folder, write a temporary
 * file beside the target, close it, then rename it over the target. A write or close that fails
 * removes the temporary file and throws before the rename, so the target keeps its old bytes. The
 * readers work in kBlock pieces, so digesting or copying a large file needs little memory.
 */
#include "file_io.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "tool_error.h"
#include "tools/common/tool_support.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

constexpr size_t kBlock = 1 << 16;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads errno, so it has to run before any other call that may change errno.
std::string Describe(const fs::path& path, const char* what) {
    return path.string() + ": " + what + " (" + std::strerror(errno) + ")";
}

File OpenForReading(const fs::path& path) {
    std::error_code ec;
    // On Linux fopen can open a folder for reading and only the first read fails, so folders are
    // refused here with the matching errno.
    if (fs::is_directory(path, ec)) {
        errno = EISDIR;
        throw ToolError(Describe(path, "cannot read"));
    }
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) throw ToolError(Describe(path, "cannot read"));
    return f;
}

void MakeParent(const fs::path& path) {
    std::error_code ec;
    const fs::path parent = path.parent_path();
    // A bare file name has no parent and goes into the current folder.
    if (parent.empty()) return;
    fs::create_directories(parent, ec);
    if (ec) throw ToolError(parent.string() + ": cannot create folder (" + ec.message() + ")");
}

// The suffix is appended to the full name, so the temporary file lies in the target's own folder
// and the rename stays within one file system: "a/b.json" is written as "a/b.json.vorn-tmp". The
// name is fixed, so a leftover from an interrupted run is simply overwritten.
fs::path TempPathFor(const fs::path& path) { return fs::path(path.string() + ".vorn-tmp"); }

void RenameIntoPlace(const fs::path& temp, const fs::path& path) {
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw ToolError(path.string() + ": cannot write (" + ec.message() + ")");
    }
}

}  // namespace

FileDigest DigestFile(const fs::path& path) {
    File in = OpenForReading(path);
    FileDigest d;
    patch::Sha256 sha;
    std::vector<unsigned char> buf(kBlock);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0) {
        // The running CRC is passed back in for each block, starting from the 0 in FileDigest. A
        // file of 150000 bytes takes blocks of 65536, 65536 and 18928 bytes and gives the same CRC
        // as one pass over the whole.
        d.crc = libdeflate_crc32(d.crc, buf.data(), n);
        sha.Update(buf.data(), n);
        d.size += n;
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (std::ferror(in.get())) throw ToolError(Describe(path, "read error"));
    d.sha256 = sha.Final();
    return d;
}

FileDigest CopyFileAtomically(const fs::path& src, const fs::path& dst) {
    // The source is opened first, so a missing source creates neither folders nor a temporary
    // file.
    File in = OpenForReading(src);
    MakeParent(dst);
    const fs::path temp = TempPathFor(dst);
    FileDigest d;
    {
        File out(std::fopen(temp.c_str(), "wb"));
        if (!out) throw ToolError(Describe(temp, "cannot write"));
        patch::Sha256 sha;
        std::vector<unsigned char> buf(kBlock);
        size_t n;
        bool ok = true;
        while ((n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0) {
            // The digest is taken from the same buffer that is written, so it describes the copied
            // bytes even if src changes later.
            d.crc = libdeflate_crc32(d.crc, buf.data(), n);
            sha.Update(buf.data(), n);
            d.size += n;
            if (std::fwrite(buf.data(), 1, n, out.get()) != n) {
                ok = false;
                break;
            }
        }
        const bool readFailed = std::ferror(in.get()) != 0;
        d.sha256 = sha.Final();
        // fclose flushes the last buffered bytes, so a full disk may show only here. release()
        // keeps FileCloser from closing the file a second time.
        if (std::fclose(out.release()) != 0) ok = false;
        if (readFailed || !ok) {
            // The message is built before the removal, which may overwrite errno.
            const std::string message = readFailed ? Describe(src, "read error") : Describe(dst, "cannot write");
            std::error_code ec;
            fs::remove(temp, ec);
            throw ToolError(message);
        }
    }
    RenameIntoPlace(temp, dst);
    return d;
}

void WriteFileAtomically(const fs::path& path, const std::string& bytes) {
    MakeParent(path);
    const fs::path temp = TempPathFor(path);
    File out(std::fopen(temp.c_str(), "wb"));
    if (!out) throw ToolError(Describe(temp, "cannot write"));
    // Empty bytes compare 0 with 0 and give an empty file, not an error.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    if (std::fclose(out.release()) != 0) ok = false;
    if (!ok) {
        const std::string message = Describe(path, "cannot write");
        std::error_code ec;
        fs::remove(temp, ec);
        throw ToolError(message);
    }
    RenameIntoPlace(temp, path);
}

void WriteGzipAtomically(const fs::path& path, const std::string& text) {
    MakeParent(path);
    const fs::path temp = TempPathFor(path);
    gzFile gz = gzopen(temp.c_str(), "wb9");
    if (!gz) throw ToolError(Describe(temp, "cannot write"));
    bool ok =
        text.empty() || gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    // gzclose writes the remaining data and the gzip trailer, so its result counts as much as that
    // of gzwrite. For an empty text it still produces a valid gzip file.
    if (gzclose(gz) != Z_OK) ok = false;
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw ToolError(path.string() + ": cannot write compressed list");
    }
    RenameIntoPlace(temp, path);
}

std::string ReadGzipFile(const fs::path& path) {
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) throw ToolError(Describe(path, "cannot read"));
    std::string text;
    std::vector<char> buf(kBlock);
    int n;
    while ((n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
        text.append(buf.data(), static_cast<size_t>(n));
    // A truncated stream can end with gzread returning 0, and only gzerror then reports it. It has
    // to be asked before gzclose, which frees gz.
    int error = Z_OK;
    gzerror(gz, &error);
    gzclose(gz);
    if (n < 0 || (error != Z_OK && error != Z_STREAM_END))
        throw ToolError(path.string() + ": not a readable gzip file");
    return text;
}

std::string ReadWholeFile(const fs::path& path) {
    std::string bytes, error;
    if (!tools::readWholeFile(path.string(), bytes, error)) throw ToolError(error);
    return bytes;
}

}  // namespace vorn::content
