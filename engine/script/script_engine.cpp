#include "engine/script/script_engine.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/lua_struct.h"
#include "engine/script/remote_console.h"

#ifndef VORN_LUA_CMODULE_DIR
#define VORN_LUA_CMODULE_DIR "/usr/lib/x86_64-linux-gnu/lua/5.1"
#endif
#ifndef VORN_LUA_MODULE_DIR
#define VORN_LUA_MODULE_DIR "/usr/share/lua/5.1"
#endif

namespace ve {

namespace {

constexpr const char* kEngineKey = "ve.engine";        // light userdata: the owning engine
constexpr const char* kHandlersKey = "ve.handlers";    // handler id -> function
constexpr const char* kTracebackKey = "ve.traceback";  // debug.traceback as it was at start-up

// Ids are unique in the process: an id kept from a released state never names a
// function of the next one.
std::atomic<int> g_lastHandlerId{0};

std::vector<ScriptEngine::BindingOpener>& bindingOpeners() {
    static std::vector<ScriptEngine::BindingOpener> openers;
    return openers;
}

// Debian's Lua C modules do not link the interpreter: they expect its symbols to be global.
// A library loaded with a local dlopen (as Java loads ours) does not provide them so.
void promoteInterpreterSymbols() {
    static const bool promoted = [] {
        if (dlopen("liblua5.1.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL)) return true;
        const char* why = dlerror();
        log("script engine: cannot make the interpreter's symbols global (%s)", why ? why : "not loaded");
        return false;
    }();
    (void)promoted;
}

// Builds "a/b.lua" from "a.b" and pushes [path, chunk] (or [path, error] with the load status),
// or an explanation for require and kNotFound. C++ objects end here, before any Lua error.
constexpr int kNotFound = -1;
int pushContentChunk(lua_State* L, const char* name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '.', '/');
    path += ".lua";
    FileUtils* files = FileUtils::getInstance();
    bool ok = false;
    std::vector<uint8_t> data;
    if (files->isFileExist(path)) data = files->getFileData(path, &ok);
    if (!ok) {
        lua_pushfstring(L, "\n\tno content file '%s'", path.c_str());
        return kNotFound;
    }
    lua_pushlstring(L, path.data(), path.size());
    std::string chunkName = "@" + path;
    return luaL_loadbuffer(L, reinterpret_cast<const char*>(data.data()), data.size(), chunkName.c_str());
}

// The require loader that comes before Lua's file loaders: content files win.
int loadContentModule(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    int status = pushContentChunk(L, name);
    if (status == kNotFound || status == 0) return 1;
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, lua_tostring(L, -2),
                      lua_tostring(L, -1));
}

// Keeps only the absolute entries of a search path (Lua's default "./?.lua" would run scripts
// from whatever folder the process started in: scripts come from the content files alone) and
// makes sure it lists the given ones (a LUA_PATH of the environment may not).
void setSearchPath(lua_State* L, const char* field, std::initializer_list<const char*> entries) {
    lua_getfield(L, -1, field);
    std::string given = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    std::vector<std::string> kept;
    for (size_t start = 0; start <= given.size();) {
        size_t end = given.find(';', start);
        if (end == std::string::npos) end = given.size();
        std::string entry = given.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/' && std::find(kept.begin(), kept.end(), entry) == kept.end())
            kept.push_back(entry);
        start = end + 1;
    }
    for (const char* entry : entries)
        if (std::find(kept.begin(), kept.end(), entry) == kept.end()) kept.emplace_back(entry);
    std::string path;
    for (const std::string& entry : kept) path += (path.empty() ? "" : ";") + entry;
    lua_pushlstring(L, path.data(), path.size());
    lua_setfield(L, -2, field);
}

void setUpPackages(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_struct);
    lua_setfield(L, -2, "struct");
    lua_pop(L, 1);

    lua_getfield(L, -1, "loaders");
    int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = n; i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, loadContentModule);
    lua_rawseti(L, -2, 2);  // after package.preload, before the file loaders
    lua_pop(L, 1);

    setSearchPath(L, "path", {VORN_LUA_MODULE_DIR "/?.lua", VORN_LUA_MODULE_DIR "/?/init.lua"});
    setSearchPath(L, "cpath", {VORN_LUA_CMODULE_DIR "/?.so"});
    lua_pop(L, 1);
}

}  // namespace

// ------------------------------------------------------------------ results

ScriptResults::ScriptResults(lua_State* L, int base, bool ok)
    : m_L(L), m_base(base), m_count(lua_gettop(L) - base), m_ok(ok) {}

ScriptResults::ScriptResults(ScriptResults&& o) noexcept
    : m_L(o.m_L), m_base(o.m_base), m_count(o.m_count), m_ok(o.m_ok) {
    o.m_L = nullptr;
    o.m_count = 0;
}

ScriptResults::~ScriptResults() {
    if (m_L) lua_settop(m_L, m_base);
}

bool ScriptResults::isNil(int i) const {
    int idx = index(i);
    return idx == 0 || lua_isnil(m_L, idx);
}

