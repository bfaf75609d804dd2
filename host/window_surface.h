#pragma once
#include <memory>
#include <string>

#include "host/game_library.h"
#include "host/host_surface.h"

struct SDL_Window;

namespace vorn::host {

// An SDL2 window on X11 or Wayland with an OpenGL ES 1.1 context through EGL (Mesa), handed to
// the library as its surface. The mouse is the touch screen: the left button is one finger,
// with Ctrl held at the press a second finger mirrored around the window's centre. Escape is
// Back and F1 is Menu; while text is taken, typed text (SDL's text input, so any layout and
// input method) goes to the field, Return is Done and Backspace deletes.
class WindowSurface : public HostSurface {
public:
    static constexpr int kPrimaryTouch = 0;
    static constexpr int kMirroredTouch = 1;

    // Opens the window; null with a one-line reason when there is no display or SDL cannot
    // make a window. vsync: frames wait for the display's refresh.
    static std::unique_ptr<WindowSurface> open(const std::string& title, int width, int height, bool vsync,
                                               GameLibrary& library, std::string* error);
    ~WindowSurface() override;

    bool create(std::string* error) override;
    void destroy() override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void pollEvents(WindowEvents& to) override;
    void setTextInput(bool on) override;
    void present() override;
    double displayInterval() const override;

private:
    WindowSurface(SDL_Window* window, bool vsync, GameLibrary& library);
    // Window coordinates to surface pixels.
    void toPixels(int x, int y, float* px, float* py) const;
    void touchBoth(WindowEvents& to, int phase, int x, int y);
    void pixelSize(int* w, int* h) const;

    SDL_Window* m_window;
    void* m_context = nullptr;  // SDL_GLContext
    bool m_vsync;
    GameLibrary& m_library;
    int m_width = 0, m_height = 0;
    bool m_pressed = false;
    bool m_mirrored = false;  // this press has the second finger
    bool m_textInput = false;
};

}  // namespace vorn::host
