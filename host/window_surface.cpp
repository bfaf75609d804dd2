/*
 * Opens an SDL window, gives the game library a GL context in it, and turns mouse and keyboard
 * input into touches, keys and text. open() makes only the window; create() then makes the context
 * current and has the library adopt the surface at the drawable's pixel size, and destroy() takes
 * that down again. pollEvents() drains SDL's queue into a WindowEvents and keeps the press state
 * and surface size that the touch conversion relies on.
 */
#include "host/window_surface.h"

#include <SDL.h>

#include <cstdlib>

namespace vorn::host {

namespace {
// android.view.KeyEvent codes, as the input script's keys.
constexpr int kKeyBack = 4;
constexpr int kKeyDelete = 67;
constexpr int kKeyMenu = 82;
constexpr int kTouchBegan = 0, kTouchMoved = 1, kTouchEnded = 2, kTouchCancelled = 3;

// A variable that is set but empty counts as no display.
bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
}  // namespace

std::unique_ptr<WindowSurface> WindowSurface::open(const std::string& title, int width, int height, bool vsync,
                                                   GameLibrary& library, std::string* error) {
    if (!hasDisplay()) {
        *error =
            "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); without --window the "
            "game runs off-screen";
        return nullptr;
    }
    // OpenGL ES 1.1 is made through EGL on X11 as on Wayland (GLX has no ES 1 profile).
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // SDL reads these attributes when it makes the window and the context, so they must be set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        // Balances the SDL_InitSubSystem above: no WindowSurface exists yet whose destructor would
        // do it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the object owns the window and the video subsystem's initialisation. The
    // constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WindowSurface>(new WindowSurface(window, vsync, library));
}

WindowSurface::WindowSurface(SDL_Window* window, bool vsync, GameLibrary& library)
    : m_window(window), m_vsync(vsync), m_library(library) {
    // SDL takes text from the start; the game asks for it only while a field is attached.
    SDL_StopTextInput();
    pixelSize(&m_width, &m_height);
}

// The order matters: the context goes before its window, and the window before the video
// subsystem.
WindowSurface::~WindowSurface() {
    destroy();
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowSurface::pixelSize(int* w, int* h) const { SDL_GL_GetDrawableSize(m_window, w, h); }

bool WindowSurface::create(std::string* error) {
    // A context kept from an earlier call is released first, so m_context never loses track of
    // one.
    destroy();
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        *error = std::string("no OpenGL ES 1.1 context for the window: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        *error = std::string("cannot use the window's GL context: ") + SDL_GetError();
        return false;
    }
    // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(m_vsync ? 1 : 0);
    // The window may have been resized since the constructor measured it.
    pixelSize(&m_width, &m_height);
    char why[512] = "";
    if (!m_library.adoptSurface(m_width, m_height, why, sizeof why)) {
        *error = why;
        return false;
    }
    return true;
}

// The library gives up its surface first, while the context still exists. Clearing m_context makes
// a second call return at once.
void WindowSurface::destroy() {
    if (!m_context) return;
    m_library.destroySurface();
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
}

void WindowSurface::present() { SDL_GL_SwapWindow(m_window); }

// Seconds per refresh, so 50 Hz gives 0.02. SDL reports a rate of 0 when it is unknown; 60 Hz is
// then assumed.
double WindowSurface::displayInterval() const {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(m_window, &mode) == 0 && mode.refresh_rate > 0) return 1.0 / mode.refresh_rate;
    return 1.0 / 60;
}

void WindowSurface::setTextInput(bool on) {
    if (on == m_textInput) return;
    m_textInput = on;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// Mouse positions are in window units, which can differ from surface pixels: with a window 800
// units wide and a surface of 1600 pixels, x = 100 becomes 200. A window size of zero leaves the
// coordinate unscaled instead of dividing by it.
void WindowSurface::toPixels(int x, int y, float* px, float* py) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    *px = w > 0 ? static_cast<float>(x) * static_cast<float>(m_width) / static_cast<float>(w) : static_cast<float>(x);
    *py = h > 0 ? static_cast<float>(y) * static_cast<float>(m_height) / static_cast<float>(h) : static_cast<float>(y);
}

// The second finger is the first one reflected through the centre: on an 800 by 600 surface, (100,
// 50) is paired with (700, 550).
void WindowSurface::touchBoth(WindowEvents& to, int phase, int x, int y) {
    float px = 0, py = 0;
    toPixels(x, y, &px, &py);
    to.touch(phase, kPrimaryTouch, px, py);
    if (m_mirrored)
        to.touch(phase, kMirroredTouch, static_cast<float>(m_width) - px, static_cast<float>(m_height) - py);
}

void WindowSurface::pollEvents(WindowEvents& to) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: to.closed(); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    int w = 0, h = 0;
                    pixelSize(&w, &h);
                    // Zero and unchanged sizes are not reported. The members are updated before
                    // the call, so width(), height() and later touches already use the new size.
                    if (w > 0 && h > 0 && (w != m_width || h != m_height)) {
                        m_width = w;
                        m_height = h;
                        to.resized(w, h);
                    }
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && m_pressed) {
                    // The button's release goes elsewhere: the fingers are lifted off nowhere.
                    int x = 0, y = 0;
                    // A focus event carries no position, so the mouse state supplies one.
                    SDL_GetMouseState(&x, &y);
                    touchBoth(to, kTouchCancelled, x, y);
                    m_pressed = false;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // A press while one is already held is ignored, so a touch cannot begin twice
                // without ending.
                if (e.button.button != SDL_BUTTON_LEFT || m_pressed) break;
                m_pressed = true;
                // Ctrl is read only here and the answer kept for the whole press: letting go of it
                // during a drag must not leave the second finger without its end.
                m_mirrored = (SDL_GetModState() & KMOD_CTRL) != 0;
                touchBoth(to, kTouchBegan, e.button.x, e.button.y);
                break;
            case SDL_MOUSEMOTION:
                if (m_pressed) touchBoth(to, kTouchMoved, e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                // After a lost focus has cancelled the touch, m_pressed is false and a late
                // release is dropped.
                if (e.button.button != SDL_BUTTON_LEFT || !m_pressed) break;
                touchBoth(to, kTouchEnded, e.button.x, e.button.y);
                m_pressed = false;
                break;
            case SDL_KEYDOWN: {
                // Escape and F1 skip auto-repeat, so holding one sends a single key; Return and
                // Backspace do repeat while held.
                const SDL_Keycode key = e.key.keysym.sym;
                if (key == SDLK_ESCAPE && !e.key.repeat)
                    to.key(kKeyBack);
                else if (key == SDLK_F1 && !e.key.repeat)
                    to.key(kKeyMenu);
                else if (m_textInput && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
                    to.text("\n");
                else if (m_textInput && key == SDLK_BACKSPACE)
                    to.key(kKeyDelete);
                break;
            }
            case SDL_TEXTINPUT:
                if (m_textInput) to.text(e.text.text);
                break;
            default: break;
        }
    }
}

}  // namespace vorn::host
