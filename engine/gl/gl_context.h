#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ve::gl {

// An OpenGL ES 1.1 context on an off-screen pbuffer (EGL, Mesa's surfaceless platform), or
// one a window system made (adopted: the runner's window owns it and shows its frames).
// Destroying an owned context loses every GL object, as a lost context on a device does.
class GLContext {
public:
    // Null with a reason in `error` when EGL or ES 1.1 is not available.
    static std::unique_ptr<GLContext> create(int width, int height, std::string* error);
    // The ES 1.1 context current on this thread, of width x height pixels, made by someone
    // else; it is set up as a new context is. Null with a reason when none is current or it
    // is not ES 1.1.
    static std::unique_ptr<GLContext> adoptCurrent(int width, int height, std::string* error);
    ~GLContext();

    bool makeCurrent();
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isAdopted() const { return m_adopted; }
    // An adopted surface's new size (its window was resized).
    void setSize(int width, int height);
    void swapBuffers();

    // The bound framebuffer's pixels as RGBA, top row first.
    std::vector<uint8_t> readPixels() const;
    static std::vector<uint8_t> readPixels(int x, int y, int w, int h);

private:
    GLContext() = default;
    // The common set-up of a context just made current; false with a reason.
    bool prepare(std::string* error);

    bool m_adopted = false;
    void* m_display = nullptr;
    void* m_surface = nullptr;
    void* m_context = nullptr;
    int m_width = 0, m_height = 0;
};

// Bumped every time a context is created: GL names from an older generation are stale
// and must never be deleted in the new context.
uint32_t contextGeneration();

// RGBA rows, top row first.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error);

}  // namespace ve::gl
