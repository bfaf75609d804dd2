/*
 * Looks up the framebuffer-object functions, counts draw calls and skips texture binds and blend
 * changes that would repeat the state in force. The cache is one set of file-level variables
 * shared by all contexts, and it sees only changes made through these functions. After a raw
 * glBindTexture or glBlendFunc, or a change of context, invalidateStateCache() must run before the
 * cache is relied on again.
 */
#include "engine/gl/gl_ext.h"

#include <EGL/egl.h>

#include <atomic>

namespace ve::gl {

namespace {
FramebufferApi g_fbo;
std::atomic<uint64_t> g_drawCalls{0};
GLuint g_boundTexture = 0;
// A separate flag is needed because 0 is itself a valid binding, as GL_ZERO is a valid blend
// factor.
bool g_textureKnown = false;
GLenum g_blendSrc = 0, g_blendDst = 0;
bool g_blendKnown = false;

// F is deduced from the field, so each pointer gets its own signature. A null result is stored as
// it is, and available() tests only genFramebuffers.
template <class F>
void load(F& fn, const char* name) {
    fn = reinterpret_cast<F>(eglGetProcAddress(name));
}
}  // namespace

const FramebufferApi& fbo() { return g_fbo; }

void loadExtensions() {
    load(g_fbo.genFramebuffers, "glGenFramebuffersOES");
    load(g_fbo.deleteFramebuffers, "glDeleteFramebuffersOES");
    load(g_fbo.bindFramebuffer, "glBindFramebufferOES");
    load(g_fbo.framebufferTexture2D, "glFramebufferTexture2DOES");
    load(g_fbo.checkFramebufferStatus, "glCheckFramebufferStatusOES");
    load(g_fbo.genRenderbuffers, "glGenRenderbuffersOES");
    load(g_fbo.deleteRenderbuffers, "glDeleteRenderbuffersOES");
    load(g_fbo.bindRenderbuffer, "glBindRenderbufferOES");
    load(g_fbo.renderbufferStorage, "glRenderbufferStorageOES");
    load(g_fbo.framebufferRenderbuffer, "glFramebufferRenderbufferOES");
}

GLint currentFramebuffer() {
    GLint fb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &fb);
    return fb;
}

void drawArrays(GLenum mode, GLint first, GLsizei count) {
    ++g_drawCalls;
    glDrawArrays(mode, first, count);
}

void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++g_drawCalls;
    glDrawElements(mode, count, type, indices);
}

uint64_t drawCallCount() { return g_drawCalls.load(); }
void resetDrawCallCount() { g_drawCalls = 0; }

void bindTexture2D(GLuint name) {
    if (g_textureKnown && g_boundTexture == name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    g_boundTexture = name;
    g_textureKnown = true;
}

void deleteTexture(GLuint name) {
    if (name == 0) return;
    // GL itself falls back to texture 0 when the bound one is deleted. Without this line, a new
    // texture given the same name would look already bound.
    if (g_textureKnown && g_boundTexture == name) g_boundTexture = 0;
    glDeleteTextures(1, &name);
}

void blendFunc(GLenum src, GLenum dst) {
    if (g_blendKnown && src == g_blendSrc && dst == g_blendDst) return;
    glBlendFunc(src, dst);
    g_blendSrc = src;
    g_blendDst = dst;
    g_blendKnown = true;
}

void restoreDefaultBlend() { blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }

void invalidateStateCache() {
    g_textureKnown = false;
    g_blendKnown = false;
}

}  // namespace ve::gl
