/*
 * Drives the way from patching to the running game. Start prepares the patcher and hands a new
 * scene to the director; onEnter starts the patcher and loads the patch script into a fresh
 * engine; update then calls that script each frame until it returns 1, when a second engine takes
 * over and loads the game. The installed engine is shared through the manager, which owns it, so
 * installing a new one ends the one before. If a start script fails, the engine is removed and the
 * scene waits to be replaced.
 */
#include "boot/patch_scene.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "boot/game_app.h"
#include "boot/lua_error_handler.h"
#include "bridge/lua_fiverocks.h"
#include "cipher/lua_packet_encrypt.h"
#include "engine/app/director.h"
#include "engine/app/host_api.h"
#include "engine/base/configuration.h"
#include "engine/base/log.h"
#include "engine/base/printable_name.h"
#include "engine/script/functions.h"
#include "patch/vorn_patcher.h"
#include "sdk/lua/lua_vornsdk.h"
#include "touch/dialog_helper.h"

GameApp* PatchScene::ms_app = nullptr;
// A request for one entry only: onEnter clears it when it acts on it.
bool PatchScene::ms_releaseContentCaches = false;

namespace {

// Unlike RestartScripts, this does not ask the patcher to reuse a recent version answer.
void SwitchToPatchScene() { PatchScene::Start(true); }

// Before the server answered: no value, not "".
std::optional<std::string> GetVersionInfo() {
    std::string info = VornPatcher::GetInstance()->GetVersionInfo();
    if (info.empty()) return std::nullopt;
    return info;
}

// A number works as its text; only the boolean true asks for a prefix match.
int UnzipFilesFromResource(const char* name, ve::lua::AnyValue prefixMatch) {
    return VornPatcher::GetInstance()->UnzipFilesFromResource(name, prefixMatch.is<bool>() && prefixMatch.get<bool>());
}

// The key is the topmost argument, and only a string.
int GetMetadata(lua_State* L) {
    int top = lua_gettop(L);
    // lua_type is used because lua_isstring would accept a number as well. Returning 0 gives the
    // script no value, the same as for an unknown key.
    if (top == 0 || lua_type(L, top) != LUA_TSTRING) return 0;
    const std::string* meta = VornPatcher::GetInstance()->GetMetadata(lua_tostring(L, top));
    if (!meta) return 0;
    lua_pushlstring(L, meta->data(), meta->size());
    return 1;
}

std::string GetDataVersion() { return VornPatcher::GetInstance()->GetDataVersion(); }

const char* GetGLExtensions() { return ve::Configuration::getInstance()->getGLExtensions().c_str(); }

std::pair<std::string, float> GetPatchProgress() {
    VornPatcher* p = VornPatcher::GetInstance();
    return {p->GetStatus(), p->GetProgress()};
}

void InvalidatePatch() { VornPatcher::GetInstance()->InvalidatePatch(); }

}  // namespace

int RemoteConsolePort() {
    const std::string setting = ve::hostSetting(VORN_HOST_SETTING_CONSOLE_PORT);
    // Must come before the parsing: strtol reads an empty text as 0 and stops at its end, which
    // would pass the check below and turn the console off.
    if (setting.empty()) return kRemoteConsolePort;
    char* end = nullptr;
    long port = std::strtol(setting.c_str(), &end, 10);
    // The whole text has to be a number in range: "10050" is taken and "0" means no console, while
    // "80x" stops at the x and "70000" is too large, so both fall back to the default.
    if (*end != '\0' || port < 0 || port > 65535) {
        ve::log("console port %s is not a port number; the console listens on %d", ve::printableName(setting).c_str(),
                kRemoteConsolePort);
        return kRemoteConsolePort;
    }
    return static_cast<int>(port);
}

void PatchScene::Start(bool replace) {
    VornPatcher::GetInstance()->Init({});
    auto* scene = new PatchScene();
    scene->init();
    // Gives up the reference held since new; from then on the director's own hold keeps the scene
    // alive.
    scene->autorelease();
    ve::Director* d = ve::Director::getInstance();
    if (replace)
        d->replaceScene(scene);
    else
        d->runWithScene(scene);
}

