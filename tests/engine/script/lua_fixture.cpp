/*
 * Gives each test a live script engine and takes the engine's shared state down afterwards,
 * comparing the number of live engine objects at both ends so that a leak fails the test. Log
 * lines collect in m_log through a sink that holds this fixture's address. The script helpers pass
 * the fixture's engine to shared runner functions, while global reads through the raw Lua state.
 */
#include "lua_fixture.h"

#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/ref.h"
#include "engine/files/file_utils.h"
#include "engine/files/user_settings.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "tests/support/script_runner.h"

namespace vorn::test {

void LuaTest::SetUp() {
    m_liveObjects = ve::Ref::liveObjects();
    m_previousSink = ve::setLogSink([this](const std::string& line) { m_log.push_back(line); });
    m_engine = std::make_unique<ve::ScriptEngine>();
    L = m_engine->getLuaState();
}

void LuaTest::TearDown() {
    // The engine goes first because its Lua values can keep nodes alive; the pool is drained after
    // the director so that objects still waiting in it are gone before the count.
    m_engine.reset();
    ve::ScriptEngineManager::destroyInstance();
    ve::Director::destroyInstance();
    ve::AutoreleasePool::current().drain();
    ve::UserSettings::destroyInstance();
    ve::FileUtils::destroyInstance();
    // The sink refers to this fixture and must be replaced before the fixture dies.
    ve::setLogSink(m_previousSink);
    EXPECT_EQ(ve::Ref::liveObjects(), m_liveObjects) << "engine objects leaked";
}

// The assertion returns only from run, so the calling test carries on after a failed chunk.
void LuaTest::run(const std::string& chunk) { ASSERT_TRUE(runScript(*m_engine, chunk)); }

std::string LuaTest::eval(const std::string& expression) { return evalScript(*m_engine, expression); }

std::string LuaTest::errorOf(const std::string& chunk) { return scriptErrorOf(*m_engine, chunk); }

ve::Node* LuaTest::global(const char* name) {
    lua_getglobal(L, name);
    ve::Node* n = ve::lua::toObject<ve::Node>(L, -1);
    lua_pop(L, 1);
    return n;
}

bool LuaTest::logContains(const std::string& text) const {
    for (const auto& line : m_log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace vorn::test
