#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/script/script_engine.h"

namespace vorn::test {

// Runs a chunk in a real script engine; a failure carries the lines the engine logged while
// it ran (the error with its traceback). Those lines still reach the log sink in place.
::testing::AssertionResult runScript(ve::ScriptEngine& engine, const std::string& chunk);
// tostring of the first value of an expression; "<error: ...>" when it raises.
std::string evalScript(ve::ScriptEngine& engine, const std::string& expression);
// The same in a bare Lua state (no script engine): "<error: ...>" when it raises; the stack is
// left as it was.
std::string evalLua(lua_State* L, const std::string& expression);
// The error a chunk raises, "" when it runs through.
std::string scriptErrorOf(ve::ScriptEngine& engine, const std::string& chunk);

}  // namespace vorn::test
