/*
 * Runs Lua text for tests, either in a script engine or in a bare Lua state, and turns the outcome
 * into an assertion result or a string. Errors come back as text, so a test can compare them like
 * values. The engine helpers build on evalScript; the bare-state ones restore the stack top
 * themselves.
 */
#include "tests/support/script_runner.h"

#include <memory>
#include <vector>

#include "engine/base/log.h"
#include "engine/script/binding.h"

namespace vorn::test {

::testing::AssertionResult runScript(ve::ScriptEngine& engine, const std::string& chunk) {
    // The sink below needs the previous sink, which is known only once setLogSink returns. The
    // shared pointer lets the lambda hold the slot before it is filled.
    auto previous = std::make_shared<ve::LogSink>();
    std::vector<std::string> lines;
    *previous = ve::setLogSink([&lines, previous](const std::string& line) {
        lines.push_back(line);
        if (*previous) (*previous)(line);
    });
    bool ok = engine.executeString(chunk);
    // Must be undone before returning, as the sink refers to the local lines.
    ve::setLogSink(*previous);
    if (ok) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << chunk << "\n";
    for (const std::string& line : lines) failure << line << "\n";
    return failure;
}

std::string evalScript(ve::ScriptEngine& engine, const std::string& expression) {
    lua_State* L = engine.getLuaState();
    // The inner parentheses cut the expression to one value, and pcall inside the chunk turns a
    // raised error into the "<error: ...>" string. "1 + 1" gives "2".
    std::string chunk = "local ok, v = pcall(function() return (" + expression +
                        ") end) if ok then return tostring(v) end return '<error: ' .. tostring(v) .. '>'";
    // The text is compiled apart from the call, so a syntax error gets its own "<syntax: ...>"
    // form.
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=eval") != 0) {
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "<syntax: " + e + ">";
    }
    ve::ScriptResults r = engine.pcall(0, 1);
    return r.toString(1);
}

std::string evalLua(lua_State* L, const std::string& expression) {
    int top = lua_gettop(L);
    std::string value;
    if (luaL_dostring(L, ("return tostring(" + expression + ")").c_str()) != 0)
        value = std::string("<error: ") + lua_tostring(L, -1) + ">";
    else
        value = lua_tostring(L, -1);
    // The strings were copied into value first, since Lua may collect them once they leave the
    // stack.
    lua_settop(L, top);
    return value;
}

std::string luaErrorOf(lua_State* L, const std::string& chunk) {
    int top = lua_gettop(L);
    std::string error;
    if (luaL_dostring(L, chunk.c_str()) != 0) error = lua_tostring(L, -1);
    lua_settop(L, top);
    return error;
}

std::string scriptErrorOf(ve::ScriptEngine& engine, const std::string& chunk) {
    // select(2, ...) skips pcall's status; a chunk that runs through without returning a value
    // leaves nil, hence ''. The newline keeps a trailing Lua comment in chunk from swallowing the
    // "end".
    return evalScript(engine, "select(2, pcall(function() " + chunk + "\n end)) or ''");
}

ve::ScriptEngine* installGameScriptEngine(ve::Node* scene) {
    ve::ScriptEngineManager* manager = ve::ScriptEngineManager::getInstance();
    manager->setScriptEngine(std::make_unique<ve::ScriptEngine>());
    ve::ScriptEngine* engine = manager->getScriptEngine();
    // pushObject leaves the scene on the stack and lua_setglobal pops it.
    ve::lua::pushObject(engine->getLuaState(), scene);
    lua_setglobal(engine->getLuaState(), "scene");
    return engine;
}

}  // namespace vorn::test
