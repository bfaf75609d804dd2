/*
 * Fills a table of function pointers from a library already loaded in the process, so that calls
 * reach that copy and its state. The pointers may be called only after bind has returned true.
 */
#include "host/game_library.h"

#include <dlfcn.h>

namespace vorn::host {

namespace {
// F is deduced from the pointer being filled, so the cast takes the type declared in the host API
// header.
template <class F>
bool find(void* handle, const char* name, F* out, std::string* error) {
    *out = reinterpret_cast<F>(dlsym(handle, name));
    if (!*out) *error = std::string("the game library has no ") + name;
    return *out != nullptr;
}
}  // namespace

bool GameLibrary::bind(const std::string& loadedPath, std::string* error) {
    // RTLD_NOLOAD: the copy Java loaded, never a second one. The handle is kept for the process.
    void* handle = dlopen(loadedPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        *error = "the game library is not loaded: " + loadedPath;
        return false;
    }
    decltype(&vorn_host_api_version) version = nullptr;
    if (!find(handle, "vorn_host_api_version", &version, error)) return false;
    // Checked before the other lookups: a symbol found by name says nothing about its signature,
    // and another version may have changed it.
    if (version() != VORN_HOST_API_VERSION) {
        *error = "the game library's host API is version " + std::to_string(version()) + ", this runner speaks " +
                 std::to_string(VORN_HOST_API_VERSION);
        return false;
    }
    // The chain stops at the first missing function, which the error names; the pointers before it
    // stay set.
    return find(handle, "vorn_host_configure", &configure, error) &&
           find(handle, "vorn_host_set_setting", &setSetting, error) &&
           find(handle, "vorn_host_create_surface", &createSurface, error) &&
           find(handle, "vorn_host_adopt_surface", &adoptSurface, error) &&
           find(handle, "vorn_host_resize_surface", &resizeSurface, error) &&
           find(handle, "vorn_host_destroy_surface", &destroySurface, error) &&
           find(handle, "vorn_host_write_screenshot", &writeScreenshot, error) &&
           find(handle, "vorn_host_script_error_count", &scriptErrorCount, error) &&
           find(handle, "vorn_host_last_script_error", &lastScriptError, error) &&
           find(handle, "vorn_host_hold_script_restarts", &holdScriptRestarts, error) &&
           find(handle, "vorn_host_restart_game", &restartGame, error) &&
           find(handle, "vorn_host_set_overlay_text", &setOverlayText, error) &&
           find(handle, "vorn_host_show_script_error", &showScriptError, error) &&
           find(handle, "vorn_host_keyboard_attached", &keyboardAttached, error) &&
           find(handle, "vorn_host_set_audio", &setAudio, error);
}

std::string GameLibrary::lastScriptErrorText() const {
    // The first call only asks for the length. For a text of 5 characters the string gets 5, and
    // the second call is told 6, counting the terminator that std::string keeps room for after its
    // last character.
    std::string text(lastScriptError(nullptr, 0), '\0');
    if (!text.empty()) lastScriptError(text.data(), text.size() + 1);
    return text;
}

}  // namespace vorn::host
