/*
 * Draws a diamond-shaped tile as three textured triangles, either by itself or as part of a batch
 * node. The vertices are kept in the tile's own space with flips and colour already applied. A
 * change marks the tile dirty and queues it with its batch; updateTransform() then applies the
 * node's transform to a copy of the vertices and writes it to the tile's slot there. Drawn alone,
 * the tile hands its untransformed vertices to GL instead.
 */
#include "widgets/tile.h"

#include <GLES/gl.h>

#include <cstddef>

#include "engine/gl/gl_ext.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "widgets/tile_batch_node.h"

namespace {

// The diamond in the tile's own pixels (x right, y up) and where each corner sits in the
// 64 x 64 picture (fractions, v down from the top): the left half, the lower right quarter
// and the upper right quarter.
struct TemplateVertex {
    float x, y, u, v;
};
// Each row is one triangle. Neighbouring triangles meet in the tile but lie apart in the picture,
// so shared corners are repeated with other texture coordinates: (48, 0) is at (51, 50) for the
// left half and at (1, 25) for the lower right quarter.
constexpr TemplateVertex kTemplate[Tile::kVertexCount] = {
    {48, 0, 51 / 64.f, 50 / 64.f}, {48, 48, 51 / 64.f, 2 / 64.f},  {0, 24, 3 / 64.f, 26 / 64.f},
    {48, 24, 1 / 64.f, 1 / 64.f},  {48, 0, 1 / 64.f, 25 / 64.f},   {96, 24, 49 / 64.f, 1 / 64.f},
    {48, 24, 1 / 64.f, 51 / 64.f}, {96, 24, 49 / 64.f, 51 / 64.f}, {48, 48, 1 / 64.f, 27 / 64.f},
};

constexpr GLsizei kStride = sizeof(TileVertex);

}  // namespace

Tile* Tile::tileWithFile(const std::string& path) {
    auto* tile = new Tile();
    return ve::autoreleasedIfInit(tile, tile->initWithFile(path));
}

Tile* Tile::create() {
    auto* tile = new Tile();
    return ve::autoreleasedIfInit(tile, tile->init());
}

Tile::~Tile() { ve::safeRelease(m_texture); }

bool Tile::init() {
    if (!Node::init()) return false;
    // A padded texture shows the picture in its used part only.
    const float maxS = m_texture ? m_texture->getMaxS() : 1, maxT = m_texture ? m_texture->getMaxT() : 1;
    for (int i = 0; i < kVertexCount; ++i) {
        TileVertex& v = m_vertices[i];
        // The flips are applied here too, so initialising again, as with a new file, keeps the
        // tile's orientation.
        v.x = m_flipX ? kWidth - kTemplate[i].x : kTemplate[i].x;
        v.y = m_flipY ? kHeight - kTemplate[i].y : kTemplate[i].y;
        v.u = kTemplate[i].u * maxS;
        v.v = kTemplate[i].v * maxT;
    }
    applyColor();
    setContentSize(ve::Size(kWidth, kHeight));
    setAnchorPoint(ve::Vec2(0.5f, 0));
    return true;
}

bool Tile::initWithFile(const std::string& path) {
    ve::Texture2D* texture = ve::TextureCache::getInstance()->addImage(path);
    if (!texture) return false;
    // Retained before the old one is released, so loading the same file again cannot free the
    // texture in between.
    texture->retain();
    ve::safeRelease(m_texture);
    m_texture = texture;
    // Runs after the texture is stored, because init() scales the texture coordinates by its used
    // part.
    return init();
}

void Tile::setDirty(bool dirty) {
    m_dirty = dirty;
    // A tile already queued in this batch is not queued again, so several changes before one
    // update take one entry. Clearing the flag does not touch the queue.
    if (dirty && m_batchNode && m_queuedIn != m_batchNode) m_batchNode->queueChanged(this);
}

void Tile::applyColor() {
    for (TileVertex& v : m_vertices) {
        v.r = m_color.r;
        v.g = m_color.g;
        v.b = m_color.b;
        v.a = m_opacity;
    }
    // Colours travel in the vertices, so a batched tile has to send them again like a move.
    setDirty(true);
}