lua_Integer ScriptResults::toInteger(int i) const {
    int idx = index(i);
    return idx ? lua_tointeger(m_L, idx) : 0;
}

lua_Number ScriptResults::toNumber(int i) const {
    int idx = index(i);
    return idx ? lua_tonumber(m_L, idx) : 0;
}

bool ScriptResults::toBoolean(int i) const {
    int idx = index(i);
    return idx && lua_toboolean(m_L, idx);
}

std::string ScriptResults::toString(int i) const {
    int idx = index(i);
    if (!idx || !lua_isstring(m_L, idx)) return {};
    size_t n = 0;
    // A copy: converting a number in place would change the result for the next reader.
    lua_pushvalue(m_L, idx);
    const char* s = lua_tolstring(m_L, -1, &n);
    std::string out(s, n);
    lua_pop(m_L, 1);
    return out;
}

// ------------------------------------------------------------------ engine

ScriptEngine::ScriptEngine() : m_lifetime(std::make_shared<ScriptEngine* const>(this)) {
    promoteInterpreterSymbols();
    m_L = luaL_newstate();
    if (!m_L) {
        log("script engine: cannot create a Lua state");
        std::abort();
    }
    luaL_openlibs(m_L);

    lua_pushlightuserdata(m_L, this);
    lua_setfield(m_L, LUA_REGISTRYINDEX, kEngineKey);
    lua_newtable(m_L);
    lua_setfield(m_L, LUA_REGISTRYINDEX, kHandlersKey);
    lua_getglobal(m_L, "debug");
    lua_getfield(m_L, -1, "traceback");
    lua_setfield(m_L, LUA_REGISTRYINDEX, kTracebackKey);
    lua_pop(m_L, 1);

    setUpPackages(m_L);
    setErrorHandler(nullptr);
    lua::openEngineBindings(m_L);
    for (BindingOpener open : bindingOpeners()) open(m_L);
    lua_settop(m_L, 0);
}

ScriptEngine::~ScriptEngine() {
    m_console.reset();
    // From here on C++ handlers and fromState() no longer reach this state; objects the
    // state still holds are released by their finalizers while it closes.
    m_lifetime.reset();
    lua_pushnil(m_L);
    lua_setfield(m_L, LUA_REGISTRYINDEX, kEngineKey);
    lua_close(m_L);
}

ScriptEngine* ScriptEngine::fromState(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kEngineKey);
    auto* e = static_cast<ScriptEngine*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return e;
}

void ScriptEngine::addBindings(BindingOpener opener) {
    auto& openers = bindingOpeners();
    if (std::find(openers.begin(), openers.end(), opener) == openers.end()) openers.push_back(opener);
}

// ------------------------------------------------------------------ errors

void ScriptEngine::setErrorHandler(lua_CFunction handler) {
    m_errorHandler = handler ? handler : &ScriptEngine::defaultErrorHandler;
    lua_pushcfunction(m_L, m_errorHandler);
    lua_setglobal(m_L, "_ErrorHandler");
}

int ScriptEngine::defaultErrorHandler(lua_State* L) {
    errorToText(L);
    log("script error: %s", lua_tostring(L, -1));
    return 1;
}

void ScriptEngine::errorToText(lua_State* L) {
    if (lua_gettop(L) == 0) lua_pushnil(L);
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "(error object is not a string)");
    }
    int message = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    if (!lua_isfunction(L, -1)) {  // a state we did not set up
        lua_pop(L, 1);
        lua_getglobal(L, "debug");
        if (lua_istable(L, -1))
            lua_getfield(L, -1, "traceback");
        else
            lua_pushnil(L);
        lua_remove(L, -2);
    }
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, message);
    lua_pushinteger(L, 2);  // level 1 is the message handler itself
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1))
        lua_replace(L, message);
    else
        lua_pop(L, 1);
}

// The error object on top goes through the handler as if a call had raised it.
void ScriptEngine::reportError() {
    lua_pushcfunction(m_L, m_errorHandler);
    lua_insert(m_L, -2);
    if (lua_pcall(m_L, 1, 0, 0) != 0) lua_pop(m_L, 1);
}

// ------------------------------------------------------------------ calls

namespace {
int raiseNotCallable(lua_State* L) {
    return luaL_error(L, "attempt to call global '%s' (a %s value)", lua_tostring(L, lua_upvalueindex(1)),
                      lua_tostring(L, lua_upvalueindex(2)));
}
}  // namespace

void ScriptEngine::pushGlobalFunction(const char* name) {
    lua_getglobal(m_L, name);
    if (lua_isfunction(m_L, -1)) return;
    if (luaL_getmetafield(m_L, -1, "__call")) {  // a callable value is called as it is
        lua_pop(m_L, 1);
        return;
    }
    lua_pushstring(m_L, name);
    lua_pushstring(m_L, luaL_typename(m_L, -2));
    lua_pushcclosure(m_L, raiseNotCallable, 2);
    lua_replace(m_L, -2);
}

