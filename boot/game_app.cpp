/*
 * Brings the game up on the first reported surface size, then turns platform events into work for
 * the director, the caches and the scripts. GameSurfaceChanged sets up the view, registers the
 * script bindings, then creates the application object and runs it; applicationDidFinishLaunching
 * configures the director and starts the patch scene. The director's view doubles as the "started"
 * flag: while it is null a created surface is ignored, and once it is set a size change is
 * ignored. Lifecycle events reach the scripts through whichever engine is installed at that
 * moment.
 */
#include "boot/game_app.h"

#include <memory>

#include "boot/character_hooks.h"
#include "boot/jni_entry.h"
#include "boot/lua_error_handler.h"
#include "boot/patch_scene.h"
#include "character/lua_character.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/app/host_api.h"
#include "engine/audio/audio_engine.h"
#include "engine/base/log.h"
#include "engine/files/user_settings.h"
#include "engine/input/input_routing.h"
#include "engine/script/script_engine.h"
#include "engine/textures/texture_cache.h"
#include "patch/vorn_patcher.h"
#include "touch/lua_touch.h"
#include "vfx/lua_vfx.h"
#include "vfx/vfx_delegate.h"
#include "vfx/vorn_vfx.h"
#include "vorn/build_settings.h"
#include "widgets/lua_widgets.h"

namespace {

GameApp* g_app = nullptr;

// Calls a lifecycle function of the running scripts, when there are any; errors go through
// the engine's error handler and the operation goes on.
template <class... A>
void ScriptCall(const char* name, const A&... args) {
    // Looked up on each call because the patch scene swaps engines and removes one whose start
    // script failed; a kept pointer could outlive its engine.
    ve::ScriptEngine* engine = ve::ScriptEngineManager::getInstance()->getScriptEngine();
    if (!engine) return;
    engine->callGlobal(name, 0, args...);
}

}  // namespace

void ReleaseUnusedCaches() {
    ve::TextureCache::getInstance()->removeUnusedTextures();
    RemoveUnusedCharacterParts();
}

void ReleaseContentCaches() {
    ReleaseUnusedCaches();
    VornVfx::cachedDictionaries().purge();
    VfxDelegate::cachedDictionaries().purge();
}

GameApp::GameApp() { g_app = this; }

GameApp::~GameApp() {
    ve::AudioEngine::end();
    // Cleared only while it still names this object, since a later GameApp would have put itself
    // here in its constructor.
    if (g_app == this) g_app = nullptr;
}

GameApp* GameApp::instance() { return g_app; }

bool GameApp::initInstance() {
    ve::AudioEngine::getInstance()->setPathResolver(std::make_shared<PatchFilePathResolver>());
    // When this fails, ADBrixInit is not called at all and the whole step reports false.
    if (!VornFriendsInit(vorn::settings::kGameId, vorn::settings::kMarket, vorn::settings::kAppRevision)) return false;
    return ADBrixInit();
}

bool GameApp::applicationDidFinishLaunching() {
    ve::Director* d = ve::Director::getInstance();
    d->setOpenGLView(ve::GLView::sharedView());
    d->setProjection(ve::Projection::k2D);
    d->setDisplayMode(ve::kDisplayModeOnlyHD);
    d->setAnimationInterval(1.0 / 30);
    // Set before the scene starts: InitializeLuaEngine registers the bridge's script functions
    // only when this is not null.
    PatchScene::ms_app = this;
    // The runner's restart after a package file changed (vorn-host --watch).
    ve::setHostRestartHandler([] {
        PatchScene::ReleaseContentCachesAtNextStart();
        RestartScripts();
    });
    // No scene is running yet, so this one is run directly instead of replacing another.
    PatchScene::Start(false);
    return true;
}

void GameApp::applicationDidEnterBackground() {
    ve::Director* d = ve::Director::getInstance();
    d->stopAnimation();
    d->pause();
    ve::log("enter background");
    // Runs before the flush below, so settings the scripts change in this handler are saved too.
    ScriptCall("applicationDidEnterBackground");
    // A game in the background may be ended without notice: what its scripts set is kept.
    if (ve::UserSettings::hasInstance()) ve::UserSettings::getInstance()->flush();
    ReleaseUnusedCaches();
    ve::AudioEngine::getInstance()->pauseBackgroundMusic();
}

void GameApp::applicationWillEnterForeground() {
    ve::Director* d = ve::Director::getInstance();
    d->resume();
    d->startAnimation();
    ve::log("enter foreground");
    ScriptCall("applicationWillEnterForeground");
    ve::AudioEngine::getInstance()->resumeBackgroundMusic();
}

void GameApp::applicationDidReceiveMemoryWarning() {
    ve::log("memory warning");
    ReleaseUnusedCaches();
}

void GameApp::applicationReachabilityChanged() {
    ve::log("reachability changed");
    ScriptCall("applicationReachabilityChanged");
}

void GameApp::applicationDidReceiveRemoteNotification(const char* text) {
    ve::log("received remote notification");
    // Null becomes an empty text, because a std::string must not be built from a null pointer.
    ScriptCall("applicationDidReceiveRemoteNotification", std::string(text ? text : ""));
}

void GameApp::applicationDidActivate(const char* text) {
    ve::log("app activated");
    ScriptCall("applicationDidActivate", std::string(text ? text : ""));
}

void GameApp::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const char* token) {
    ve::log("registered for remote notifications");
    ScriptCall("applicationDidRegisterForRemoteNotificationsWithDeviceToken", std::string(token ? token : ""));
}

void GameSurfaceCreated() {
    ve::Director* d = ve::Director::getInstance();
    if (!d->getOpenGLView()) return;  // the first surface: start-up comes with its size
    // The atlas textures go before the general reload, and the atlases are recreated last, after
    // the GL defaults are set again.
    RemoveAllCharacterAtlasTextures();
    ve::TextureCache::getInstance()->reloadAllTextures();
    MarkAllTileBuffersDirty();
    d->setGLDefaultValues();
    RecreateAllCharacterAtlases();
}

void GameSurfaceChanged(int width, int height) {
    ve::Director* d = ve::Director::getInstance();
    if (d->getOpenGLView()) return;
    const float designHeight = vorn::boot::kDesignHeight;
    // Scales the width by the same factor as the height. A surface 2560 wide and 1440 high gives
    // 720 / 1440 * 2560 = 1280, so the default view size is 1280 by 720, while the view itself is
    // created with half of each, 640 by 360. That halving is done on integers: a width of 1285
    // gives 642.
    const float designWidth = 720.0f / static_cast<float>(height) * static_cast<float>(width);
    ve::GLView* view = ve::GLView::sharedView();
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    view->create(static_cast<float>(static_cast<int>(designWidth) / 2),
                 static_cast<float>(static_cast<int>(designHeight) / 2));
    d->setDefaultViewSize(ve::Size(designWidth, designHeight));
    d->setOpenGLView(view);
    ve::input::routeInputToDispatchers();
    RegisterTouchBindings();
    RegisterCharacterBindings();
    RegisterWidgetBindings();
    RegisterVfxBindings();
    auto* app = new GameApp();  // lives for the process
    // Both callbacks are registered before run, so the bridge already has a receiver when the
    // application starts.
    VornFriendsInit(static_cast<VornFriendsCallback*>(app));
    ADBrixInit(static_cast<ADBrixCallback*>(app));
    app->run();
}
