/*
 * Draws a tree of sprites with one GL call. visit() applies the node's own transform and calls
 * draw(), which walks the children and has each visible sprite write its quad in batch space into
 * m_quads; the filled part of that array then goes to GL with m_indices. Both arrays grow together
 * and are kept between frames, while m_quadCount starts again at zero on every draw. Adding or
 * removing a child sets or clears the batch pointer on its whole subtree.
 */
#include "engine/nodes/sprite_batch_node.h"

#include <algorithm>
#include <cstddef>

#include "engine/base/log.h"
#include "engine/gl/gl_ext.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

namespace ve {

namespace {
// Position, colour and texcoord are interleaved, so all three GL arrays step by one whole vertex.
constexpr GLsizei kStride = sizeof(TexturedVertex);
// 16-bit indices reach 65536 vertices: ES 1.1 has no wider index type.
constexpr size_t kMaxQuads = 65536 / 4;
}  // namespace

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, unsigned capacity) {
    auto* b = new SpriteBatchNode();
    return autoreleasedIfInit(b, b->initWithTexture(texture, capacity));
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& file, unsigned capacity) {
    auto* b = new SpriteBatchNode();
    return autoreleasedIfInit(b, b->initWithFile(file, capacity));
}

SpriteBatchNode::~SpriteBatchNode() {
    // A child retained elsewhere can outlive the batch, and its batch pointer is not retained, so
    // it is cleared here.
    for (Node* child : getChildren()) Sprite::setBatchNodeRecursive(child, nullptr);
    safeRelease(m_texture);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, unsigned capacity) {
    // A null texture fails here, which is also how initWithFile() reports a file that did not
    // load.
    if (!texture || !Node::init()) return false;
    setTexture(texture);
    // At least one quad, because appendQuads() grows by doubling and zero would stay zero.
    reserveQuads(std::max(1u, capacity));
    return true;
}

bool SpriteBatchNode::initWithFile(const std::string& file, unsigned capacity) {
    return initWithTexture(TextureCache::getInstance()->addImage(file), capacity);
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
    // Retained before the old one is released, so setting the same texture again cannot free it.
    safeRetain(texture);
    safeRelease(m_texture);
    m_texture = texture;
    const bool premultiplied = texture && texture->hasPremultipliedAlpha();
    // Replaces any blend function set earlier; a custom one has to be set after the texture.
    m_blendFunc =
        premultiplied ? BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} : BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

void SpriteBatchNode::reserveQuads(size_t count) {
    // At the cap a larger request changes nothing: 32768 is cut to 16384, which is already held.
    count = std::min(count, kMaxQuads);
    if (count <= m_quads.size()) return;
    m_quads.resize(count);
    growQuadIndices(m_indices, count);
}

void SpriteBatchNode::addChild(Node* child, int zOrder, int tag) {
    // draw() casts the children to Sprite without a check and relies on this refusal; a null child
    // is refused too.
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: only sprites can be added");
        return;
    }
    if (sprite->getTexture() != m_texture) log("SpriteBatchNode: sprite has another texture; drawn with the batch's");
    Node::addChild(child, zOrder, tag);
}

void SpriteBatchNode::onChildAdded(Node* child) { Sprite::setBatchNodeRecursive(child, this); }
void SpriteBatchNode::onChildRemoved(Node* child) { Sprite::setBatchNodeRecursive(child, nullptr); }

// Depth first, in drawing order: children with negative z, the sprite itself, then the rest. An
// invisible sprite drops its whole subtree, and so does a nested child that is not a sprite.
void SpriteBatchNode::appendQuads(Sprite* sprite, const AffineTransform& parentToBatch) {
    if (!sprite->isVisible()) return;
    const AffineTransform toBatch = parentToBatch * sprite->nodeToParentTransform();
    const std::vector<Node*>& children = sprite->getChildren();
    size_t i = 0;
    // Stops at the first child with z of 0 or more, so it relies on the children being sorted by z
    // order; the last loop goes on from the same index.
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i)
        if (auto* s = dynamic_cast<Sprite*>(children[i])) appendQuads(s, toBatch);
    // Doubles when full, for example from 29 to 58 quads. Once kMaxQuads is reached the array
    // stays as it is and further quads are left out.
    if (m_quadCount == m_quads.size()) reserveQuads(m_quads.size() * 2);
    if (m_quadCount < m_quads.size()) sprite->updateQuadInBatch(toBatch, m_quads[m_quadCount++]);
    for (; i < children.size(); ++i)
        if (auto* s = dynamic_cast<Sprite*>(children[i])) appendQuads(s, toBatch);
}

void SpriteBatchNode::visit() {
    if (!isVisible()) return;
    // Children are not visited: their quads are drawn by draw().
    glPushMatrix();
    transform();
    draw();
    glPopMatrix();
}

void SpriteBatchNode::draw() {
    m_quadCount = 0;
    // Starts from the identity because visit() has already put the batch's own transform in the GL
    // matrix.
    for (Node* child : getChildren()) appendQuads(static_cast<Sprite*>(child), AffineTransform::identity());
    if (m_quadCount == 0 || !m_texture) return;
    gl::blendFunc(m_blendFunc.src, m_blendFunc.dst);
    m_texture->bind();
    // Taken only after the quads are collected, since growing m_quads may move its storage.
    const auto* base = reinterpret_cast<const uint8_t*>(m_quads.data());
    glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(TexturedVertex, x));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, base + offsetof(TexturedVertex, color));
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(TexturedVertex, u));
    gl::drawElements(GL_TRIANGLES, static_cast<GLsizei>(m_quadCount * 6), GL_UNSIGNED_SHORT, m_indices.data());
    gl::restoreDefaultBlend();
}

}  // namespace ve