bool ScriptEngine::executeString(const std::string& chunk) {
    int top = lua_gettop(m_L);
    if (luaL_loadbuffer(m_L, chunk.data(), chunk.size(), chunk.c_str()) != 0) {
        reportError();
        lua_settop(m_L, top);
        return false;
    }
    return pcall(0, 0).ok();
}

ScriptResults ScriptEngine::pcall(int nargs, int nresults) {
    int function = lua_gettop(m_L) - nargs;
    lua_pushcfunction(m_L, m_errorHandler);
    lua_insert(m_L, function);
    int status = lua_pcall(m_L, nargs, nresults, function);
    lua_remove(m_L, function);
    int base = function - 1;
    if (status != 0) {
        lua_settop(m_L, base);
        return ScriptResults(m_L, base, false);
    }
    return ScriptResults(m_L, base, true);
}

// ------------------------------------------------------------------ handler references

int ScriptEngine::refHandler(int index) {
    if (!lua_isfunction(m_L, index)) return 0;
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(m_L) + index + 1;
    int id = ++g_lastHandlerId;
    lua_getfield(m_L, LUA_REGISTRYINDEX, kHandlersKey);
    lua_pushvalue(m_L, index);
    lua_rawseti(m_L, -2, id);
    lua_pop(m_L, 1);
    return id;
}

void ScriptEngine::unrefHandler(int handler) {
    if (handler <= 0) return;
    lua_getfield(m_L, LUA_REGISTRYINDEX, kHandlersKey);
    lua_pushnil(m_L);
    lua_rawseti(m_L, -2, handler);
    lua_pop(m_L, 1);
}

bool ScriptEngine::pushHandler(int handler) {
    if (handler <= 0) return false;
    lua_getfield(m_L, LUA_REGISTRYINDEX, kHandlersKey);
    lua_rawgeti(m_L, -1, handler);
    lua_remove(m_L, -2);
    if (lua_isfunction(m_L, -1)) return true;
    lua_pop(m_L, 1);
    return false;
}

int ScriptEngine::handlerCount() const {
    lua_getfield(m_L, LUA_REGISTRYINDEX, kHandlersKey);
    int n = 0;
    lua_pushnil(m_L);
    while (lua_next(m_L, -2)) {
        ++n;
        lua_pop(m_L, 1);
    }
    lua_pop(m_L, 1);
    return n;
}

// ------------------------------------------------------------------ remote console

bool ScriptEngine::startRemoteConsole(int port) {
    if (!m_console) m_console = std::make_unique<RemoteConsole>(m_L);
    return m_console->start(port);
}

void ScriptEngine::stopRemoteConsole() { m_console.reset(); }

int ScriptEngine::remoteConsolePort() const { return m_console ? m_console->port() : 0; }

// ------------------------------------------------------------------ manager

namespace {
ScriptEngineManager* g_manager = nullptr;
}

ScriptEngineManager* ScriptEngineManager::getInstance() {
    if (!g_manager) g_manager = new ScriptEngineManager();
    return g_manager;
}

void ScriptEngineManager::destroyInstance() {
    if (!g_manager) return;
    g_manager->removeScriptEngine();
    delete g_manager;
    g_manager = nullptr;
}

void ScriptEngineManager::setScriptEngine(std::unique_ptr<ScriptEngine> engine) {
    // The new engine is installed before the old one closes: what the old state's objects
    // do while they are released sees the new engine, never a half-closed one.
    std::unique_ptr<ScriptEngine> previous = std::move(m_engine);
    m_engine = std::move(engine);
    previous.reset();
}

void ScriptEngineManager::removeScriptEngine() {
    std::unique_ptr<ScriptEngine> previous = std::move(m_engine);
    previous.reset();
}

// ------------------------------------------------------------------ C++-held handlers

ScriptHandler::ScriptHandler(ScriptEngine* engine, int handler) : m_id(engine && handler > 0 ? handler : 0) {
    if (m_id) m_engine = engine->lifetime();
}

ScriptHandler ScriptHandler::fromStack(lua_State* L, int index) {
    ScriptEngine* e = ScriptEngine::fromState(L);
    if (!e) return ScriptHandler();
    return ScriptHandler(e, e->refHandler(index));
}

ScriptHandler::ScriptHandler(ScriptHandler&& o) noexcept : m_engine(std::move(o.m_engine)), m_id(o.m_id) { o.m_id = 0; }

ScriptHandler& ScriptHandler::operator=(ScriptHandler&& o) noexcept {
    if (this != &o) {
        reset();
        m_engine = std::move(o.m_engine);
        m_id = o.m_id;
        o.m_id = 0;
    }
    return *this;
}

ScriptEngine* ScriptHandler::engine() const {
    auto alive = m_engine.lock();
    return alive ? *alive : nullptr;
}

void ScriptHandler::reset() {
    if (m_id)
        if (ScriptEngine* e = engine()) e->unrefHandler(m_id);
    m_id = 0;
    m_engine.reset();
}

}  // namespace ve
