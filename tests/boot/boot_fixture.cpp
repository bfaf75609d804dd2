/*
 * Prepares the process-wide engine state for a boot test and takes it down again. SetUp points the
 * file utilities at temporary directories, creates the application object and captures message
 * boxes; a test then writes scripts, boots, steps frames and inspects Lua through eval and exec.
 * The singletons outlive each test, so whatever SetUp hooks into them has to be unhooked in
 * TearDown.
 */
#include "tests/boot/boot_fixture.h"

#include "boot/game_app.h"
#include "boot/patch_scene.h"
#include "engine/app/director.h"
#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "engine/files/user_settings.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/support/script_runner.h"
#include "touch/dialog_helper.h"

namespace vorn::test {

void BootTest::SetUp() {
    GLTest::SetUp();
    ve::FileUtils* fu = ve::FileUtils::getInstance();
    ASSERT_TRUE(fu->setPackagePath(m_package.path()));
    fu->setWritablePath(m_writable.path());
    vorn::SetVersionServerUrl("http://127.0.0.1:9/version.php");  // discard port: refused at once
    // The application object without a launch: the script tables bind to it.
    m_app = std::make_unique<GameApp>();
    PatchScene::ms_app = m_app.get();
    // Stored as title first, then message, the reverse of the sink's arguments. The lambda holds
    // this, so TearDown must clear the sink before the fixture dies.
    ve::setMessageBoxSink([this](const std::string& m, const std::string& t) { m_boxes.emplace_back(t, m); });
}

void BootTest::TearDown() {
    // Waited for first, so the patch thread is not still working while the objects below are torn
    // down.
    VornPatcher::GetInstance()->WaitForPatchThread();
    ve::ScriptEngineManager::getInstance()->removeScriptEngine();
    DialogHelper::cleanUp();
    ve::setMessageBoxSink(nullptr);
    // Cleared before m_app is reset, so the static pointer never refers to a destroyed
    // application.
    PatchScene::ms_app = nullptr;
    m_app.reset();
    ve::FileUtils::getInstance()->setFullPathCallback(nullptr);
    ve::UserSettings::destroyInstance();  // it read this test's writable directory
    GLTest::TearDown();
}

void BootTest::script(const std::string& name, const std::string& source) { m_package.write(name + ".lua", source); }

void BootTest::boot(int n) {
    PatchScene::Start(false);
    frames(n);
}

void BootTest::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

ve::ScriptEngine* BootTest::engine() const { return ve::ScriptEngineManager::getInstance()->getScriptEngine(); }

std::string BootTest::eval(const std::string& expression) {
    ve::ScriptEngine* e = engine();
    return e ? evalLua(e->getLuaState(), expression) : "<no engine>";
}

std::string BootTest::exec(const std::string& statements) {
    ve::ScriptEngine* e = engine();
    return e ? luaErrorOf(e->getLuaState(), statements) : "<no engine>";
}

}  // namespace vorn::test
