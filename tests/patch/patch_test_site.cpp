/*
 * Builds a throwaway content site for patcher tests and checks what the patcher made of it.
 * Content below src/ goes through the vorn-content tool into out/ and app.zip, a dev server serves
 * out/, and the patcher runs in this process with its writable directory in the same temporary
 * tree. Serve has to come before SetUpPatcher, which builds the version URL from the server's
 * address, and packing before CurrentList, which finds the list through out/version.txt. FileUtils
 * and VornPatcher are process-wide instances, so setting up one site repoints them for whatever
 * runs next.
 */
#include "tests/patch/patch_test_site.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/files/file_utils.h"
#include "patch/curl_downloader.h"
#include "patch/versioned_name.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"

namespace fs = std::filesystem;

namespace vorn::test {

uint32_t CrcOf(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Steps a 32-bit linear generator that wraps on overflow and takes its top byte, because the low
// bits of such a generator repeat quickly. Seed 0 starts at x = 1; the first step gives
// 1015568748, whose top byte is 60, so the string begins with '<'.
std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

std::vector<ListLine> ReadListLines(const std::string& path) {
    std::vector<ListLine> out;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return out;
    std::string data;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
    gzclose(f);
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        ListLine l;
        // Only the first two commas split the line, so metadata keeps its own:
        // "a--1.txt,11,w=1,h=2" gives CRC 11 and metadata "w=1,h=2". Without a comma the whole
        // line is the name and the CRC stays 0.
        const size_t c1 = line.find(',');
        l.name = line.substr(0, c1);
        if (c1 != std::string::npos) {
            const size_t c2 = line.find(',', c1 + 1);
            // With no second comma the length wraps to a huge count, which substr cuts to the rest
            // of the line. Text that does not start with a number makes stoul throw.
            l.crc = static_cast<uint32_t>(std::stoul(line.substr(c1 + 1, c2 - c1 - 1)));
            if (c2 != std::string::npos) l.metadata = line.substr(c2 + 1);
        }
        out.push_back(l);
    }
    return out;
}

void WriteGzip(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    gzFile f = gzopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for a
    // fatal failure itself.
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    gzclose(f);
}

void ContentSite::Remove(const std::string& rel) const { fs::remove(Src() + rel); }

void ContentSite::Pack(const std::vector<std::string>& extra) const {
    std::vector<std::string> argv = {BinaryPath("vorn-content"), "pack", Src(), Out()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const ToolRun run = RunTool(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

void ContentSite::MakePackage() const {
    const ToolRun run = RunTool(
        {BinaryPath("vorn-content"), "package", Src(), Package(), "--manifest", Out() + "manifest.json", "--force"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

std::string ContentSite::ListName() const {
    std::ifstream in(Out() + "version.txt");
    std::string line;
    // Each pass overwrites line, so the third line is what remains. A missing version.txt leaves
    // it empty.
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
    }
    return line;
}

std::vector<ListLine> ContentSite::CurrentList() const { return ReadListLines(Out() + "files/crc_pvrf" + ListName()); }

bool ContentSite::Serve(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--root", Out(), "--reports", Root() + "reports"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    if (!m_server.Start(args, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

namespace {
// Without a callback libcurl prints the body to stdout; returning less than the full size would
// abort the transfer.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

// Returns the HTTP status, or 0 when the transfer itself failed, so a comparison with 200 covers
// both kinds of failure.
long Request(const std::string& url, const char* method, const std::string& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (!body.empty()) {
        // The size must be set before COPYPOSTFIELDS, which uses it to decide how many bytes to
        // copy.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}
}  // namespace

void ContentSite::SetFaults(const std::string& json) const {
    ASSERT_EQ(Request(m_server.Url() + "_faults", "POST", json), 200) << json;
}

void ContentSite::ClearFaults() const { ASSERT_EQ(Request(m_server.Url() + "_faults", "DELETE", ""), 200); }

size_t ContentSite::ServerLogCount(const std::string& text) const {
    std::istringstream in(m_server.Log());
    std::string line;
    size_t n = 0;
    while (std::getline(in, line))
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

void ContentSite::SetUpPatcher(const std::vector<std::string>& excluded, bool withPackage) const {
    ve::FileUtils* files = ve::FileUtils::getInstance();
    // Without a package this leaves FileUtils' package path as it was, including one set by an
    // earlier test.
    if (withPackage) {
        std::string error;
        ASSERT_TRUE(files->setPackagePath(Package(), &error)) << error;
    }
    fs::create_directories(Writable());
    files->setWritablePath(Writable());
    vorn::SetVersionServerUrl(VersionUrl());
    VornPatcher::GetInstance()->Init(excluded);
}

std::string ContentSite::RunPatch() const {
    VornPatcher* p = VornPatcher::GetInstance();
    if (!p->Start()) return "<start failed>";
    // The status is read only after the patch thread has ended, so it is the final one.
    p->WaitForPatchThread();
    return p->GetStatus();
}

std::vector<std::string> ContentSite::WritableTree() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Writable())) {
        const std::string rel = fs::relative(e.path(), Writable()).string();
        out.push_back(e.is_directory() ? rel + "/" : rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Appends to *why without clearing it and goes on after a bad line, so one call reports all
// failures. An empty list counts as complete.
bool EveryListedFileIsComplete(const std::vector<ListLine>& list, std::string* why) {
    ve::FileUtils* files = ve::FileUtils::getInstance();
    bool good = true;
    for (const ListLine& l : list) {
        std::string plain, text;
        vorn::patch::ParseVersionedName(l.name, &plain, &text);
        const std::string key = vorn::patch::PvrNameToPngKey(plain);
        bool found = false;
        const std::vector<uint8_t> data = files->getFileData(key, &found);
        const uint32_t crc = Crc32(0, data.data(), data.size());
        // found is tested apart from the CRC, so the data returned for a missing file cannot pass
        // by matching the listed value.
        if (!found || crc != l.crc) {
            good = false;
            *why += key + (found ? ": CRC " + std::to_string(crc) + ", listed " + std::to_string(l.crc) : ": missing") +
                    " (resolves to " + files->fullPathForFilename(key) + ")\n";
        }
    }
    return good;
}

}  // namespace vorn::test
