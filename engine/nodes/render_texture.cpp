/*
 * Gives a node a texture that can be drawn into and is shown by a child sprite. Init makes the
 * texture, attaches it to a framebuffer object, then builds the sprite. Drawing is bracketed by
 * begin and end, which save and restore the caller's framebuffer, viewport and matrices, while
 * m_active keeps the pair matched. The framebuffer belongs to one GL context generation, so begin
 * remakes it when the generation has changed.
 */
#include "engine/nodes/render_texture.h"

#include <vector>

#include "engine/base/log.h"
#include "engine/gl/gl_context.h"
#include "engine/gl/gl_ext.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/image.h"

namespace ve {

RenderTexture* RenderTexture::create(int width, int height, PixelFormat format) {
    auto* rt = new RenderTexture();
    return autoreleasedIfInit(rt, rt->initWithWidthAndHeight(width, height, format));
}

RenderTexture::~RenderTexture() {
    // A framebuffer name from a lost context may by now belong to another object, so it is deleted
    // only while its generation is current.
    if (m_framebuffer && m_framebufferGeneration == gl::contextGeneration() && gl::fbo().available())
        gl::fbo().deleteFramebuffers(1, &m_framebuffer);
    safeRelease(m_sprite);
    safeRelease(m_texture);
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0 || format == PixelFormat::kA8 || !Node::init()) return false;
    if (!gl::fbo().available()) {
        log("RenderTexture: GL_OES_framebuffer_object is not available");
        return false;
    }
    const float scale = contentScaleFactor();
    // The texture is sized in pixels while the node stays in points: 33 points at scale 1.5 give
    // 49 texels, the fraction being cut off.
    const int pw = static_cast<int>(static_cast<float>(width) * scale);
    const int ph = static_cast<int>(static_cast<float>(height) * scale);
    m_texture = new Texture2D();
    if (!m_texture->initWithData(nullptr, format, pw, ph, Size(static_cast<float>(pw), static_cast<float>(ph))))
        return false;
    // What is drawn in is blended onto transparency with (ONE, ONE_MINUS_SRC_ALPHA): premultiplied.
    m_texture->setPremultipliedAlpha(true);
    if (!makeFramebuffer()) return false;
    // Sprite::setTexture picks its blend from the premultiplied flag, so the flag must be set
    // before this; otherwise the picture would be multiplied by its alpha twice.
    m_sprite = Sprite::createWithTexture(m_texture);
    if (!m_sprite) return false;
    m_sprite->retain();
    m_sprite->setFlipY(true);
    m_sprite->setAnchorPoint(Vec2(0, 0));
    addChild(m_sprite);
    setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    return true;
}

bool RenderTexture::makeFramebuffer() {
    const gl::FramebufferApi& f = gl::fbo();
    // The caller's binding is put back on success and on failure, since begin runs this before it
    // records the old framebuffer.
    GLint old = gl::currentFramebuffer();
    GLuint fb = 0;
    f.genFramebuffers(1, &fb);
    f.bindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    f.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, m_texture->getName(), 0);
    GLenum status = f.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        log("RenderTexture: framebuffer is not complete (status 0x%04x)", status);
        f.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(old));
        f.deleteFramebuffers(1, &fb);
        return false;
    }
    m_framebuffer = fb;
    m_framebufferGeneration = gl::contextGeneration();
    // Start transparent rather than with whatever the driver handed out.
    clearBound(0, 0, 0, 0);
    f.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(old));
    return true;
}

void RenderTexture::clearBound(float r, float g, float b, float a) {
    GLfloat saved[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(saved[0], saved[1], saved[2], saved[3]);
}

void RenderTexture::begin() {
    if (m_active || !m_texture) return;
    // After a context loss the framebuffer name is stale; the texture may be too.
    if (m_framebufferGeneration != gl::contextGeneration()) {
        // Each early return below leaves the old generation in place, so the next begin tries
        // again, and m_active stays false, which turns the matching end into a no-op.
        m_framebuffer = 0;
        if (!m_texture->isLive() && !m_texture->reload()) return;
        if (!makeFramebuffer()) return;
    }
    m_oldFramebuffer = gl::currentFramebuffer();
    glGetIntegerv(GL_VIEWPORT, m_oldViewport);
    gl::fbo().bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    const Size px = m_texture->getContentSizeInPixels();
    const Size pt = getContentSize();
    // The viewport is in texels and the projection in points: 100 points at scale 2 span 200
    // texels, so x = 50 lands on texel 100.
    glViewport(0, 0, static_cast<GLsizei>(px.width), static_cast<GLsizei>(px.height));
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, pt.width, 0, pt.height, -1024, 1024);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    m_active = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    // If begin failed, the caller's framebuffer is still bound and would be the one wiped.
    if (m_active) clearBound(r, g, b, a);
}

void RenderTexture::end() {
    if (!m_active) return;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    gl::fbo().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(m_oldFramebuffer));
    glViewport(m_oldViewport[0], m_oldViewport[1], m_oldViewport[2], m_oldViewport[3]);
    m_active = false;
}

void RenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

bool RenderTexture::keepContentsForReload() {
    // An open begin is refused because the end below would close the caller's pass.
    if (!m_texture || m_active || m_texture->getPixelFormat() != PixelFormat::kRGBA8888) return false;
    begin();
    if (!m_active) return false;
    const Size px = m_texture->getContentSizeInPixels();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    // GL's row order (bottom first) is the texture's: texel row 0 holds the picture's y = 0.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    end();
    Image* image = Image::create();
    return image->initWithRawData(pixels.data(), pixels.size(), w, h, Image::Layout::kRGBA8888, true) &&
           m_texture->keepForReload(image);
}

}  // namespace ve
