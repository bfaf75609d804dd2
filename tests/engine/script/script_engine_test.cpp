/*
 * Exercises the script engine from both sides: C++ calls into Lua, and Lua code loads modules,
 * raises errors and is read back as text through eval. Module tests fill temporary folders, point
 * FileUtils at one of them and then call require. Handler tests turn a Lua function into an id or
 * an owning ScriptHandler and count the references that remain. Since errors and finalizers are
 * noted by plain C functions, their records live in globals that a test resets before use. Many
 * tests also compare the stack height, because a result or function left behind would shift later
 * calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/files/file_utils.h"
#include "engine/nodes/node.h"
#include "lua_fixture.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vorn::test::LuaTest;

namespace {

namespace fs = std::filesystem;

// A package folder of content files made for one test.
class ContentFiles {
public:
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer,
    // which data() on a non-const string provides.
    ContentFiles() {
        std::string tmpl = (fs::temp_directory_path() / "vorn-script-XXXXXX").string();
        m_root = mkdtemp(tmpl.data());
    }
    // The folder goes with the object, so paths handed out by path() are good only while it lives.
    ~ContentFiles() { fs::remove_all(m_root); }
    void write(const std::string& name, const std::string& text) const {
        fs::path p = m_root / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so a
        // script can read the whole file at once.
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string path(const std::string& name = "") const { return (m_root / name).string(); }

private:
    fs::path m_root;
};

// patchedCopyFirst is given only a file name, so the folder to look in reaches it through this
// global, which must be set before a file is looked up.
std::string g_patchedRoot;
bool patchedCopyFirst(const std::string& name, std::string& out) {
    std::string patched = g_patchedRoot + "/" + name;
    // Returning false leaves out untouched and lets the lookup go on to the package.
    if (access(patched.c_str(), R_OK) != 0) return false;
    out = patched;
    return true;
}

class ScriptEngineTest : public LuaTest {};

TEST_F(ScriptEngineTest, RequireReadsContentFilesWithDotsAsFolders) {
    ContentFiles package;
    package.write("lib/util.lua",
                  "local M = { answer = 42 }\n"
                  "function M.source() return debug.getinfo(1, 'S').source end\n"
                  "return M\n");
    package.write("lib/broken.lua", "return {\n");
    ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(package.path()));

    EXPECT_EQ(eval("require('lib.util').answer"), "42");
    // The chunk is named after the content file, not its place on disk, so tracebacks read the
    // same wherever the package folder lies.
    EXPECT_EQ(eval("require('lib.util').source()"), "@lib/util.lua");
    EXPECT_EQ(eval("require('lib.util') == package.loaded['lib.util']"), "true");
    // A file that exists but does not parse is reported as a loading error, distinct from the "no
    // content file" of a module that is absent.
    EXPECT_THAT(errorOf("require 'lib.broken'"),
                HasSubstr("error loading module 'lib.broken' from file 'lib/broken.lua'"));
    EXPECT_THAT(errorOf("require 'lib.missing'"), HasSubstr("no content file 'lib/missing.lua'"));
    EXPECT_FALSE(logContains("file not found")) << "a module looked up elsewhere is no missing file";
}

TEST_F(ScriptEngineTest, RequireFindsThePatchedCopyFirst) {
    ContentFiles package, patches;
    package.write("config.lua", "return 'from the package'");
    // Both folders hold a config.lua with different results, so the value returned tells which
    // copy was run.
    patches.write("config.lua", "return 'patched'");
    g_patchedRoot = patches.path();
    ve::FileUtils* files = ve::FileUtils::getInstance();
    ASSERT_TRUE(files->setPackagePath(package.path()));
    files->setFullPathCallback(patchedCopyFirst);

    EXPECT_EQ(eval("require 'config'"), "patched");
}

TEST_F(ScriptEngineTest, HandlerReferencesCallAndDrop) {
    run("function twice(x) return x * 2, 'done' end");
    lua_getglobal(L, "twice");
    // refHandler leaves the function on the stack, so the caller pops it. The reference alone
    // keeps the function from then on.
    int id = m_engine->refHandler(-1);
    lua_pop(L, 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_engine->handlerCount(), 1);
    int top = lua_gettop(L);
    {
        // The second argument is the number of results wanted. The holder keeps them on the Lua
        // stack until the block ends, which is why it has a scope of its own.
        ve::ScriptResults r = m_engine->callHandler(id, ve::kAllResults, 21);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.count(), 2);
        EXPECT_EQ(r.toInteger(1), 42);
        EXPECT_EQ(r.toString(2), "done");
        EXPECT_TRUE(r.isNil(3)) << "a missing result reads as nil";
    }
    EXPECT_EQ(lua_gettop(L), top) << "results leave the stack with their holder";

    m_engine->unrefHandler(id);
    EXPECT_EQ(m_engine->handlerCount(), 0);
    // A dropped id must push nothing at all, not even nil. The stack height checked below would
    // show it.
    EXPECT_FALSE(m_engine->pushHandler(id));
    EXPECT_FALSE(m_engine->callHandler(id, 0).ok());
    EXPECT_EQ(lua_gettop(L), top);

    lua_pushnumber(L, 3);
    EXPECT_EQ(m_engine->refHandler(-1), 0) << "only functions become handlers";
    lua_pop(L, 1);

    // Ids are never reused, not even by the next state: a node that kept an id from a
    // released state cannot drop or call a function of the new one.
    ve::ScriptEngine next;
    lua_State* L2 = next.getLuaState();
    // luaL_loadstring leaves the compiled chunk on the stack, and a chunk is a function, so it can
    // serve as a handler without being run.
    luaL_loadstring(L2, "return 1");
    int nextId = next.refHandler(-1);
    lua_pop(L2, 1);
    EXPECT_GT(nextId, id);
}

TEST_F(ScriptEngineTest, ScriptHandlerDropsItsReferenceAndOutlivesTheEngine) {
    run("function f() return 7 end");
    lua_getglobal(L, "f");
    ve::ScriptHandler handler = ve::ScriptHandler::fromStack(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler.call(1).toInteger(), 7);
    {
        // Moving hands over the one reference: the source becomes empty, the count stays at 1, and
        // the end of the block brings it to 0.
        ve::ScriptHandler moved = std::move(handler);
        EXPECT_FALSE(handler);
        EXPECT_EQ(m_engine->handlerCount(), 1);
    }
    EXPECT_EQ(m_engine->handlerCount(), 0);

    lua_getglobal(L, "f");
    ve::ScriptHandler orphan = ve::ScriptHandler::fromStack(L, -1);
    lua_pop(L, 1);
    // This closes the state, so L must not be used from here on. The orphan is expected to notice
    // by itself that its engine is gone.
    m_engine.reset();
    EXPECT_EQ(orphan.engine(), nullptr);
    EXPECT_FALSE(orphan.call(1).ok());
    orphan.reset();  // nothing to reach: must not touch the closed state
}

std::vector<std::string> g_handled;
// Works as a Lua message handler: errorToText leaves the text on top of the stack, where it is
// copied before being popped. As a C function for Lua it cannot capture anything, so the copies go
// to a global.
int recordingHandler(lua_State* L) {
    ve::ScriptEngine::errorToText(L);
    g_handled.push_back(lua_tostring(L, -1));
    lua_pop(L, 1);
    return 0;  // like the game's handler: no values
}

TEST_F(ScriptEngineTest, ErrorHandlerIsTheMessageHandlerOfEveryCall) {
    // The checks below index the list by position, so it must start empty and the five failures
    // must stay in this order.
    g_handled.clear();
    m_engine->setErrorHandler(recordingHandler);
    EXPECT_EQ(m_engine->getErrorHandler(), &recordingHandler);

    EXPECT_FALSE(m_engine->executeString("error('boom')"));
    // This fails while compiling, before any code runs, and must reach the same handler as a
    // runtime error.
    EXPECT_FALSE(m_engine->executeString("this is not Lua"));
    EXPECT_FALSE(m_engine->callGlobal("NoSuchFunction", 1).ok());
    run("function Fails() local t = nil; return t.x end");
    EXPECT_FALSE(m_engine->callGlobal("Fails", 0).ok());
    lua_getglobal(L, "_ErrorHandler");
    EXPECT_EQ(lua_tocfunction(L, -1), &recordingHandler);
    lua_pop(L, 1);
    // Setting the handler also replaces the global _ErrorHandler, so scripts that use xpcall
    // themselves end up in the same place.
    run("xpcall(function() error('through xpcall') end, _ErrorHandler)");

    ASSERT_EQ(g_handled.size(), 5u);
    EXPECT_THAT(g_handled[0], HasSubstr("boom"));
    EXPECT_THAT(g_handled[0], HasSubstr("stack traceback:"));
    EXPECT_THAT(g_handled[1], HasSubstr("'=' expected"));
    EXPECT_THAT(g_handled[2], StartsWith("attempt to call global 'NoSuchFunction' (a nil value)"));
    EXPECT_THAT(g_handled[3], HasSubstr("attempt to index local 't'"));
    EXPECT_THAT(g_handled[3], HasSubstr("stack traceback:\n\t[string \"function Fails()"))
        << "the trace starts where the error happened, not in the handler";
    EXPECT_THAT(g_handled[4], HasSubstr("through xpcall"));
    EXPECT_EQ(lua_gettop(L), 0);

    m_engine->setErrorHandler(nullptr);
    EXPECT_EQ(m_engine->getErrorHandler(), &ve::ScriptEngine::defaultErrorHandler);
}

TEST_F(ScriptEngineTest, DefaultHandlerLogsTheErrorWithItsTraceback) {
    EXPECT_FALSE(m_engine->executeString("local function deep() error('deep trouble') end deep()"));
    EXPECT_TRUE(logContains("deep trouble"));
    EXPECT_TRUE(logContains("stack traceback:"));
    EXPECT_TRUE(logContains("in function 'deep'"));

    // xpcall returns false and then what the handler returned, and select(2, ...) picks the
    // second. A table has no text of its own, so the handler supplies a fixed one.
    EXPECT_THAT(eval("select(2, xpcall(function() error({}) end, _ErrorHandler))"),
                StartsWith("(error object is not a string)\nstack traceback:"));
    // A script that replaces debug.traceback does not blind the handler.
    run("debug.traceback = function() return 'hijacked' end");
    EXPECT_THAT(eval("select(2, xpcall(function() error('x') end, _ErrorHandler))"), HasSubstr("stack traceback:"));
}

TEST_F(ScriptEngineTest, CallGlobalPassesArgumentsAndReturnsResults) {
    run("function combine(a, b, s, flag) return a + b, s .. '!', flag end\n"
        "function Update(dt) return '1' end");
    {
        // The 3 is the number of results and the rest are the arguments: combine gets 2, 3.5, "hi"
        // and true, and returns 5.5, "hi!" and true.
        ve::ScriptResults r = m_engine->callGlobal("combine", 3, 2, 3.5, std::string("hi"), true);
        ASSERT_TRUE(r);
        EXPECT_EQ(r.count(), 3);
        EXPECT_DOUBLE_EQ(r.toNumber(1), 5.5);
        EXPECT_EQ(r.toString(2), "hi!");
        EXPECT_TRUE(r.toBoolean(3));
    }
    // The holder here is a temporary that dies at the end of the statement, so the stack is level
    // again before the next call.
    EXPECT_EQ(m_engine->callGlobal("combine", 1, 1, 1, "a", false).count(), 1) << "results cut to the number asked";
    EXPECT_EQ(m_engine->callGlobal("combine", ve::kAllResults, 1, 1, "a", false).count(), 3);
    EXPECT_EQ(m_engine->callGlobal("Update", 1, 0.033f).toInteger(), 1) << "a string holding 1 reads as 1";
    EXPECT_EQ(lua_gettop(L), 0);
}

int g_collected = 0;
int noteCollected(lua_State*) {
    ++g_collected;
    return 0;
}

// A value whose finalizer tells when its state was closed.
void plantSentinel(ve::ScriptEngine& engine) {
    lua_State* L = engine.getLuaState();
    lua_pushcfunction(L, noteCollected);
    lua_setglobal(L, "noteCollected");
    // Lua 5.1 runs __gc for userdata but not for tables, and newproxy(true) is the way to make
    // such a userdata from a script. The global keeps it alive, so the finalizer runs when the
    // state closes.
    ASSERT_TRUE(engine.executeString("sentinel = newproxy(true) getmetatable(sentinel).__gc = noteCollected"));
}

TEST_F(ScriptEngineTest, ManagerReleasesThePreviousEngineWithItsState) {
    g_collected = 0;
    ve::ScriptEngineManager* manager = ve::ScriptEngineManager::getInstance();
    auto first = std::make_unique<ve::ScriptEngine>();
    plantSentinel(*first);
    // An engine object held only by the old state.
    ASSERT_TRUE(first->executeString("kept = Node:create()"));
    // The new node is also held by the pool. Without this drain it would outlive the old state and
    // the count below would not drop.
    ve::AutoreleasePool::current().drain();
    int64_t live = ve::Ref::liveObjects();
    // Ownership moves into the manager, so raw pointers are kept for comparing identity.
    ve::ScriptEngine* firstPtr = first.get();
    manager->setScriptEngine(std::move(first));
    EXPECT_EQ(manager->getScriptEngine(), firstPtr);

    auto second = std::make_unique<ve::ScriptEngine>();
    plantSentinel(*second);
    ve::ScriptEngine* secondPtr = second.get();
    manager->setScriptEngine(std::move(second));
    EXPECT_EQ(g_collected, 1) << "the first state is closed";
    EXPECT_EQ(ve::Ref::liveObjects(), live - 1) << "and what it held is released";
    EXPECT_EQ(manager->getScriptEngine(), secondPtr);

    manager->removeScriptEngine();
    EXPECT_EQ(g_collected, 2);
    EXPECT_EQ(manager->getScriptEngine(), nullptr);
}

TEST_F(ScriptEngineTest, EngineKnowsItsState) {
    EXPECT_EQ(ve::ScriptEngine::fromState(L), m_engine.get());
    // A state made without an engine has nothing registered in it, and the lookup must answer null
    // for it.
    lua_State* foreign = luaL_newstate();
    EXPECT_EQ(ve::ScriptEngine::fromState(foreign), nullptr);
    lua_close(foreign);
}

// Scripts come from the content files only: a main.lua in the folder the process started in is
// never run, even when the package has none. Debian's module folders stay searched.
TEST_F(ScriptEngineTest, RequireIgnoresScriptsInTheWorkingDirectory) {
    ContentFiles package, workingDir;
    package.write("other.lua", "return 1");
    workingDir.write("main.lua", "ranFromWorkingDir = true\nreturn 1");
    // If the working directory were searched, this file would be found and fail to load as a
    // library, giving another message than "not found".
    workingDir.write("helper.so", "not a library");
    ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(package.path()));
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. Both errors are taken as strings and the
    // old directory is put back before anything is checked and before the folder is deleted.
    fs::current_path(workingDir.path());

    std::string error = errorOf("require 'main'");
    std::string cError = errorOf("require 'helper'");
    fs::current_path(previous);

    EXPECT_THAT(error, HasSubstr("module 'main' not found"));
    EXPECT_THAT(error, HasSubstr("no content file 'main.lua'"));
    EXPECT_EQ(eval("ranFromWorkingDir"), "nil");
    EXPECT_THAT(cError, HasSubstr("module 'helper' not found"));
    EXPECT_THAT(cError, ::testing::Not(HasSubstr("./helper.so")));
    // The fourth argument makes find treat the dot literally. With no "./" in the path the
    // expression goes on to its first character, "/"; otherwise it would give "false".
    EXPECT_EQ(eval("package.path:find('./', 1, true) == nil and package.path:sub(1, 1)"), "/");
    EXPECT_EQ(eval("package.cpath:find('./', 1, true) == nil and package.cpath:sub(1, 1)"), "/");
}

TEST_F(ScriptEngineTest, SearchPathsListDebiansModuleFolders) {
    EXPECT_THAT(eval("package.path"), HasSubstr("/usr/share/lua/5.1/?.lua"));
    EXPECT_THAT(eval("package.cpath"), HasSubstr("/lua/5.1/?.so"));
    EXPECT_EQ(eval("type(package.preload.struct)"), "function");
    EXPECT_EQ(eval("#package.loaders"), "5") << "preload, content files, then Lua's three";
}

}  // namespace
