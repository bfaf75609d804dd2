#pragma once
#include <memory>
#include <string>

#include "engine/script/binding.h"
#include "engine/script/lua.h"

namespace ve {

class RemoteConsole;

// Ask for every result a call returns.
constexpr int kAllResults = LUA_MULTRET;

// The values a protected call returned. They stay on top of the Lua stack until this
// object goes (results of nested calls go in the reverse order, as scopes do).
class ScriptResults {
public:
    ScriptResults() = default;
    // The results are the values above `base`.
    ScriptResults(lua_State* L, int base, bool ok);
    ScriptResults(ScriptResults&& other) noexcept;
    ScriptResults& operator=(ScriptResults&&) = delete;
    ScriptResults(const ScriptResults&) = delete;
    ~ScriptResults();

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    int count() const { return m_count; }
    // Stack index of result i (from 1), 0 when there is none. Missing results read as nil.
    int index(int i) const { return i >= 1 && i <= m_count ? m_base + i : 0; }
    bool isNil(int i = 1) const;
    // Lua's conversions: a string holding a number converts, anything else reads as 0.
    lua_Integer toInteger(int i = 1) const;
    lua_Number toNumber(int i = 1) const;
    bool toBoolean(int i = 1) const;
    std::string toString(int i = 1) const;

private:
    lua_State* m_L = nullptr;
    int m_base = 0;
    int m_count = 0;
    bool m_ok = false;
};

// One Lua 5.1 state with the standard libraries, the content-file loader, the C modules,
// the engine's bindings and those added with addBindings(). Used on the GL thread only.
class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    lua_State* getLuaState() const { return m_L; }
    // The engine that owns a state, or null (a state of someone else, or one being closed).
    static ScriptEngine* fromState(lua_State* L);

    // Bindings of the libraries above the engine, opened in every engine created later,
    // in the order added, after the engine's own.
    using BindingOpener = void (*)(lua_State* L);
    static void addBindings(BindingOpener opener);

    // --- errors ---
    // The message handler of every protected call this engine makes, and the global
    // "_ErrorHandler". Null restores the default, which logs the error with its traceback.
    void setErrorHandler(lua_CFunction handler);
    lua_CFunction getErrorHandler() const { return m_errorHandler; }
    static int defaultErrorHandler(lua_State* L);
    // Replaces the error object on top of the stack by its text with Lua's traceback
    // appended; an object that is not a string becomes "(error object is not a string)".
    static void errorToText(lua_State* L);

    // --- running scripts ---
    // Loads and runs a chunk; a syntax error goes through the error handler too.
    bool executeString(const std::string& chunk);
    // Calls the function lying below the nargs values on top, protected by the error handler.
    ScriptResults pcall(int nargs, int nresults);
    // The global of that name (a missing one is an error like any other, naming the global).
    template <class... A>
    ScriptResults callGlobal(const char* name, int nresults, const A&... args);
    // A handler reference; an unknown one calls nothing and answers a failed result.
    template <class... A>
    ScriptResults callHandler(int handler, int nresults, const A&... args);

    // --- handler references: integers, 0 = none, never reused in the process ---
    // References the function at index; 0 when the value is not a function.
    int refHandler(int index);
    void unrefHandler(int handler);
    // Pushes the function, or pushes nothing and answers false.
    bool pushHandler(int handler);
    int handlerCount() const;

    // --- the remote script console (127.0.0.1 only, polled by the director's scheduler) ---
    // False when the port cannot be opened (logged); start-up goes on either way.
    bool startRemoteConsole(int port);
    void stopRemoteConsole();
    // The port listened on (useful with port 0), 0 when not listening.
    int remoteConsolePort() const;

    // Expires when the engine goes: handlers held by C++ objects check it.
    std::weak_ptr<ScriptEngine* const> lifetime() const { return m_lifetime; }

private:
    void reportError();
    // Pushes the global to call; one that cannot be called is replaced by a function raising
    // Lua's own message for it ("attempt to call global 'Update' (a nil value)").
    void pushGlobalFunction(const char* name);

    lua_State* m_L = nullptr;
    lua_CFunction m_errorHandler = nullptr;
    std::unique_ptr<RemoteConsole> m_console;
    std::shared_ptr<ScriptEngine* const> m_lifetime;
};

template <class... A>
ScriptResults ScriptEngine::callGlobal(const char* name, int nresults, const A&... args) {
    lua_checkstack(m_L, static_cast<int>(sizeof...(A)) + 3);
    pushGlobalFunction(name);
    (lua::push(m_L, args), ...);
    return pcall(static_cast<int>(sizeof...(A)), nresults);
}

template <class... A>
ScriptResults ScriptEngine::callHandler(int handler, int nresults, const A&... args) {
    lua_checkstack(m_L, static_cast<int>(sizeof...(A)) + 2);
    if (!pushHandler(handler)) return ScriptResults();
    (lua::push(m_L, args), ...);
    return pcall(static_cast<int>(sizeof...(A)), nresults);
}

// Holds the one engine currently installed; installing another or removing it releases
// the previous engine with its Lua state.
class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();

    void setScriptEngine(std::unique_ptr<ScriptEngine> engine);
    ScriptEngine* getScriptEngine() const { return m_engine.get(); }
    void removeScriptEngine();

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager() = default;
    std::unique_ptr<ScriptEngine> m_engine;
};

// A handler reference owned by C++ (a node's script handler): dropped from its engine when
// this goes, and harmless once the engine itself is gone.
class ScriptHandler {
public:
    ScriptHandler() = default;
    // Takes over a reference made with engine->refHandler().
    ScriptHandler(ScriptEngine* engine, int handler);
    // References the function at index of a state owned by an engine (empty otherwise).
    static ScriptHandler fromStack(lua_State* L, int index);
    ScriptHandler(ScriptHandler&& other) noexcept;
    ScriptHandler& operator=(ScriptHandler&& other) noexcept;
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;
    ~ScriptHandler() { reset(); }

    int id() const { return m_id; }
    explicit operator bool() const { return m_id != 0; }
    // Null once the engine is gone.
    ScriptEngine* engine() const;
    void reset();

    template <class... A>
    ScriptResults call(int nresults, const A&... args) const {
        ScriptEngine* e = engine();
        if (!e) return ScriptResults();
        return e->callHandler(m_id, nresults, args...);
    }

private:
    std::weak_ptr<ScriptEngine* const> m_engine;
    int m_id = 0;
};

}  // namespace ve
