#pragma once
#include <string>

namespace vorn::host {

// What a window reports between frames, in the order it happened.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void touch(int phase, int id, float x, float y) = 0;  // view pixels, y down; phases as Renderer's
    virtual void key(int keyCode) = 0;                            // android.view.KeyEvent codes
    virtual void text(const std::string& text) = 0;               // typed text; "\n" is the Done key
    virtual void resized(int width, int height) = 0;              // the new size in pixels
    virtual void closed() = 0;                                    // the player closed the window
};

// Where the frames are drawn: the game library's off-screen surface or a window. Its GL
// context is current on the runner's thread, the GL thread.
class HostSurface {
public:
    virtual ~HostSurface() = default;

    // Makes a GL surface current and hands it to the library, replacing (and so losing) the
    // one before, as a lost context on a device does. False with a reason.
    virtual bool create(std::string* error) = 0;
    virtual void destroy() = 0;
    // In pixels, as it is now.
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Between frames: what the player did since the last call.
    virtual void pollEvents(WindowEvents& to) { (void)to; }
    // While on, typed text is taken (a text field is attached to the keyboard).
    virtual void setTextInput(bool on) { (void)on; }
    // After a frame was drawn and read: shows it.
    virtual void present() {}
    // Seconds between two refreshes of the display the frames are shown on; 0 off-screen.
    virtual double displayInterval() const { return 0; }
};

}  // namespace vorn::host
