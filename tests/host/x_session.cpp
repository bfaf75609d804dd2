/*
 * Runs an Xvfb server as a child process and plays the user on it. start() forks the server,
 * learns its display number through a pipe and opens the connection that the window methods share,
 * so it must succeed before they are called. findWindow() then gives the window id that the others
 * take to send mouse and keys through XTest, resize, close or read back pixels. Most input steps
 * end in settle(), so the program under test sees one before the next arrives. The destructor
 * disconnects and then ends the server.
 */
#include "tests/host/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vorn::test {

namespace {
const char* const kXvfb = "/usr/bin/Xvfb";
}

bool XSession::available() { return access(kXvfb, X_OK) == 0; }

// Disconnects first, because Xlib's default handler for a lost connection exits the whole process.
// The server then gets SIGTERM and about 2 s (100 waits of 20 ms) to leave before SIGKILL.
XSession::~XSession() {
    if (m_x) XCloseDisplay(m_x);
    if (m_server > 0) {
        kill(m_server, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(m_server, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Returns 0 only while the server still runs. If the loop has already reaped it, this
        // gives -1 and the kill is skipped, so a process id that is no longer ours gets no signal.
        if (waitpid(m_server, &status, WNOHANG) == 0) {
            kill(m_server, SIGKILL);
            waitpid(m_server, &status, 0);
        }
    }
}

// On failure sets *error and returns false; a server or connection already made stays in the
// members for the destructor to end. A failed fork also ends up here as "did not start", since the
// pipe then has no writer and reads as end of file.
bool XSession::start(std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "no pipe";
        return false;
    }
    m_server = fork();
    if (m_server == 0) {
        ::close(fds[0]);
        // With -displayfd the server picks a free display itself and writes its number and a line
        // break to this descriptor, which stays open across exec. No fixed number is needed, so
        // sessions can run side by side.
        const std::string fd = std::to_string(fds[1]);
        const int null = ::open("/dev/null", 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
              static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its copy of the write end, so a server that dies shows up as end of
    // file at once instead of using up the 10 s timeout.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    while (!number.empty() && !std::isdigit(static_cast<unsigned char>(number.back()))) number.pop_back();
    if (number.empty()) {
        *error = "Xvfb did not start";
        return false;
    }
    // The line break has been stripped by now: "99\n" becomes ":99".
    m_display = ":" + number;
    m_x = XOpenDisplay(m_display.c_str());
    if (!m_x) {
        *error = "cannot connect to Xvfb on " + m_display;
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_x, &event, &errorBase, &major, &minor)) {
        *error = "Xvfb has no X test extension";
        return false;
    }
    return true;
}

// Looks every 50 ms until the deadline and returns 0, which is no valid window id, if nothing
// turns up. Only direct children of the root are searched; no window manager is started here that
// would wrap them in frames.
XWindow XSession::findWindow(const std::string& prefix, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(m_x, DefaultRootWindow(m_x), &root, &parent, &children, &count);
        XWindow found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a{};
            if (XFetchName(m_x, children[i], &name) && name) {
                // The title must begin with the prefix, and the window must be viewable: it can
                // have its name before it is mapped, and its pixels can't be read until then.
                if (std::string(name).rfind(prefix, 0) == 0 && XGetWindowAttributes(m_x, children[i], &a) &&
                    a.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

void XSession::size(XWindow window, int* width, int* height) {
    XWindowAttributes a{};
    XGetWindowAttributes(m_x, window, &a);
    *width = a.width;
    *height = a.height;
}

void XSession::settle() {
    XSync(m_x, False);
    // The runner reads events once a frame: give it a few.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

// Takes window coordinates; XTest moves the pointer in root coordinates, so they are translated
// first.
void XSession::pointerAt(XWindow window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(m_x, window, DefaultRootWindow(m_x), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_x, DefaultScreen(m_x), rootX, rootY, CurrentTime);
    settle();
}

// Ctrl goes down before the button and up after it, so it is held for both the press and the
// release.
void XSession::click(XWindow window, int x, int y, bool withCtrl) {
    pointerAt(window, x, y);
    const KeyCode ctrl = XKeysymToKeycode(m_x, XK_Control_L);
    if (withCtrl) XTestFakeKeyEvent(m_x, ctrl, True, CurrentTime);
    settle();
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    settle();
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    if (withCtrl) XTestFakeKeyEvent(m_x, ctrl, False, CurrentTime);
    settle();
}

// A keycode names a physical key, not a character, so an upper-case letter needs Shift held around
// it.
void XSession::pressKey(unsigned long keysym, bool withShift) {
    const KeyCode shift = XKeysymToKeycode(m_x, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(m_x, keysym);
    if (withShift) XTestFakeKeyEvent(m_x, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_x, code, True, CurrentTime);
    XTestFakeKeyEvent(m_x, code, False, CurrentTime);
    if (withShift) XTestFakeKeyEvent(m_x, shift, False, CurrentTime);
    XSync(m_x, False);
}

void XSession::key(XWindow window, const std::string& keysymName) {
    // XTest keys go to the window that has the focus, so it is set explicitly before each use.
    XSetInputFocus(m_x, window, RevertToParent, CurrentTime);
    pressKey(XStringToKeysym(keysymName.c_str()), false);
    settle();
}

// Meant for letters and digits, whose keysym names are the characters themselves. "Mina" is sent
// as Shift+m, i, n, a.
void XSession::type(XWindow window, const std::string& text) {
    XSetInputFocus(m_x, window, RevertToParent, CurrentTime);
    for (char c : text) {
        const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        pressKey(XStringToKeysym(std::string(1, lower).c_str()), upper);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    settle();
}

void XSession::resize(XWindow window, int width, int height) {
    XResizeWindow(m_x, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    settle();
}

// Sends the message a window manager sends for the close button, so the program gets to shut down
// by itself; destroying the window would bypass that. It returns without settling, and the caller
// waits for the process to end.
void XSession::close(XWindow window) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_x, window, False, NoEventMask, &e);
    XSync(m_x, False);
}

// Returns a default-built image if the pixels can't be read, so callers check the size before
// looking at a pixel.
host::RgbaImage XSession::capture(XWindow window) {
    int w = 0, h = 0;
    size(window, &w, &h);
    host::RgbaImage image;
    XImage* x = XGetImage(m_x, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = w;
    image.height = h;
    image.pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int px = 0; px < w; ++px) {
            const unsigned long p = XGetPixel(x, px, y);
            // The shifts rely on red, green and blue lying at bits 16, 8 and 0 of the 24-bit
            // screen: 0xE61A1A gives 230, 26, 26. Alpha is set to 255, as the screen carries none.
            image.pixels.push_back(static_cast<uint8_t>((p & x->red_mask) >> 16));
            image.pixels.push_back(static_cast<uint8_t>((p & x->green_mask) >> 8));
            image.pixels.push_back(static_cast<uint8_t>(p & x->blue_mask));
            image.pixels.push_back(255);
        }
    }
    XDestroyImage(x);
    return image;
}

}  // namespace vorn::test
