/*
 * Gives tests two scoped helpers: one redirects the engine's log into a list and puts the former
 * sink back, the other owns a temporary directory that goes away with it.
 */
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/log.h"

namespace chartest {

// Collects the engine's log lines while alive.
class LogCapture {
public:
    // The sink holds this object's address, so it must not be copied or moved, and nested captures
    // must end in reverse order.
    LogCapture() {
        m_previous = ve::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { ve::setLogSink(m_previous); }
    std::vector<std::string> lines;

private:
    ve::LogSink m_previous;
};

// A fresh directory under the system's temporary directory, removed with its files.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vorn-chartest-XXXXXX";
        // mkdtemp rewrites the X's in place, hence the writable array; on failure the path stays
        // empty and nothing is removed later.
        const char* made = mkdtemp(pattern);
        if (made) m_path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const {
        std::string p = file(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }

private:
    std::string m_path;
};

}  // namespace chartest
