#pragma once
#include <string>

#include "engine/app/host_api.h"

namespace vorn::host {

// The host API of a game library Java has already loaded (engine/app/host_api.h), found by
// dlsym in that same loaded copy.
struct GameLibrary {
    // Declared types of the header, never called directly: the runner links no copy of them.
    decltype(&vorn_host_configure) configure = nullptr;
    decltype(&vorn_host_set_setting) setSetting = nullptr;
    decltype(&vorn_host_create_surface) createSurface = nullptr;
    decltype(&vorn_host_adopt_surface) adoptSurface = nullptr;
    decltype(&vorn_host_resize_surface) resizeSurface = nullptr;
    decltype(&vorn_host_destroy_surface) destroySurface = nullptr;
    decltype(&vorn_host_write_screenshot) writeScreenshot = nullptr;
    decltype(&vorn_host_script_error_count) scriptErrorCount = nullptr;
    decltype(&vorn_host_last_script_error) lastScriptError = nullptr;
    decltype(&vorn_host_hold_script_restarts) holdScriptRestarts = nullptr;
    decltype(&vorn_host_restart_game) restartGame = nullptr;
    decltype(&vorn_host_set_overlay_text) setOverlayText = nullptr;
    decltype(&vorn_host_show_script_error) showScriptError = nullptr;
    decltype(&vorn_host_keyboard_attached) keyboardAttached = nullptr;
    decltype(&vorn_host_set_audio) setAudio = nullptr;

    // The last script error's whole text.
    std::string lastScriptErrorText() const;

    // False with a reason when the library is not loaded or lacks a function or its version differs.
    bool bind(const std::string& loadedPath, std::string* error);
};

}  // namespace vorn::host
