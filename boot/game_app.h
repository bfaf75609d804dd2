#pragma once
#include <string>

#include "bridge/vorn_friends_lua.h"
#include "engine/app/application.h"

// The game's application object: turns the platform's lifecycle events into director and
// cache operations and calls of the scripts' lifecycle functions; the platform bridge
// delivers its results through it.
class GameApp : public ve::Application, public VornFriendsLua, public ADBrixLua {
public:
    GameApp();
    ~GameApp() override;

    bool initInstance() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidReceiveMemoryWarning() override;
    void applicationReachabilityChanged() override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const char* token) override;
    void applicationDidReceiveRemoteNotification(const char* text) override;
    void applicationDidActivate(const char* text) override;

    // The one application object, once the surface was first reported.
    static GameApp* instance();
};

// Drops the textures and character parts nothing uses (background, memory warnings).
void ReleaseUnusedCaches();
// Those and the effect files read so far: a restart after content files changed.
void ReleaseContentCaches();

// The library's start-up on the renderer's surface entries (GL thread).
// Surface created: rebuilds GPU resources after a lost context (only once started).
void GameSurfaceCreated();
// Surface changed: the one-time start-up on the first call; later calls change nothing.
void GameSurfaceChanged(int width, int height);