void Tile::setColor(const ve::Color3B& color) {
    m_color = color;
    applyColor();
}

void Tile::setOpacity(uint8_t opacity) {
    m_opacity = opacity;
    applyColor();
}

void Tile::setFlipX(bool flip) {
    // The mirroring below works on the current vertices, so running it for an unchanged value
    // would turn the tile back.
    if (flip == m_flipX) return;
    m_flipX = flip;
    setDirty(true);
    for (TileVertex& v : m_vertices) v.x = kWidth - v.x;
}

void Tile::setFlipY(bool flip) {
    if (flip == m_flipY) return;
    m_flipY = flip;
    setDirty(true);
    for (TileVertex& v : m_vertices) v.y = kHeight - v.y;
}

void Tile::updateTransform() {
    // A tile without a batch stays dirty, so its state is still to be sent once it has one.
    if (!m_dirty || !m_batchNode) return;
    TileVertex placed[kVertexCount];
    for (int i = 0; i < kVertexCount; ++i) {
        // Copies colours and texture coordinates along; only the positions differ from the tile's
        // own vertices, which stay untransformed for the next update.
        placed[i] = m_vertices[i];
        placed[i].x = placed[i].y = 0;  // hidden: the triangles cover nothing
    }
    if (isVisible()) {
        // The node's own transform, so a batched tile lies exactly where the same tile drawn
        // by itself would (the batch is always the parent).
        const ve::AffineTransform t = nodeToParentTransform();
        for (int i = 0; i < kVertexCount; ++i) {
            const ve::Vec2 p = t.apply(ve::Vec2(m_vertices[i].x, m_vertices[i].y));
            placed[i].x = p.x;
            placed[i].y = p.y;
        }
    }
    // The whole slot is rewritten each time, hidden or not, so other tiles keep their indices.
    m_batchNode->updateTriangles(placed, m_atlasIndex);
    m_dirty = false;
}

// A batched tile's transform is baked into the vertices it sent, so this setter and the ones below
// mark it dirty after the node has taken the new value; otherwise the batch would keep the old
// placement.
void Tile::setPosition(const ve::Vec2& p) {
    Node::setPosition(p);
    setDirty(true);
}
void Tile::setRotation(float degrees) {
    Node::setRotation(degrees);
    setDirty(true);
}
void Tile::setScaleX(float s) {
    Node::setScaleX(s);
    setDirty(true);
}
void Tile::setScaleY(float s) {
    Node::setScaleY(s);
    setDirty(true);
}
void Tile::setSkewX(float degrees) {
    Node::setSkewX(degrees);
    setDirty(true);
}
void Tile::setSkewY(float degrees) {
    Node::setSkewY(degrees);
    setDirty(true);
}
void Tile::setVertexZ(float z) {
    Node::setVertexZ(z);
    setDirty(true);
}
void Tile::setAnchorPoint(const ve::Vec2& anchor) {
    Node::setAnchorPoint(anchor);
    setDirty(true);
}
void Tile::setVisible(bool visible) {
    Node::setVisible(visible);
    // For a batched tile visibility is a vertex change: hiding collapses the triangles and showing
    // writes the real corners again.
    setDirty(true);
}

void Tile::draw() {
    // Straight alpha, matching applyColor(), which stores the colour without multiplying it by the
    // opacity.
    ve::gl::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (m_texture) m_texture->bind();
    const auto* base = reinterpret_cast<const uint8_t*>(m_vertices);
    glVertexPointer(2, GL_FLOAT, kStride, base + offsetof(TileVertex, x));
    // Reads four bytes starting at r, so r, g, b and a have to stay adjacent and in this order in
    // TileVertex; the same holds for x, y and for u, v.
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, base + offsetof(TileVertex, r));
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(TileVertex, u));
    ve::gl::drawArrays(GL_TRIANGLES, 0, kVertexCount);
    ve::gl::restoreDefaultBlend();
}
