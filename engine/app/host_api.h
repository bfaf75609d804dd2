#pragma once
// What a desktop host (vorn-host) tells the game library that a device's platform would:
// where the app package and the writable directory are, the device language, runner
// settings, and the GL surface. The host finds these functions with dlsym after Java has
// loaded the library, so the library's own copy of the engine is the only one in play.
// Every function runs on the GL thread. Functions returning int give 1 on success and 0 on
// failure, with a reason copied into `error` (always NUL-terminated when errorSize > 0).
#include <stddef.h>

#ifdef __cplusplus
#include <functional>
#include <string>
extern "C" {
#endif

// Bumped when a function here changes; the host refuses a library of another version.
#define VORN_HOST_API_VERSION 3
int vorn_host_api_version(void);

// Package: a folder or a .zip file. The writable directory is created when missing.
// languageCode: two letters as the game's tables use them ("en", "kr", ...); null or empty
// keeps the one derived from the environment.
int vorn_host_configure(const char* packagePath, const char* writablePath, const char* languageCode, char* error,
                        size_t errorSize);

// Runner settings the game reads later (a null value removes the key).
#define VORN_HOST_SETTING_VERSION_URL "version-url"
// The content public key the patcher checks releases with, in place of the build's.
#define VORN_HOST_SETTING_CONTENT_KEY "content-key"
// The remote script console's TCP port (127.0.0.1); "0": no console.
#define VORN_HOST_SETTING_CONSOLE_PORT "console-port"
void vorn_host_set_setting(const char* key, const char* value);

// An OpenGL ES 1.1 surface of width x height pixels, current on the calling thread; it
// replaces (and so loses) any previous one, as a lost context on a device does.
int vorn_host_create_surface(int width, int height, char* error, size_t errorSize);
// A window's surface: the host made an OpenGL ES 1.1 context current on the calling thread;
// the library draws into it and reads screenshots from it, the host shows each frame after
// it is drawn. It replaces (and so loses) any previous surface.
int vorn_host_adopt_surface(int width, int height, char* error, size_t errorSize);
// The adopted surface's new size (a resized window): the GL view's frame follows, so the
// design size the game chose at start-up keeps filling the whole surface.
void vorn_host_resize_surface(int width, int height);
void vorn_host_destroy_surface(void);

// The surface's pixels as a PNG file.
int vorn_host_write_screenshot(const char* path, char* error, size_t errorSize);

// Script errors the game has handled since the library was loaded (each one restarts the scripts
// from the patch scene), and the text of the last one with its traceback, copied into `text`
// (cut to fit, always NUL-terminated when size > 0); the text's full length is returned.
int vorn_host_script_error_count(void);
size_t vorn_host_last_script_error(char* text, size_t size);

// On: after a script error the game does not restart at once; the director pauses until
// vorn_host_restart_game (a runner watching the package restarts on the next save).
void vorn_host_hold_script_restarts(int on);
// Restarts the scripts from the patch scene, the way a script error does, resuming a held
// game; the caches made from content files are dropped once the old game is gone, so changed
// files are read anew. 0 before the game has started.
int vorn_host_restart_game(void);

// Drawn over the game: a line of text in the top-left corner (null or empty hides it), and
// a red panel with a script error's text (null hides it).
void vorn_host_set_overlay_text(const char* text);
void vorn_host_show_script_error(const char* text);

// 1 while a text field is attached to the on-screen keyboard (the host then takes typed text).
int vorn_host_keyboard_attached(void);

// Where sounds go: VORN_HOST_AUDIO_SILENT (recorded only, the default) or
// VORN_HOST_AUDIO_SPEAKERS (played through SDL2_mixer on the default output). logRequests:
// every request is also one line of the log ("audio: effect PATH", ...). With speakers, 0 and
// a reason when no output can be opened (the sounds then stay silent).
#define VORN_HOST_AUDIO_SILENT 0
#define VORN_HOST_AUDIO_SPEAKERS 1
int vorn_host_set_audio(int output, int logRequests, char* error, size_t errorSize);

#ifdef __cplusplus
}

namespace ve {
// A runner setting, or `fallback` when the runner did not give one. Any thread.
std::string hostSetting(const std::string& key, const std::string& fallback = std::string());
// Tells the runner of a script error the game handled (its text with the traceback). Any thread.
void hostNoteScriptError(const std::string& text);
// Where a script error would restart the game: true when the runner holds the restart (the
// director is then paused until the runner restarts the game). GL thread.
bool hostHoldsScriptRestart();
// The game's restart, as a script error starts it; the game installs it at launch. GL thread.
void setHostRestartHandler(std::function<void()> restart);
}  // namespace ve
#endif