PatchScene::~PatchScene() = default;

ve::ScriptEngine* PatchScene::InitializeLuaEngine(bool game) {
    auto created = std::make_unique<ve::ScriptEngine>();
    ve::ScriptEngine* engine = created.get();
    // Set before any script runs, so that an error in the very first one is reported too.
    engine->setErrorHandler(&LuaErrorHandler);
    // Ownership moves to the manager; the raw pointer returned below is valid only until the next
    // engine is installed or this one is removed.
    ve::ScriptEngineManager::getInstance()->setScriptEngine(std::move(created));
    lua_State* L = engine->getLuaState();
    const int consolePort = game ? RemoteConsolePort() : 0;
    if (consolePort > 0) engine->startRemoteConsole(consolePort);

    if (ms_app) {
        ms_app->VornFriendsLuaInit(L, &LuaErrorHandler);
        ms_app->ADBrixLuaInit(L, &LuaErrorHandler);
    }
    luaopen_vornpublishsdk(L);
    luaopen_fiverocks(L);
    // luaopen_fiverocks is called directly and not through require, so the module table it leaves
    // on the stack has to be removed here.
    lua_pop(L, 1);

    // A bad argument gives no values.
    ve::lua::Functions globals = ve::lua::Functions::globals(L, ve::lua::Arguments::kNoValues);
    globals.function<&SwitchToPatchScene>("SwitchToPatchScene")
        .function<&GetVersionInfo>("Patcher_GetVersionInfo")
        .function<&UnzipFilesFromResource>("UnzipFilesFromResource");
    // The two modes see different globals: metadata, data version and packet encryption belong to
    // the game, the progress query to the patch script.
    if (game) {
        globals.function("Patcher_GetMetadata", &GetMetadata).function<&GetDataVersion>("Patcher_GetDataVersion");
        OpenPacketEncrypt(L);
        globals.function<&GetGLExtensions>("GetGLExtensions");
    } else {
        globals.function<&GetPatchProgress>("GetPatchProgress");
    }
    globals.function<&InvalidatePatch>("Patcher_InvalidatePatch");
    ve::lua::Functions::globalTable(L, "App").value("CanUseRelativeSize", true);
    return engine;
}

void PatchScene::onEnter() {
    DialogHelper::cleanUp();
    ve::Scene::onEnter();
    VornPatcher::GetInstance()->Start();
    ve::ScriptEngine* engine = InitializeLuaEngine(false);
    // Checked after the new engine is installed, since that is what closes the old state; any
    // earlier, the old scripts would still hold their textures and parts.
    if (ms_releaseContentCaches) {
        // The old game's script state has just closed: what it used is unused now.
        ms_releaseContentCaches = false;
        ReleaseContentCaches();
    }
    // The engine is removed only after executeString has returned, as the error handler runs
    // inside that engine's own call. Leaving early also keeps update from being scheduled.
    if (!engine->executeString("require 'PatchScene'")) {
        // The error handler has already asked for a fresh patch scene.
        ve::ScriptEngineManager::getInstance()->removeScriptEngine();
        return;
    }
    scheduleUpdate();
}

void PatchScene::update(float dt) {
    // Fetched anew each frame, because the game's engine replaces the patch engine, and there is
    // none after "main" failed to load.
    ve::ScriptEngine* engine = ve::ScriptEngineManager::getInstance()->getScriptEngine();
    if (!engine) return;
    int result = 0;
    {
        ve::ScriptResults r = engine->callGlobal("Update", 1, static_cast<double>(dt));
        // A failed call leaves result at 0, so an error in Update does not start the game.
        if (r.ok()) result = static_cast<int>(r.toInteger(1));
    }  // the results leave the stack before the engine may be replaced
    if (result != 1) return;
    engine = InitializeLuaEngine(true);
    // On failure the error handler has run already; without an engine, update returns at once
    // until another patch scene takes over.
    if (!engine->executeString("require 'main'")) ve::ScriptEngineManager::getInstance()->removeScriptEngine();
}
