/*
 * Shows a rectangle of a texture, or a plain coloured one, as a single quad. Setters store their
 * value and rebuild the parts of m_quad that depend on it: positions, texture coordinates or
 * colours. The quad then goes out one of two ways: draw sends it to GL directly, or, when a batch
 * node is set, draw does nothing and updateQuadInBatch hands over a transformed copy. Batch
 * membership spreads down through sprite children.
 */
#include "engine/nodes/sprite.h"

#include <GLES/gl.h>

#include <cstddef>

#include "engine/gl/gl_ext.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

namespace ve {

namespace {
constexpr GLsizei kStride = sizeof(TexturedVertex);
constexpr BlendFunc kPremultipliedBlend{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
constexpr BlendFunc kStraightBlend{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}  // namespace

Sprite* Sprite::create() {
    Sprite* s = new Sprite();
    return autoreleasedIfInit(s, s->init());
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    Sprite* s = new Sprite();
    return autoreleasedIfInit(s, s->initWithTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    Sprite* s = new Sprite();
    return autoreleasedIfInit(s, s->initWithTexture(texture, rect));
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* s = new Sprite();
    return autoreleasedIfInit(s, s->initWithFile(file));
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    Sprite* s = new Sprite();
    return autoreleasedIfInit(s, s->initWithFile(file, rect));
}

Sprite::~Sprite() { safeRelease(m_texture); }

bool Sprite::init() { return setUp(nullptr, Rect()); }

// Not virtual, so subclasses may build init() on initWithTexture without recursion.
bool Sprite::setUp(Texture2D* texture, const Rect& rect) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // These fields are written directly because setTexture and setTextureRect below rebuild
    // colours, positions and texture coordinates from them.
    m_color = Color3B();
    m_opacity = 255;
    m_flipX = m_flipY = false;
    setTexture(texture);
    setTextureRect(rect);
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    Size s = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, s.width, s.height));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) { return texture && setUp(texture, rect); }

bool Sprite::initWithFile(const std::string& file) {
    return initWithTexture(TextureCache::getInstance()->addImage(file));
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect) {
    return initWithTexture(TextureCache::getInstance()->addImage(file), rect);
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture != m_texture) {
        // Retaining first keeps the new texture alive should releasing the old one drop its last
        // other reference.
        safeRetain(texture);
        safeRelease(m_texture);
        m_texture = texture;
    }
    // This runs even for the same texture, whose alpha flag may have changed, and it overwrites a
    // blend or opacity mode set earlier by the caller. The rect is left as it was.
    const bool premultiplied = texture && texture->hasPremultipliedAlpha();
    m_blendFunc = premultiplied ? kPremultipliedBlend : kStraightBlend;
    m_opacityModifyRGB = premultiplied;
    updateColor();
    updateTexCoords();
}

void Sprite::setTextureRect(const Rect& rect) {
    m_rect = rect;
    setContentSize(rect.size);
    updateVertices();
    updateTexCoords();
}

void Sprite::setFlipX(bool flip) {
    if (flip == m_flipX) return;
    m_flipX = flip;
    updateTexCoords();
}

void Sprite::setFlipY(bool flip) {
    if (flip == m_flipY) return;
    m_flipY = flip;
    updateTexCoords();
}

void Sprite::setColor(const Color3B& color) {
    m_color = color;
    updateColor();
}

void Sprite::setOpacity(uint8_t opacity) {
    m_opacity = opacity;
    updateColor();
}

void Sprite::setOpacityModifyRGB(bool on) {
    m_opacityModifyRGB = on;
    updateColor();
}

void Sprite::updateVertices() {
    const float w = m_rect.size.width, h = m_rect.size.height;
    m_quad.tl.x = 0, m_quad.tl.y = h;
    m_quad.bl.x = 0, m_quad.bl.y = 0;
    m_quad.tr.x = w, m_quad.tr.y = h;
    m_quad.br.x = w, m_quad.br.y = 0;
}

void Sprite::updateTexCoords() {
    if (!m_texture || m_texture->getPixelsWide() == 0 || m_texture->getPixelsHigh() == 0) return;
    const float scale = contentScaleFactor();
    const float pw = static_cast<float>(m_texture->getPixelsWide()),
                ph = static_cast<float>(m_texture->getPixelsHigh());
    // The rect is in points, with v growing downwards from its top edge. With scale 2 and a
    // texture 256 pixels wide, x = 32 and width 64 give left = 64 / 256 = 0.25 and right = 192 /
    // 256 = 0.75.
    const float left = m_rect.origin.x * scale / pw, right = (m_rect.origin.x + m_rect.size.width) * scale / pw;
    const float top = m_rect.origin.y * scale / ph, bottom = (m_rect.origin.y + m_rect.size.height) * scale / ph;
    setQuadTexCoords(m_quad, left, top, right, bottom, m_flipX, m_flipY);
}

void Sprite::updateColor() {
    Color4B c(m_color.r, m_color.g, m_color.b, m_opacity);
    // Scaling starts from m_color each time, so fading out and back in loses nothing. Colour 200
    // at opacity 128 becomes 200 * 128 / 255 = 100, rounded down; the product is an int, so it
    // does not overflow a byte.
    if (m_opacityModifyRGB) {
        c.r = static_cast<uint8_t>(c.r * m_opacity / 255);
        c.g = static_cast<uint8_t>(c.g * m_opacity / 255);
        c.b = static_cast<uint8_t>(c.b * m_opacity / 255);
    }
    m_quad.tl.color = m_quad.bl.color = m_quad.tr.color = m_quad.br.color = c;
}

void Sprite::updateQuadInBatch(const AffineTransform& toBatch, TexturedQuad& out) const {
    // Works on a copy, so m_quad stays in the sprite's own space and can be transformed afresh
    // each time.
    out = m_quad;
    for (TexturedVertex* v : {&out.tl, &out.bl, &out.tr, &out.br}) {
        Vec2 p = toBatch.apply(Vec2(v->x, v->y));
        v->x = p.x;
        v->y = p.y;
        v->z = getVertexZ();
    }
}

void Sprite::setBatchNodeRecursive(Node* node, SpriteBatchNode* batch) {
    // Batches draw sprites only, so the walk stops at any other kind of node.
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return;
    sprite->m_batchNode = batch;
    for (Node* child : sprite->getChildren()) setBatchNodeRecursive(child, batch);
}

void Sprite::onChildAdded(Node* child) {
    // Children added after the parent joined a batch must join too, or their own draw would still
    // run.
    if (m_batchNode) setBatchNodeRecursive(child, m_batchNode);
}

void Sprite::onChildRemoved(Node* child) {
    if (m_batchNode) setBatchNodeRecursive(child, nullptr);
}

void Sprite::draw() {
    if (m_batchNode) return;  // the batch draws this quad
    gl::blendFunc(m_blendFunc.src, m_blendFunc.dst);
    const bool textured = m_texture != nullptr;
    if (textured) {
        m_texture->bind();
    } else {
        // With the array left on, GL would fetch coordinates through whatever pointer the previous
        // draw left behind.
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // The pointers and the strip read four vertices in a row from tl, so TexturedQuad must keep
    // them adjacent in strip order.
    const auto* base = reinterpret_cast<const uint8_t*>(&m_quad.tl);
    glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(TexturedVertex, x));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, base + offsetof(TexturedVertex, color));
    if (textured) glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(TexturedVertex, u));
    gl::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (!textured) {  // the GL defaults every node relies on
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl::restoreDefaultBlend();
}

}  // namespace ve
