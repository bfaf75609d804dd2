#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/nodes/node.h"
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
// Runs a chunk in a bare Lua state: the error it raises, "" when it runs through; the stack is
// left as it was.
std::string luaErrorOf(lua_State* L, const std::string& chunk);
// The error a chunk raises, "" when it runs through.
std::string scriptErrorOf(ve::ScriptEngine& engine, const std::string& chunk);

// A fresh script engine installed as the game's (so the touch layer's functions run there
// too), with `scene` as the global "scene". The bindings registered before it are opened.
ve::ScriptEngine* installGameScriptEngine(ve::Node* scene);

// A chunk for scripted tests: note(s) records a line, heard() answers the lines recorded since
// its last call, joined by commas.
inline constexpr const char kNoteAndHeard[] = R"(
    got = {}
    function note(s) got[#got + 1] = s end
    function heard() local s = table.concat(got, ',') got = {} return s end
)";

}  // namespace vorn::test
