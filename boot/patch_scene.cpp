#include "boot/patch_scene.h"

#include "boot/game_app.h"
#include "boot/lua_error_handler.h"
#include "bridge/lua_fiverocks.h"
#include "cipher/lua_packet_encrypt.h"
#include "engine/app/director.h"
#include "engine/base/configuration.h"
#include "patch/vorn_patcher.h"
#include "sdk/lua/lua_vornsdk.h"
#include "touch/dialog_helper.h"

GameApp* PatchScene::ms_app = nullptr;

namespace {

int SwitchToPatchScene(lua_State*) {
    PatchScene::Start(true);
    return 0;
}

int Patcher_GetVersionInfo(lua_State* L) {
    std::string info = VornPatcher::GetInstance()->GetVersionInfo();
    if (info.empty()) return 0;  // before the server answered: no value, not ""
    lua_pushlstring(L, info.data(), info.size());
    return 1;
}

int UnzipFilesFromResource(lua_State* L) {
    if (!lua_isstring(L, 1)) return 0;  // a number is turned into its text
    std::string name = lua_tostring(L, 1);
    bool prefixMatch = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    lua_pushnumber(L, VornPatcher::GetInstance()->UnzipFilesFromResource(name, prefixMatch));
    return 1;
}

int Patcher_GetMetadata(lua_State* L) {
    int top = lua_gettop(L);
    if (top == 0 || lua_type(L, top) != LUA_TSTRING) return 0;
    const std::string* meta = VornPatcher::GetInstance()->GetMetadata(lua_tostring(L, top));
    if (!meta) return 0;
    lua_pushlstring(L, meta->data(), meta->size());
    return 1;
}

int Patcher_GetDataVersion(lua_State* L) {
    std::string v = VornPatcher::GetInstance()->GetDataVersion();
    lua_pushlstring(L, v.data(), v.size());
    return 1;
}

int GetGLExtensions(lua_State* L) {
    lua_pushstring(L, ve::Configuration::getInstance()->getGLExtensions().c_str());
    return 1;
}

int GetPatchProgress(lua_State* L) {
    VornPatcher* p = VornPatcher::GetInstance();
    std::string status = p->GetStatus();
    lua_pushlstring(L, status.data(), status.size());
    lua_pushnumber(L, p->GetProgress());
    return 2;
}

int Patcher_InvalidatePatch(lua_State*) {
    VornPatcher::GetInstance()->InvalidatePatch();
    return 0;
}

void Register(lua_State* L, const char* name, lua_CFunction fn) {
    lua_pushcfunction(L, fn);
    lua_setglobal(L, name);
}

}  // namespace

void PatchScene::Start(bool replace) {
    VornPatcher::GetInstance()->Init({});
    auto* scene = new PatchScene();
    scene->init();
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
    engine->setErrorHandler(&LuaErrorHandler);
    ve::ScriptEngineManager::getInstance()->setScriptEngine(std::move(created));
    lua_State* L = engine->getLuaState();
    if (game) engine->startRemoteConsole(kRemoteConsolePort);

    if (ms_app) {
        ms_app->VornFriendsLuaInit(L, &LuaErrorHandler);
        ms_app->ADBrixLuaInit(L, &LuaErrorHandler);
    }
    luaopen_vornpublishsdk(L);
    luaopen_fiverocks(L);
    lua_pop(L, 1);

    Register(L, "SwitchToPatchScene", &SwitchToPatchScene);
    Register(L, "Patcher_GetVersionInfo", &Patcher_GetVersionInfo);
    Register(L, "UnzipFilesFromResource", &UnzipFilesFromResource);
    if (game) {
        Register(L, "Patcher_GetMetadata", &Patcher_GetMetadata);
        Register(L, "Patcher_GetDataVersion", &Patcher_GetDataVersion);
        Register(L, "PacketEncrypt", &PacketEncryptLua);
        Register(L, "GetGLExtensions", &GetGLExtensions);
    } else {
        Register(L, "GetPatchProgress", &GetPatchProgress);
    }
    Register(L, "Patcher_InvalidatePatch", &Patcher_InvalidatePatch);
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "CanUseRelativeSize");
    lua_setglobal(L, "App");
    return engine;
}

void PatchScene::onEnter() {
    DialogHelper::cleanUp();
    ve::Scene::onEnter();
    VornPatcher::GetInstance()->Start();
    ve::ScriptEngine* engine = InitializeLuaEngine(false);
    if (!engine->executeString("require 'PatchScene'")) {
        // The error handler has already asked for a fresh patch scene.
        ve::ScriptEngineManager::getInstance()->removeScriptEngine();
        return;
    }
    scheduleUpdate();
}

void PatchScene::update(float dt) {
    ve::ScriptEngine* engine = ve::ScriptEngineManager::getInstance()->getScriptEngine();
    if (!engine) return;
    int result = 0;
    {
        ve::ScriptResults r = engine->callGlobal("Update", 1, static_cast<double>(dt));
        if (r.ok()) result = static_cast<int>(r.toInteger(1));
    }  // the results leave the stack before the engine may be replaced
    if (result != 1) return;
    engine = InitializeLuaEngine(true);
    if (!engine->executeString("require 'main'")) ve::ScriptEngineManager::getInstance()->removeScriptEngine();
}
