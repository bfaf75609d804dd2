/*
 * Gives a test a directory of its own that disappears with the TempDir object, plus helpers to
 * fill it, list it, build zip archives and read files back. Paths passed to write and returned by
 * tree are relative to that directory, while write returns the full path of the new file.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vorn::test {

TempDir::TempDir() {
    std::string templ = (fs::temp_directory_path() / "vorn-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so templ holds the real name afterwards.
    if (!mkdtemp(&templ[0])) ADD_FAILURE() << "mkdtemp failed";
    m_path = templ + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may have removed permissions, which would stop the deletion. Each entry gets the
    // owner's rights back before the increment descends into it. The error_code overloads keep
    // filesystem errors from being thrown out of the destructor.
    for (fs::recursive_directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(const std::string& rel, const std::string& content) const {
    fs::path p = fs::path(m_path) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p.string();
}

std::vector<std::string> TempDir::tree() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(m_path)) {
        std::string rel = fs::relative(e.path(), m_path).string();
        // The slash tells directories from files: a file a/b.txt gives "a/" and "a/b.txt".
        out.push_back(e.is_directory() ? rel + "/" : rel);
    }
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int err = 0;
    // An existing archive at path is emptied, not extended.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << "zip_open " << err;
    for (const auto& e : entries) {
        // A name ending in a slash becomes a directory entry, and its content is ignored.
        if (!e.name.empty() && e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW), 0) << zip_strerror(z);
            continue;
        }
        // libzip copies the buffer when the archive is written at zip_close; keep it alive till then.
        zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
        ASSERT_NE(src, nullptr);
        zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(z);
        // Entries not marked stored keep libzip's default compression.
        if (e.stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

// A file that cannot be opened reads as an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace vorn::test
