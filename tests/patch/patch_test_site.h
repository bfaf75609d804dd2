#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vorn::test {

// One content line as the patcher reads it.
struct ListLine {
    std::string name;  // versioned
    uint32_t crc = 0;
    std::string metadata;
};

uint32_t CrcOf(const std::string& bytes);
// n pseudo-random bytes, the same for the same seed (content that compresses badly).
std::string Bytes(size_t n, unsigned seed);
// The lines of a gzip (or plain) list file, "\n" removed; lines are taken as written.
std::vector<ListLine> ReadListLines(const std::string& path);
void WriteGzip(const std::string& path, const std::string& bytes);

// A content folder, its server pack and app package, made by the tools, plus a writable
// directory for the patcher; all in one temporary directory.
class ContentSite {
public:
    // src/ (content), out/ (the pack), app.zip (the package), w/ (the writable directory).
    std::string Src() const { return m_dir.path() + "src/"; }
    std::string Out() const { return m_dir.path() + "out/"; }
    std::string Package() const { return m_dir.path() + "app.zip"; }
    std::string Writable() const { return m_dir.path() + "w/"; }
    std::string PatchDir() const { return Writable() + "patch/"; }
    const std::string& Root() const { return m_dir.path(); }

    void Write(const std::string& rel, const std::string& content) const { m_dir.write("src/" + rel, content); }
    void Remove(const std::string& rel) const;
    // vorn-content pack src out [extra]; fails the test on a non-zero exit.
    void Pack(const std::vector<std::string>& extra = {}) const;
    // vorn-content package src app.zip --manifest out/manifest.json --force
    void MakePackage() const;
    // The current list of the pack (from version.txt's third line).
    std::string ListName() const;
    std::vector<ListLine> CurrentList() const;

    // A vorn-devserver on the pack, with these extra arguments (faults, ...).
    bool Serve(const std::vector<std::string>& extra = {});
    DevServer& Server() { return m_server; }
    std::string VersionUrl() const { return m_server.Url() + "version.php"; }
    // Replaces the server's faults (POST /_faults with this JSON) or clears them.
    void SetFaults(const std::string& json) const;
    void ClearFaults() const;
    // Server log lines that contain `text`.
    size_t ServerLogCount(const std::string& text) const;

    // FileUtils (package, writable path), the version URL and VornPatcher::Init, as the game sets them.
    void SetUpPatcher(const std::vector<std::string>& excluded = {}, bool withPackage = true) const;
    // One whole run on this thread's behalf: Start, wait, the status.
    std::string RunPatch() const;

    // Every file below the writable directory, relative and sorted (directories end in "/").
    std::vector<std::string> WritableTree() const;

private:
    TempDir m_dir;
    DevServer m_server;
};

// Whether every line of `list` resolves, through the engine's file access (the patcher's
// callback), to a complete file with the listed CRC; failures are reported in *why.
bool EveryListedFileIsComplete(const std::vector<ListLine>& list, std::string* why);

}  // namespace vorn::test
