#pragma once
// What a desktop host (vorn-host) tells the game library that a device's platform would:
// where the app package and the writable directory are, the device language, runner
// settings, and the GL surface. The host finds these functions with dlsym after Java has
// loaded the library, so the library's own copy of the engine is the only one in play.
// Every function runs on the GL thread. Functions returning int give 1 on success and 0 on
// failure, with a reason copied into `error` (always NUL-terminated when errorSize > 0).
#include <stddef.h>

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

// Bumped when a function here changes; the host refuses a library of another version.
#define VORN_HOST_API_VERSION 2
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
void vorn_host_set_setting(const char* key, const char* value);

// An OpenGL ES 1.1 surface of width x height pixels, current on the calling thread; it
// replaces (and so loses) any previous one, as a lost context on a device does.
int vorn_host_create_surface(int width, int height, char* error, size_t errorSize);
void vorn_host_destroy_surface(void);

// The surface's pixels as a PNG file.
int vorn_host_write_screenshot(const char* path, char* error, size_t errorSize);

// Script errors the game has handled since the library was loaded (each one restarts the scripts
// from the patch scene), and the text of the last one with its traceback, copied into `text`
// (cut to fit, always NUL-terminated when size > 0); the text's full length is returned.
int vorn_host_script_error_count(void);
size_t vorn_host_last_script_error(char* text, size_t size);

#ifdef __cplusplus
}

namespace ve {
// A runner setting, or `fallback` when the runner did not give one. Any thread.
std::string hostSetting(const std::string& key, const std::string& fallback = std::string());
// Tells the runner of a script error the game handled (its text with the traceback). Any thread.
void hostNoteScriptError(const std::string& text);
}  // namespace ve
#endif
