/*
 * Makes an off-screen OpenGL ES 1.1 context through EGL, or takes over the one already current,
 * and reads pixels back for saving as PNG. Both factories end in prepare(), which needs the
 * context current: it checks the version, bumps the process-wide generation, loads the extension
 * entry points, drops the cached GL state and sets the viewport. An owned context keeps its EGL
 * handles and releases them on destruction; an adopted one leaves them null, and the destructor
 * goes by that null display. readPixels() returns the tightly packed, top-first rows that
 * writePng() takes.
 */
#include "engine/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/gl/gl_ext.h"

namespace ve::gl {

namespace {
// Zero until a context first passes prepare(). An object that stored 1 beside its GL names can
// tell they are stale once this reads 2.
std::atomic<uint32_t> g_generation{0};

// eglGetError reports on the thread's latest EGL call and resets the code as it is read.
// EGL_BAD_ALLOC, for one, prints as 0x3003.
std::string eglErrorText(const char* what) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, eglGetError());
    return buf;
}
}  // namespace

uint32_t contextGeneration() { return g_generation.load(); }

std::unique_ptr<GLContext> GLContext::create(int width, int height, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GLContext> {
        if (error) *error = why;
        return nullptr;
    };
    if (width <= 0 || height <= 0) return fail("surface size must be positive");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("EGL has no eglGetPlatformDisplayEXT (install libegl-mesa0)");
    EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY)
        return fail("no EGL display on Mesa's surfaceless platform (install libegl-mesa0 libgl1-mesa-dri)");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) return fail(eglErrorText("eglInitialize"));

    // The colour, depth and stencil sizes are minimums, so the chosen config may have more bits.
    // The pbuffer bit is needed for the surface created below.
    const EGLint configAttrs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_DEPTH_SIZE,
                                  16,
                                  EGL_STENCIL_SIZE,
                                  8,
                                  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A search that matches nothing still succeeds in EGL, with a count of 0, so the count needs
    // its own test.
    if (!eglChooseConfig(dpy, configAttrs, &config, 1, &count) || count == 0)
        return fail("no EGL config with OpenGL ES 1.x and a pbuffer");
    // eglCreateContext makes a context for the API bound on this thread, so the binding comes
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(eglErrorText("eglBindAPI(EGL_OPENGL_ES_API)"));
    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(dpy, config, surfaceAttrs);
    if (surface == EGL_NO_SURFACE) return fail(eglErrorText("eglCreatePbufferSurface"));
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        eglDestroySurface(dpy, surface);
        return fail(eglErrorText("eglCreateContext (OpenGL ES 1.1)"));
    }
    // From here on the object owns surface and context, and an early return destroys both through
    // its destructor.
    std::unique_ptr<GLContext> c(new GLContext());
    c->m_display = dpy;
    c->m_surface = surface;
    c->m_context = ctx;
    c->m_width = width;
    c->m_height = height;
    if (!c->makeCurrent()) return fail(eglErrorText("eglMakeCurrent"));
    if (!c->prepare(error)) return nullptr;
    return c;
}

std::unique_ptr<GLContext> GLContext::adoptCurrent(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "surface size must be positive";
        return nullptr;
    }
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        if (error) *error = "no EGL context is current";
        return nullptr;
    }
    std::unique_ptr<GLContext> c(new GLContext());
    // m_display stays null, so the destructor makes no EGL calls on a context that belongs to the
    // window system.
    c->m_adopted = true;
    c->m_width = width;
    c->m_height = height;
    if (!c->prepare(error)) return nullptr;
    return c;
}

bool GLContext::prepare(std::string* error) {
    // An ES 1.1 common-profile context reports "OpenGL ES-CM 1.1" and more; an ES 2 or 3 string
    // lacks that part and is refused before the generation moves.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || !std::strstr(version, "ES-CM 1.1")) {
        if (error) *error = std::string("not an OpenGL ES 1.1 context: ") + (version ? version : "?");
        return false;
    }
    ++g_generation;
    loadExtensions();
    // The cache still describes the previous context. Kept, it could take the first bind or blend
    // change in this one for redundant and skip it.
    invalidateStateCache();
    glViewport(0, 0, m_width, m_height);
    return true;
}

// Changes only the recorded size, and with it the area the argument-less readPixels() covers; the
// GL viewport stays as it was.
void GLContext::setSize(int width, int height) {
    m_width = width;
    m_height = height;
}

GLContext::~GLContext() {
    auto dpy = static_cast<EGLDisplay>(m_display);
    if (!dpy) {
        if (m_adopted) invalidateStateCache();  // the window system ends the context itself
        return;
    }
    // EGL puts off destroying a context or surface that is still current, so the thread lets go of
    // them first.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context) eglDestroyContext(dpy, static_cast<EGLContext>(m_context));
    if (m_surface) eglDestroySurface(dpy, static_cast<EGLSurface>(m_surface));
    invalidateStateCache();
    // The display stays initialised: other contexts of the process may share it.
}

bool GLContext::makeCurrent() {
    // An adopted context cannot be switched to from here, as its handles are not kept; this only
    // tells whether some context is current on the thread.
    if (m_adopted) return eglGetCurrentContext() != EGL_NO_CONTEXT;
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), static_cast<EGLSurface>(m_surface),
                          static_cast<EGLSurface>(m_surface), static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

void GLContext::swapBuffers() {
    // A pbuffer has no back buffer to show; finishing keeps frame timing honest. An adopted
    // surface is shown by its window after the runner has read the frame.
    if (m_adopted) return;
    glFinish();
}

std::vector<uint8_t> GLContext::readPixels() const { return readPixels(0, 0, m_width, m_height); }

// x and y are GL window coordinates, counted from the lower left: y = 0 with h = 10 reads the
// bottom ten rows, and the uppermost of those ten comes first in the result.
std::vector<uint8_t> GLContext::readPixels(int x, int y, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Rows must come without padding: at an alignment of 8, rows of three pixels (12 bytes) would
    // be spaced 16 bytes apart and overrun the buffer. The setting stays in force afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom-up; callers want the top row first.
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> row(stride);
    // Stops at the middle: with h = 5 it swaps rows 0 and 4, then 1 and 3, and row 2 stays in
    // place.
    for (int i = 0; i < h / 2; ++i) {
        uint8_t* a = px.data() + static_cast<size_t>(i) * stride;
        uint8_t* b = px.data() + static_cast<size_t>(h - 1 - i) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
    }
    return px;
}

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    if (rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        if (error) *error = "pixel buffer smaller than the image";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot open " + path + " for writing";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero; a
    // failure in the png_ calls below thus ends in this cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        if (error) *error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    bool ok = std::fclose(f) == 0;
    if (!ok && error) *error = "write error on " + path;
    return ok;
}

}  // namespace ve::gl
