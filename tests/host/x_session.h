#pragma once
// An Xvfb server of the test's own on a free display, driven through the X test extension:
// the windowed runner's tests click, type, resize, close and read its window's pixels.
#include <sys/types.h>

#include <string>

#include "host/golden_image.h"

typedef struct _XDisplay Display;
typedef unsigned long XWindow;

namespace vorn::test {

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // True when an Xvfb can be run here (scripts/setup-deps installs it).
    static bool available();
    // Starts Xvfb (-displayfd picks a free display) and connects; false with a reason.
    bool start(std::string* error);
    // ":N", for DISPLAY.
    const std::string& display() const { return m_display; }

    // The top-level window whose name starts with `prefix`, once it is mapped; 0 after `seconds`.
    XWindow findWindow(const std::string& prefix, int seconds = 20);
    void size(XWindow window, int* width, int* height);
    // The left button pressed and released at window pixel (x, y), with Ctrl held when asked.
    void click(XWindow window, int x, int y, bool withCtrl = false);
    // A key by its X name ("Escape", "F1", "Return", "BackSpace") or the letters of `text` (a-z, A-Z).
    void key(XWindow window, const std::string& keysymName);
    void type(XWindow window, const std::string& text);
    void resize(XWindow window, int width, int height);
    // As a window manager's close button: WM_DELETE_WINDOW.
    void close(XWindow window);
    // The window's pixels as the X server shows them.
    host::RgbaImage capture(XWindow window);

private:
    void pointerAt(XWindow window, int x, int y);
    void pressKey(unsigned long keysym, bool withShift);
    void settle();

    pid_t m_server = -1;
    std::string m_display;
    Display* m_x = nullptr;
};

}  // namespace vorn::test
