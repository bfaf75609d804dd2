/*
 * Helpers for the tool tests: they write, read and list files, unpack gzip data through zlib, and
 * run a tool on arguments it has to refuse. Failures surface in different ways. Writing throws,
 * the check of refused arguments records gtest failures, and the reading helpers return an empty
 * or partial result, so a caller that must tell "missing" from "empty" has to check that
 * separately.
 */
#include "tool_test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace vorn::test {

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since either leaves the stream in a
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ReadGzipLines(const fs::path& path) {
    std::vector<std::string> lines;
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz) return lines;
    char buf[512];
    // One call takes at most 511 characters, so a line of 600 comes back as two entries of 511 and
    // 89.
    while (gzgets(gz, buf, sizeof buf)) {
        std::string line(buf);
        // A blank line stays as an empty entry, and a last line without a newline is kept whole.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    gzclose(gz);
    return lines;
}

std::string Gunzip(const std::string& bytes) {
    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib accept only the gzip wrapper, so a plain zlib
    // stream is refused.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buf[4096];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&zs);
    // Partial output is dropped unless the stream reached its end. Only the first gzip member is
    // unpacked.
    return rc == Z_STREAM_END ? out : std::string();
}

uint32_t ZlibCrc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void ExpectRefused(const std::vector<std::string>& command, const std::vector<RefusedArguments>& cases) {
    for (const auto& c : cases) {
        std::vector<std::string> argv = command;
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ToolRun run = RunTool(argv, 30);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

std::vector<std::string> ListFiles(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms end the walk instead of throwing; files found up to then are still
    // returned.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path().lexically_relative(dir).generic_string());
    // Directory order is unspecified, so sorting is what lets callers compare against a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vorn::test
