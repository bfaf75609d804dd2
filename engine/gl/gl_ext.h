#pragma once
#include <GLES/gl.h>
#include <GLES/glext.h>

namespace ve::gl {

// GL_OES_framebuffer_object entry points (the ES 1.1 library does not export them).
struct FramebufferApi {
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    bool available() const { return genFramebuffers != nullptr; }
};
const FramebufferApi& fbo();
void loadExtensions();  // called by GLContext after it becomes current

// The current framebuffer binding (GL_FRAMEBUFFER_BINDING_OES).
GLint currentFramebuffer();

// Draw calls go through these so tests and benches can count them.
void drawArrays(GLenum mode, GLint first, GLsizei count);
void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
uint64_t drawCallCount();
void resetDrawCallCount();

// Small state cache: avoids redundant binds and blend changes.
void bindTexture2D(GLuint name);
void deleteTexture(GLuint name);
void blendFunc(GLenum src, GLenum dst);
// The engine's default (ONE, ONE_MINUS_SRC_ALPHA): nodes that draw with another blend put it
// back, because some drawing (characters) uses whatever blend is in force.
void restoreDefaultBlend();
void invalidateStateCache();  // after a context change or raw GL calls

}  // namespace ve::gl
