#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ve::gl {

// An OpenGL ES 1.1 context on an off-screen pbuffer (EGL, Mesa's surfaceless platform).
// Destroying it loses every GL object, as a lost context on a device does.
class GLContext {
public:
    // Null with a reason in `error` when EGL or ES 1.1 is not available.
    static std::unique_ptr<GLContext> create(int width, int height, std::string* error);
    ~GLContext();

    bool makeCurrent();
    int width() const { return m_width; }
    int height() const { return m_height; }
    void swapBuffers();

    // The bound framebuffer's pixels as RGBA, top row first.
    std::vector<uint8_t> readPixels() const;
    static std::vector<uint8_t> readPixels(int x, int y, int w, int h);

private:
    GLContext() = default;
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
