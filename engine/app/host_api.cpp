/*
 * Carries the desktop runner's C calls over to the engine's singletons and keeps the state both
 * sides share in function-local statics. Settings and script errors sit behind one mutex, since
 * other threads may use them; the surface pointer and the restart state have no lock and belong to
 * the GL thread. A new surface goes through installSurface, which also points the view's swap at
 * it. After a script error hostHoldsScriptRestart decides whether the game waits, and
 * vorn_host_restart_game later ends the wait and runs the handler the game installed.
 */
#include "engine/app/host_api.h"

#include <cstring>
#include <map>
#include <mutex>

#include "engine/app/application.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/app/runner_overlay.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/logging_audio_backend.h"
#include "engine/audio/mixer_audio_backend.h"
#include "engine/audio/recording_audio_backend.h"
#include "engine/files/file_utils.h"
#include "engine/gl/gl_context.h"
#include "engine/input/keyboard.h"

namespace {

// Process-lifetime state is never destroyed: exit() may run on another thread (the JVM's,
// when Java ends the process) while the GL thread still draws or a worker reads a setting.
std::mutex& settingsMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::map<std::string, std::string>& settings() {
    static auto* s = new std::map<std::string, std::string>();
    return *s;
}

struct ScriptErrors {
    int count = 0;
    std::string last;
};
// Guarded by settingsMutex too, so the count and the text of the last error change together.
ScriptErrors& scriptErrors() {
    static auto* e = new ScriptErrors();
    return *e;
}

// Cuts the reason to the buffer and returns 0, so a caller can fail in one return statement. With
// errorSize 8, "no surface" arrives as "no surf" plus the terminator; with a null or zero-sized
// buffer the reason is dropped.
int fail(char* error, size_t errorSize, const std::string& why) {
    if (error && errorSize > 0) {
        size_t n = why.size() < errorSize - 1 ? why.size() : errorSize - 1;
        std::memcpy(error, why.data(), n);
        error[n] = '\0';
    }
    return 0;
}

// Returns a reference to the pointer so that callers can assign through it. The pointer owns the
// context: vorn_host_destroy_surface deletes it.
ve::gl::GLContext*& surface() {
    static ve::gl::GLContext* s = nullptr;
    return s;
}

// The runner's hold on script-error restarts (GL thread only).
struct Restarts {
    bool hold = false;
    bool held = false;  // a restart is waiting, the director paused for it
    std::function<void()> restart;
};
Restarts& restarts() {
    static auto* r = new Restarts();
    return *r;
}

// Takes over a context its caller released from a smart pointer. The swap handler captures the raw
// pointer, so it must not outlive the context.
int installSurface(ve::gl::GLContext* context, char* error, size_t errorSize, const std::string& why) {
    if (!context) return fail(error, errorSize, why);
    surface() = context;
    ve::GLView::sharedView()->setSwapHandler([context] { context->swapBuffers(); });
    return 1;
}

}  // namespace

namespace ve {
// Returns a copy made under the lock, so the caller's string stays valid when the setting is
// changed or erased afterwards.
std::string hostSetting(const std::string& key, const std::string& fallback) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    auto it = settings().find(key);
    return it == settings().end() ? fallback : it->second;
}

void hostNoteScriptError(const std::string& text) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    ++scriptErrors().count;
    scriptErrors().last = text;
}

bool hostHoldsScriptRestart() {
    Restarts& r = restarts();
    if (!r.hold) return false;
    // Pauses on the first held error only; further errors before the restart find held set and
    // leave the director as it is.
    if (!r.held) Director::getInstance()->pause();
    r.held = true;
    return true;
}

void setHostRestartHandler(std::function<void()> restart) { restarts().restart = std::move(restart); }
}  // namespace ve

