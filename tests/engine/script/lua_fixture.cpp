#include "lua_fixture.h"

#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/ref.h"
#include "engine/files/file_utils.h"

namespace vorn::test {

void LuaTest::SetUp() {
    m_liveObjects = ve::Ref::liveObjects();
    m_previousSink = ve::setLogSink([this](const std::string& line) { m_log.push_back(line); });
    m_engine = std::make_unique<ve::ScriptEngine>();
    L = m_engine->getLuaState();
}

void LuaTest::TearDown() {
    m_engine.reset();
    ve::ScriptEngineManager::destroyInstance();
    ve::Director::destroyInstance();
    ve::AutoreleasePool::current().drain();
    ve::FileUtils::destroyInstance();
    ve::setLogSink(m_previousSink);
    EXPECT_EQ(ve::Ref::liveObjects(), m_liveObjects) << "engine objects leaked";
}

void LuaTest::run(const std::string& chunk) {
    size_t logged = m_log.size();
    bool ok = m_engine->executeString(chunk);
    std::string why;
    for (size_t i = logged; i < m_log.size(); ++i) why += m_log[i] + "\n";
    ASSERT_TRUE(ok) << chunk << "\n" << why;
}

std::string LuaTest::eval(const std::string& expression) {
    std::string chunk = "local ok, v = pcall(function() return (" + expression +
                        ") end) if ok then return tostring(v) end return '<error: ' .. tostring(v) .. '>'";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=eval") != 0) {
        std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "<syntax: " + e + ">";
    }
    ve::ScriptResults r = m_engine->pcall(0, 1);
    return r.toString(1);
}

std::string LuaTest::errorOf(const std::string& chunk) {
    return eval("select(2, pcall(function() " + chunk + "\n end)) or ''");
}

bool LuaTest::logContains(const std::string& text) const {
    for (const auto& line : m_log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace vorn::test
