/*
 * Keeps the vertices of its tiles in one client-memory array and draws them with a single call.
 * Adding or removing a child opens or closes a slot and renumbers the tiles behind it. Changed
 * tiles wait in a list; draw() empties it, letting each tile still in the batch rewrite its slot,
 * then drawTiles() uploads the array if it is dirty. The class-wide list of live batches serves
 * the check for repeated buffer names and setAllVBODirty().
 */
#include "widgets/tile_batch_node.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/base/log.h"
#include "engine/gl/gl_ext.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

std::vector<TileBatchNode*> TileBatchNode::s_batchNodes;
bool TileBatchNode::s_disableVBO = false;

namespace {
constexpr size_t kTileBytes = sizeof(TileVertex) * Tile::kVertexCount;
constexpr GLsizei kStride = sizeof(TileVertex);
}  // namespace

TileBatchNode* TileBatchNode::batchNodeWithFile(const std::string& path) {
    auto* batch = new TileBatchNode();
    return ve::autoreleasedIfInit(batch, batch->initWithFile(path));
}

TileBatchNode* TileBatchNode::create() {
    auto* batch = new TileBatchNode();
    return ve::autoreleasedIfInit(batch, batch->init());
}

TileBatchNode::TileBatchNode() {
    glGenBuffers(1, &m_vbo);
    // Names live in their GL context: after a new context, a new batch can be given the name
    // an older batch still holds. Client memory is the only safe way from then on.
    if (!s_disableVBO && m_vbo != 0) {
        for (const TileBatchNode* other : s_batchNodes) {
            if (other->m_vbo == m_vbo) {
                ve::log("vbo disabled");
                s_disableVBO = true;
                break;
            }
        }
    }
    // Joins the list after the comparison, otherwise the batch would find its own name and switch
    // buffer objects off.
    s_batchNodes.push_back(this);
}

TileBatchNode::~TileBatchNode() {
    for (Tile* tile : m_changed) {
        if (tile->m_queuedIn == this) tile->m_queuedIn = nullptr;
        tile->release();
    }
    // Tiles held elsewhere can outlive the batch, and their pointer to it is not counted, so it is
    // cleared here.
    for (ve::Node* child : getChildren()) static_cast<Tile*>(child)->useSelfRender();
    ve::safeRelease(m_texture);
    std::free(m_buffer);
    if (m_vbo) glDeleteBuffers(1, &m_vbo);
    s_batchNodes.erase(std::remove(s_batchNodes.begin(), s_batchNodes.end(), this), s_batchNodes.end());
}

bool TileBatchNode::initWithFile(const std::string& path) {
    return initWithTexture(ve::TextureCache::getInstance()->addImage(path));
}

bool TileBatchNode::initWithTexture(ve::Texture2D* texture) {
    if (!texture || !Node::init()) return false;
    // Retained before the old one is released, so that passing the texture already in use cannot
    // free it.
    ve::safeRetain(texture);
    ve::safeRelease(m_texture);
    m_texture = texture;
    return true;
}

void TileBatchNode::addChild(ve::Node* child, int zOrder, int tag) {
    auto* tile = dynamic_cast<Tile*>(child);
    if (!tile) {
        if (child) ve::log("TileBatchNode: only tiles can be added");
        return;
    }
    // insertChild() runs inside this call through onChildAdded() and marks the tile as batched
    // only after finding room, which is what the check below reads.
    Node::addChild(child, zOrder, tag);
    // No room for its records (out of memory): the tile does not stay.
    if (tile->getParent() == this && tile->getBatchNode() != this) {
        ve::log("TileBatchNode: no room for another tile");
        Node::removeChild(tile, true);
    }
}

void TileBatchNode::onChildAdded(ve::Node* child) {
    const auto& children = getChildren();
    const auto position = std::find(children.begin(), children.end(), child) - children.begin();
    insertChild(static_cast<Tile*>(child), static_cast<uint32_t>(position));
}

void TileBatchNode::onChildRemoved(ve::Node* child) {
    auto* tile = static_cast<Tile*>(child);
    // A tile refused for lack of room, or already taken out by removeTileFromAtlas(), has no slot
    // to close.
    if (tile->getBatchNode() != this) return;
    // The child is already out of the list: the later tiles now start at its old position.
    const uint32_t index = tile->getAtlasIndex();
    // With four tiles and index 1, the records of slots 2 and 3 move to 1 and 2, and the children
    // now at those positions are renumbered to match.
    removeTriangle(index);
    tile->useSelfRender();
    shiftAtlasIndices(index, -1);
}

void TileBatchNode::reorderChild(ve::Node* child, int zOrder) {
    if (!child || child->getParent() != this || zOrder == child->getZOrder()) return;
    // removeChild() drops the batch's reference, which may be the last; this one keeps the child
    // alive until it is added again.
    ve::RefPtr<ve::Node> hold(child);
    const int tag = child->getTag();
    removeChild(child, false);
    addChild(child, zOrder, tag);
}

void TileBatchNode::removeChildAtIndex(size_t index, bool cleanup) {
    if (index < getChildren().size()) removeChild(getChildren()[index], cleanup);
}

void TileBatchNode::shiftAtlasIndices(size_t fromPosition, int delta) {
    const auto& children = getChildren();
    for (size_t k = fromPosition; k < children.size(); ++k) {
        auto* tile = static_cast<Tile*>(children[k]);
        tile->setAtlasIndex(static_cast<uint32_t>(static_cast<int64_t>(tile->getAtlasIndex()) + delta));
    }
}

