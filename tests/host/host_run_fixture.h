#pragma once
// Runs the built vorn-host as a separate process, with script packages of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/geometry.h"

namespace vorn::test {

struct HostResult {
    int status = -1;
    std::string out, err;

    std::vector<std::string> lines(const std::string& text, const std::string& prefix = "") const;
    std::string lastOutLine() const;
};

std::string readFile(const std::filesystem::path& p);
// How often `what` stands in `text`.
size_t countOf(const std::string& text, const std::string& what);

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ve::Color4B at(int x, int y) const;  // y down, as in the file
};
bool readPng(const std::filesystem::path& path, Png* png);

// The patch script starts the game at once.
extern const char* const kPatchScript;
// The game: a red box on a dark background, turned blue by the notification "blue"; the
// lifecycle functions print what they get.
extern const char* const kMainScript;

class HostRun : public ::testing::Test {
protected:
    using Env = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override;
    void TearDown() override;

    // Runs vorn-host with a writable directory of the test's own and no remote console (tests
    // run side by side); `env` adds variables. merged: standard error goes into `out` too, in order.
    HostResult run(std::vector<std::string> args, const Env& env = {}, bool merged = false);
    // The arguments run() puts before the test's own (the host and its writable directory).
    std::vector<std::string> hostArgs(std::vector<std::string> args) const;

    std::filesystem::path write(const std::string& name, const std::string& text);
    // A package of the test's own scripts (the patch script starts the game at once).
    std::string packageWith(const std::string& name, const std::string& mainScript);
    // The package of kMainScript, written on first use.
    std::string package();

    std::filesystem::path m_dir;
};

}  // namespace vorn::test
