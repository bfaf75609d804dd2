#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/script/script_engine.h"

namespace ve {
class Node;
}

namespace vorn::test {

// A real script engine with the engine's bindings; the log is captured. After each test the
// engine, director, pools and file utilities are torn down and no engine object may be left.
class LuaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a chunk; fails the test (with the logged error) when it does not succeed.
    void run(const std::string& chunk);
    // tostring of the first value of an expression; "<error: ...>" when it raises.
    std::string eval(const std::string& expression);
    // The error a chunk raises, "" when it runs through.
    std::string errorOf(const std::string& chunk);
    bool logContains(const std::string& text) const;
    // The node a global holds, or null.
    ve::Node* global(const char* name);

    std::unique_ptr<ve::ScriptEngine> m_engine;
    lua_State* L = nullptr;
    std::vector<std::string> m_log;

private:
    ve::LogSink m_previousSink;
    int64_t m_liveObjects = 0;
};

}  // namespace vorn::test