// Expects the tile to be among the children at this position already, since the renumbering starts
// one past it. The batch is set before setDirty(), so that the tile reports to this batch and its
// slot is written at the next draw. On false the tile is unchanged.
bool TileBatchNode::insertChild(Tile* tile, uint32_t index) {
    if (m_count == m_capacity && !increaseCapacity()) return false;
    tile->useBatchNode(this);
    tile->setAtlasIndex(index);
    tile->setDirty(true);
    addTriangle(index);
    shiftAtlasIndices(static_cast<size_t>(index) + 1, +1);
    return true;
}

bool TileBatchNode::increaseCapacity() {
    // Grows by about a third, rounded down, yet by at least one: 0, 1, 2, 4, 6, 9.
    const uint32_t capacity = ((m_capacity + 1) * 4) / 3;
    auto* grown = static_cast<TileVertex*>(std::realloc(m_buffer, capacity * kTileBytes));
    if (!grown) {
        std::free(m_buffer);
        m_buffer = nullptr;
        m_count = m_capacity = 0;
        return false;
    }
    // A slot is always written by its tile before it is drawn; zeroes keep the rest defined.
    std::memset(reinterpret_cast<uint8_t*>(grown) + m_capacity * kTileBytes, 0, (capacity - m_capacity) * kTileBytes);
    m_buffer = grown;
    m_capacity = capacity;
    m_dirty = true;
    return true;
}

void TileBatchNode::addTriangle(uint32_t index) {
    if (m_count >= m_capacity) return;
    index = std::min(index, m_count);
    TileVertex* slot = m_buffer + static_cast<size_t>(index) * Tile::kVertexCount;
    // The ranges overlap, hence memmove. With five tiles and index 2, three slots (540 bytes) move
    // up by one; slot 2 keeps its old bytes until the new tile writes it.
    if (index < m_count) std::memmove(slot + Tile::kVertexCount, slot, (m_count - index) * kTileBytes);
    ++m_count;
    m_dirty = true;
}

void TileBatchNode::removeTriangle(uint32_t index) {
    if (index >= m_count) return;
    // Lowered first, so that m_count - index below counts the slots behind the removed one: five
    // tiles and index 2 leave 4 - 2 = 2 to move.
    --m_count;
    TileVertex* slot = m_buffer + static_cast<size_t>(index) * Tile::kVertexCount;
    if (index < m_count) std::memmove(slot, slot + Tile::kVertexCount, (m_count - index) * kTileBytes);
    m_dirty = true;
}

void TileBatchNode::updateTriangles(const TileVertex* vertices, uint32_t index) {
    if (index >= m_count) return;
    std::memcpy(m_buffer + static_cast<size_t>(index) * Tile::kVertexCount, vertices, kTileBytes);
    m_dirty = true;
}

void TileBatchNode::removeTileFromAtlas(Tile* tile) {
    if (!tile || tile->getBatchNode() != this) return;
    removeTriangle(tile->getAtlasIndex());
    tile->useSelfRender();
    const auto& children = getChildren();
    const auto it = std::find(children.begin(), children.end(), tile);
    // Unlike in onChildRemoved(), the tile is still among the children, so the later ones start
    // one position further on.
    if (it != children.end()) shiftAtlasIndices(static_cast<size_t>(it - children.begin()) + 1, -1);
}

void TileBatchNode::visit() {
    if (!isVisible()) return;
    // The tiles are drawn from the buffer only: children are not visited.
    glPushMatrix();
    transform();
    draw();
    glPopMatrix();
}

void TileBatchNode::queueChanged(Tile* tile) {
    tile->retain();
    tile->m_queuedIn = this;
    m_changed.push_back(tile);
}

void TileBatchNode::draw() {
    // Each changed tile writes its slot (the others have nothing to write); one that left the
    // batch meanwhile writes nothing here.
    std::vector<Tile*> changed;
    // Taken out first: a tile that becomes dirty during the loop then joins m_changed without
    // disturbing the iteration.
    changed.swap(m_changed);
    for (Tile* tile : changed) {
        if (tile->m_queuedIn == this) {
            // Cleared before the update, so that a change made from then on can queue the tile
            // again.
            tile->m_queuedIn = nullptr;
            if (tile->getBatchNode() == this) tile->updateTransform();
        }
        tile->release();
    }
    changed.clear();
    if (m_changed.empty()) changed.swap(m_changed);  // the list's memory is kept for the next frames
    drawTiles();
}

void TileBatchNode::drawTiles() {
    ve::gl::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (m_texture) m_texture->bind();
    // Offsets into the bound buffer object, or pointers into the buffer in client memory.
    uintptr_t base = 0;
    if (s_disableVBO) {
        base = reinterpret_cast<uintptr_t>(m_buffer);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        if (m_dirty) {
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_count * kTileBytes), m_buffer, GL_DYNAMIC_DRAW);
            ++m_uploads;
        }
    }
    m_dirty = false;
    // With a buffer object the colour pointer is simply 8; in client memory it is the array's
    // address plus 8.
    auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    glVertexPointer(2, GL_FLOAT, kStride, at(offsetof(TileVertex, x)));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, at(offsetof(TileVertex, r)));
    glTexCoordPointer(2, GL_FLOAT, kStride, at(offsetof(TileVertex, u)));
    ve::gl::drawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_count * Tile::kVertexCount));
    // While a buffer stays bound, GL takes later client-memory pointers as offsets into it.
    if (!s_disableVBO) glBindBuffer(GL_ARRAY_BUFFER, 0);
    ve::gl::restoreDefaultBlend();
}

void TileBatchNode::setAllVBODirty() {
    // Marking is enough, because the vertices also live in client memory and the next draw sends
    // them all again.
    for (TileBatchNode* batch : s_batchNodes) batch->m_dirty = true;
}
