/*
 * Reads and writes whole files, parses JSON strictly and prints the tools' error lines. A strict
 * file read runs the byte read and then the parse, both filling the same error string, so a caller
 * gets one message whichever stage failed. Results reach the out parameter only after full
 * success; on failure it keeps what it held.
 */
#include "tools/common/tool_support.h"

#include <fcntl.h>
#include <json/reader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

namespace vorn::tools {

namespace {

std::string systemText(int error) { return std::generic_category().message(error); }

// jsoncpp lists its faults as "* Line L, Column C\n  WHAT\n", at times with "See Line ...\n"
// after WHAT; the first is the one that stopped it. WHAT may quote a key with a line break in it,
// so it ends where the next fault or "See" line begins. Returned as " at line L, column C: WHAT".
std::string firstFault(const std::string& errors) {
    int line = 0, column = 0;
    const size_t headerEnd = errors.find('\n');
    // Both numbers must convert and a line break must follow. Other text is shown whole after ":
    // ", and empty text adds nothing to the message.
    if (std::sscanf(errors.c_str(), "* Line %d, Column %d", &line, &column) != 2 || headerEnd == std::string::npos)
        return errors.empty() ? std::string() : ": " + printableName(errors);
    // The min turns npos into the text's size; substr would throw on npos when nothing follows the
    // header line.
    const size_t begin = std::min(errors.find_first_not_of(' ', headerEnd + 1), errors.size());
    const size_t end = std::min({errors.find("\n* Line ", begin), errors.find("\nSee Line ", begin), errors.size()});
    std::string what = errors.substr(begin, end - begin);
    while (!what.empty() && (what.back() == '\n' || what.back() == '.')) what.pop_back();
    return " at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + printableName(what);
}

}  // namespace

int reportBadInput(const std::string& tool, const std::string& message) {
    std::cerr << tool << ": " << message << "\n";
    return kExitBadInput;
}

int reportUsage(const std::string& usage) {
    std::cerr << "usage: " << usage << "\n";
    return kExitUsage;
}

bool readWholeFile(const std::string& path, std::string& out, std::string& error) {
    auto fail = [&](int code) {
        error = path + ": cannot read (" + systemText(code) + ")";
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    std::string bytes;
    struct stat st;
    // The size is only a reservation. The loop below reads until end of file, so a file that grew
    // or shrank meanwhile still comes out as read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
    // A folder opens, and its first read fails with EISDIR.
    char buf[1 << 16];
    for (;;) {
        // A read may return fewer bytes than asked, so only 0 means the end; EINTR simply goes
        // round again.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Kept before close, which may overwrite errno.
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
    }
    ::close(fd);
    out = std::move(bytes);
    return true;
}

bool writeWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffered bytes, so a full disk may show only here; the state is
    // therefore tested after it.
    out.close();
    return !out.fail();
}

bool parseStrictJson(const std::string& text, const std::string& source, Json::Value& out, std::string& error) {
    const std::string prefix = source.empty() ? std::string() : source + ": ";
    // Caught before the parser so that blank input is called empty, not described by a jsoncpp
    // fault at some position.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        error = prefix + "not JSON: empty";
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        error = prefix + "not JSON" + firstFault(errors);
        return false;
    }
    out = std::move(root);
    return true;
}

bool readStrictJsonFile(const std::string& path, Json::Value& out, std::string& error) {
    std::string text;
    return readWholeFile(path, text, error) && parseStrictJson(text, path, out, error);
}

}  // namespace vorn::tools
