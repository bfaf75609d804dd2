#pragma once
#include <GLES/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/nodes/node.h"
#include "widgets/tile.h"

namespace ve {
class Texture2D;
}

// Draws its tiles, which share one picture, with one draw call. The buffer holds nine vertex
// records per tile in the order of the children (a child at position k has atlas index k and
// the records of slot k); each tile rewrites its slot only when it changed, and the buffer goes
// to a GL buffer object only when something changed. A tile that changes puts itself on the
// batch's list of changed tiles, so a draw visits those and not every child. Only tiles may be
// added. Main (GL) thread.
class TileBatchNode : public ve::Node {
public:
    // Null when the picture does not load.
    static TileBatchNode* batchNodeWithFile(const std::string& path);
    // A batch without a picture (see initWithTexture).
    static TileBatchNode* create();
    bool initWithFile(const std::string& path);
    // False for a null texture.
    bool initWithTexture(ve::Texture2D* texture);

    ve::Texture2D* getTexture() const { return m_texture; }

    using ve::Node::addChild;
    // Tiles only; anything else is refused with a log line.
    void addChild(ve::Node* child, int zOrder, int tag) override;
    // Nothing for the z the child has; otherwise the child moves to its new place, in the
    // children and in the buffer.
    void reorderChild(ve::Node* child, int zOrder) override;
    void removeChildAtIndex(size_t index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) { removeAllChildren(cleanup); }

    // Buffer management, by slot (counted in tiles).
    bool insertChild(Tile* tile, uint32_t index);
    bool increaseCapacity();
    void addTriangle(uint32_t index);
    void removeTriangle(uint32_t index);
    // Copies nine records into a slot; a slot past the count is ignored.
    void updateTriangles(const TileVertex* vertices, uint32_t index);
    void removeTileFromAtlas(Tile* tile);

    uint32_t getCount() const { return m_count; }
    uint32_t getCapacity() const { return m_capacity; }
    const TileVertex* getBuffer() const { return m_buffer; }
    bool isDirty() const { return m_dirty; }
    // Whole-buffer uploads to the buffer object since creation.
    uint64_t getUploadCount() const { return m_uploads; }
    // Tiles that changed since the last draw (a tile that left the batch may still be counted).
    size_t getChangedCount() const { return m_changed.size(); }

    void visit() override;
    void draw() override;
    void drawTiles();

    // Every batch uploads its whole buffer at its next draw (a new GL context).
    static void setAllVBODirty();
    // Set once two live batches were given the same buffer name: from then on every batch of
    // the process draws from client memory.
    static bool isVBODisabled() { return s_disableVBO; }

protected:
    TileBatchNode();
    ~TileBatchNode() override;
    void onChildAdded(ve::Node* child) override;
    void onChildRemoved(ve::Node* child) override;

private:
    friend class Tile;
    // Called by a batched tile made dirty (once until the next draw).
    void queueChanged(Tile* tile);
    void shiftAtlasIndices(size_t fromPosition, int delta);

    ve::Texture2D* m_texture = nullptr;
    GLuint m_vbo = 0;
    bool m_dirty = true;
    TileVertex* m_buffer = nullptr;  // m_capacity x 9 records
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint64_t m_uploads = 0;
    // Each held, so that one removed and destroyed before the draw is never reached freed.
    std::vector<Tile*> m_changed;

    static std::vector<TileBatchNode*> s_batchNodes;
    static bool s_disableVBO;
};
