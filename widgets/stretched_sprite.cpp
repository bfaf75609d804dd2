/*
 * Draws one texture as a four-vertex strip whose corners follow the node's content size. The quad
 * is kept ready between frames: size changes rewrite positions, flips and texture changes rewrite
 * texture coordinates, and colour or opacity changes rewrite vertex colours, so drawing only hands
 * the arrays to GL. Whether the texture has premultiplied alpha decides both the blend function
 * and whether opacity is multiplied into the colour, and those two have to agree for fading to
 * look right.
 */
#include "widgets/stretched_sprite.h"

#include <GLES/gl.h>

#include <cstddef>

#include "engine/gl/gl_ext.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

namespace {

// For colours already multiplied by alpha: the source is added as it is.
constexpr ve::BlendFunc kDefaultBlend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
// For colours not multiplied by alpha: the blend does the multiplication.
constexpr ve::BlendFunc kStraightBlend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
constexpr GLsizei kStride = sizeof(ve::TexturedVertex);

ve::Texture2D* loadTexture(const std::string& file) {
    return file.empty() ? nullptr : ve::TextureCache::getInstance()->addImage(file);
}

}  // namespace

StretchedSprite* StretchedSprite::spriteWithFile(const std::string& file) {
    auto* s = new StretchedSprite();
    return ve::autoreleasedIfInit(s, s->initWithFile(file));
}

StretchedSprite* StretchedSprite::spriteWithFile(const std::string& file, const ve::Size& size) {
    auto* s = new StretchedSprite();
    return ve::autoreleasedIfInit(s, s->initWithFile(file, size));
}

StretchedSprite* StretchedSprite::spriteWithTexture(ve::Texture2D* texture) {
    auto* s = new StretchedSprite();
    return ve::autoreleasedIfInit(s, s->initWithTexture(texture));
}

StretchedSprite* StretchedSprite::spriteWithTexture(ve::Texture2D* texture, const ve::Size& size) {
    auto* s = new StretchedSprite();
    return ve::autoreleasedIfInit(s, s->initWithTexture(texture, size));
}

StretchedSprite::~StretchedSprite() { ve::safeRelease(m_texture); }

bool StretchedSprite::init() {
    if (!Node::init()) return false;
    m_opacity = 255;
    m_opacityModifyRGB = true;
    m_color = m_colorUnmodified = ve::Color3B(255, 255, 255);
    m_blendFunc = kDefaultBlend;
    ve::safeRelease(m_texture);
    m_texture = nullptr;
    m_quad = ve::TexturedQuad();
    m_flipX = m_flipY = false;
    setAnchorPoint(ve::Vec2(0.5f, 0.5f));
    m_quad.tl.color = m_quad.bl.color = m_quad.tr.color = m_quad.br.color = ve::Color4B(255, 255, 255, 255);
    return true;
}

bool StretchedSprite::initWithFile(const std::string& file) { return initWithTexture(loadTexture(file)); }

bool StretchedSprite::initWithFile(const std::string& file, const ve::Size& size) {
    return initWithTexture(loadTexture(file), size);
}

bool StretchedSprite::initWithTexture(ve::Texture2D* texture) {
    return texture && initWithTexture(texture, texture->getContentSize());
}

bool StretchedSprite::initWithTexture(ve::Texture2D* texture, const ve::Size& size) {
    // init() has to come before setTexture(), because it drops the texture and resets the quad,
    // flips and blend function.
    if (!texture || !init()) return false;
    setTexture(texture);
    setContentSize(size);
    updateVertices();  // also when the size was already this one: init() zeroed the quad
    return true;
}

void StretchedSprite::onContentSizeChanged() {
    Node::onContentSizeChanged();
    updateVertices();
}

// The quad starts at the node's origin, so stretching only moves the top and right corners;
// texture coordinates are untouched and the picture scales with the size.
void StretchedSprite::updateVertices() {
    const float w = getContentSize().width, h = getContentSize().height;
    auto place = [](ve::TexturedVertex& v, float x, float y) {
        v.x = x;
        v.y = y;
        v.z = 0;
    };
    place(m_quad.tl, 0, h);
    place(m_quad.bl, 0, 0);
    place(m_quad.tr, w, h);
    place(m_quad.br, w, 0);
}

