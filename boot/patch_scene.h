#pragma once
#include "engine/nodes/scene.h"
#include "engine/script/script_engine.h"

class GameApp;

// The first scene: runs the patcher, and hosts the script engine twice: in patch mode
// (script "PatchScene", whose global "Update" returns 1 when the game shall start), then in
// game mode (script "main").
class PatchScene : public ve::Scene {
public:
    static GameApp* ms_app;

    // replace: a scene is already running and this one replaces it at the next frame.
    static void Start(bool replace);
    // A fresh script engine in the given mode, installed in the manager.
    static ve::ScriptEngine* InitializeLuaEngine(bool game);
    // The next patch scene, once the old game's script state is gone, drops the caches made
    // from content files (textures, character parts, effect files), so changed files are read
    // anew (the runner's restart after a package file changed).
    static void ReleaseContentCachesAtNextStart() { ms_releaseContentCaches = true; }

    void onEnter() override;
    void update(float dt) override;

protected:
    PatchScene() = default;
    ~PatchScene() override;

private:
    static bool ms_releaseContentCaches;
};

// The port of the remote script console (game mode only), unless the runner's setting
// VORN_HOST_SETTING_CONSOLE_PORT names another ("0": no console).
constexpr int kRemoteConsolePort = 10043;
// The console's port for this run: 0 for none.
int RemoteConsolePort();
