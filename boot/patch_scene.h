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

    void onEnter() override;
    void update(float dt) override;

protected:
    PatchScene() = default;
    ~PatchScene() override;
};

// The port of the remote script console (game mode only).
constexpr int kRemoteConsolePort = 10043;