extern "C" {

int vorn_host_api_version(void) { return VORN_HOST_API_VERSION; }

int vorn_host_configure(const char* packagePath, const char* writablePath, const char* languageCode, char* error,
                        size_t errorSize) {
    if (!packagePath || !*packagePath) return fail(error, errorSize, "no package path");
    if (!writablePath || !*writablePath) return fail(error, errorSize, "no writable directory");
    ve::FileUtils* files = ve::FileUtils::getInstance();
    std::string why;
    // The reason is copied out of a local string, as the C caller sees only its own buffer.
    if (!files->setPackagePath(packagePath, &why)) return fail(error, errorSize, why);
    if (!ve::FileUtils::createDirectories(writablePath))
        return fail(error, errorSize, std::string("cannot create the writable directory ") + writablePath);
    files->setWritablePath(writablePath);
    if (languageCode && *languageCode) ve::Application::setCurrentLanguageCode(languageCode);
    return 1;
}

void vorn_host_set_setting(const char* key, const char* value) {
    if (!key) return;
    std::lock_guard<std::mutex> lock(settingsMutex());
    if (value)
        settings()[key] = value;
    else
        settings().erase(key);
}

int vorn_host_create_surface(int width, int height, char* error, size_t errorSize) {
    // The old surface goes first, so a failed creation leaves no surface at all rather than the
    // previous one.
    vorn_host_destroy_surface();
    std::string why;
    return installSurface(ve::gl::GLContext::create(width, height, &why).release(), error, errorSize, why);
}

int vorn_host_adopt_surface(int width, int height, char* error, size_t errorSize) {
    vorn_host_destroy_surface();
    std::string why;
    return installSurface(ve::gl::GLContext::adoptCurrent(width, height, &why).release(), error, errorSize, why);
}

void vorn_host_resize_surface(int width, int height) {
    ve::gl::GLContext* context = surface();
    if (!context || width <= 0 || height <= 0) return;
    context->setSize(width, height);
    ve::GLView* view = ve::GLView::sharedView();
    if (!view->isCreated()) return;  // the game sets the frame itself when it starts
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    ve::Director* director = ve::Director::getInstance();
    // The projection depends on the frame, so it is applied after the new size is set, and only
    // once the director has a view.
    if (director->getOpenGLView()) director->applyProjection();
}

void vorn_host_destroy_surface(void) {
    if (!surface()) return;
    // Cleared before the delete because the handler holds the raw context pointer; a swap in
    // between would use a freed context.
    ve::GLView::sharedView()->setSwapHandler(nullptr);
    delete surface();
    surface() = nullptr;
}

int vorn_host_write_screenshot(const char* path, char* error, size_t errorSize) {
    ve::gl::GLContext* context = surface();
    if (!context) return fail(error, errorSize, "no surface");
    if (!path || !*path) return fail(error, errorSize, "no file name");
    std::string why;
    if (!ve::gl::writePng(path, context->width(), context->height(), context->readPixels(), &why))
        return fail(error, errorSize, why);
    return 1;
}

int vorn_host_script_error_count(void) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    return scriptErrors().count;
}

size_t vorn_host_last_script_error(char* text, size_t size) {
    std::lock_guard<std::mutex> lock(settingsMutex());
    const std::string& last = scriptErrors().last;
    if (text && size > 0) {
        size_t n = last.size() < size - 1 ? last.size() : size - 1;
        std::memcpy(text, last.data(), n);
        text[n] = '\0';
    }
    // The uncut length tells the caller whether the text fitted: a result of size or more means it
    // was cut.
    return last.size();
}

void vorn_host_hold_script_restarts(int on) { restarts().hold = on != 0; }

int vorn_host_restart_game(void) {
    Restarts& r = restarts();
    if (!r.restart) return 0;
    // Resumes only a pause that hostHoldsScriptRestart made. The hold flag itself stays set, so
    // the next script error waits again.
    if (r.held) ve::Director::getInstance()->resume();
    r.held = false;
    ve::RunnerOverlay::getInstance()->hideError();
    r.restart();
    return 1;
}

void vorn_host_set_overlay_text(const char* text) { ve::RunnerOverlay::getInstance()->setFrameText(text ? text : ""); }

void vorn_host_show_script_error(const char* text) {
    if (text)
        ve::RunnerOverlay::getInstance()->showError(text);
    else
        ve::RunnerOverlay::getInstance()->hideError();
}

int vorn_host_keyboard_attached(void) { return ve::Keyboard::hasInstance() && ve::Keyboard::getInstance()->isOpen(); }

// A backend is installed on every path, even when 0 is returned: if the speakers cannot be opened,
// the recording backend takes their place and the reason is reported afterwards.
int vorn_host_set_audio(int output, int logRequests, char* error, size_t errorSize) {
    std::shared_ptr<ve::AudioBackend> backend;
    std::string why;
    if (output == VORN_HOST_AUDIO_SPEAKERS) backend = ve::MixerAudioBackend::open(&why);
    if (!backend) backend = std::make_shared<ve::RecordingAudioBackend>();
    // Wraps whichever backend was chosen above, so requests are logged for silent output as well.
    if (logRequests) backend = std::make_shared<ve::LoggingAudioBackend>(backend);
    ve::AudioEngine::getInstance()->setBackend(backend);
    if (output == VORN_HOST_AUDIO_SPEAKERS && !why.empty()) return fail(error, errorSize, why);
    return 1;
}

}  // extern "C"