void StretchedSprite::updateTextureCoords() {
    if (!m_texture) return;
    // The picture begins at (0, 0) of the texture and may end before 1: one 100 pixels wide in a
    // texture 128 wide ends at 100 / 128 = 0.78125.
    const float left = 0, right = m_texture->getMaxS();
    const float top = 0, bottom = m_texture->getMaxT();
    ve::setQuadTexCoords(m_quad, left, top, right, bottom, m_flipX, m_flipY);
}

// Null is accepted: the old texture is released, the texture coordinates stay as they were and the
// blend function becomes the straight one.
void StretchedSprite::setTexture(ve::Texture2D* texture) {
    if (texture != m_texture) {
        ve::safeRetain(texture);
        ve::safeRelease(m_texture);
        m_texture = texture;
    }
    if (m_texture) updateTextureCoords();
    updateBlendFunc();
}

// Replaces whatever setBlendFunc() or setIsOpacityModifyRGB() chose before, so custom values have
// to be set after the texture.
void StretchedSprite::updateBlendFunc() {
    const bool premultiplied = m_texture && m_texture->hasPremultipliedAlpha();
    m_blendFunc = premultiplied ? kDefaultBlend : kStraightBlend;
    m_opacityModifyRGB = premultiplied;
}

void StretchedSprite::setFlipX(bool flip) {
    if (flip == m_flipX) return;
    m_flipX = flip;
    // Only the texture coordinates are mirrored; the corners keep their places, so the node's box
    // does not change.
    updateTextureCoords();
}

void StretchedSprite::setFlipY(bool flip) {
    if (flip == m_flipY) return;
    m_flipY = flip;
    updateTextureCoords();
}

void StretchedSprite::setColor(const ve::Color3B& color) {
    m_colorUnmodified = color;
    m_color = color;
    // With the (ONE, ONE_MINUS_SRC_ALPHA) blend the source colour is not scaled by alpha, so it is
    // scaled here: 200 at opacity 128 is drawn as 25600 / 255 = 100.
    if (m_opacityModifyRGB) {
        m_color.r = static_cast<uint8_t>(color.r * m_opacity / 255);
        m_color.g = static_cast<uint8_t>(color.g * m_opacity / 255);
        m_color.b = static_cast<uint8_t>(color.b * m_opacity / 255);
    }
    updateColor();
}

const ve::Color3B& StretchedSprite::getColor() const { return m_opacityModifyRGB ? m_colorUnmodified : m_color; }

void StretchedSprite::setOpacity(uint8_t opacity) {
    m_opacity = opacity;
    // Starts from the unscaled colour, so repeated fades do not add up: 200 drawn as 100 at
    // opacity 128 is 200 again at 255.
    if (m_opacityModifyRGB) setColor(m_colorUnmodified);
    // Needed when opacity leaves the colour alone, as setColor() has not run then and the vertices
    // still hold the old alpha.
    updateColor();
}

void StretchedSprite::setIsOpacityModifyRGB(bool on) {
    m_opacityModifyRGB = on;
    // Scales the colour by the current opacity, or brings back the full colour when switched off.
    setColor(m_colorUnmodified);
}

void StretchedSprite::updateColor() {
    const ve::Color4B c(m_color.r, m_color.g, m_color.b, m_opacity);
    m_quad.tl.color = m_quad.bl.color = m_quad.tr.color = m_quad.br.color = c;
}

void StretchedSprite::draw() {
    // Set every time: the engine's other nodes leave their own blend function behind.
    ve::gl::blendFunc(m_blendFunc.src, m_blendFunc.dst);
    if (m_texture)
        m_texture->bind();
    else
        ve::gl::bindTexture2D(0);
    // The strip reads four vertices onward from tl, so the quad has to keep them adjacent in the
    // order tl, bl, tr, br; another order could make the two triangles cross. These are client
    // memory addresses, which GL reads as such only while no array buffer is bound.
    const auto* base = reinterpret_cast<const uint8_t*>(&m_quad.tl);
    glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(ve::TexturedVertex, x));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, base + offsetof(ve::TexturedVertex, color));
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(ve::TexturedVertex, u));
    ve::gl::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Puts the engine's default back for nodes that draw without setting a blend function.
    if (!(m_blendFunc == kDefaultBlend)) ve::gl::blendFunc(kDefaultBlend.src, kDefaultBlend.dst);
}
