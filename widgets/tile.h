#pragma once
#include <cstdint>
#include <string>

#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"

namespace ve {
class Texture2D;
}

class TileBatchNode;

// One vertex of a tile as GL reads it, 20 bytes: position, colour, texture coordinate.
struct TileVertex {
    float x = 0, y = 0;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0, v = 0;
};
static_assert(sizeof(TileVertex) == 20, "tile buffers are handed to GL as packed 20-byte records");

// A diamond floor tile, 96 x 48 points, drawn as three textured triangles cut from a 64 x 64
// picture. In a TileBatchNode it does not draw itself: before each draw of its batch it writes
// its nine vertices, moved into the batch's space, into its slot of the batch's buffer, and
// only when it changed since. Anchor point (0.5, 0): the middle of its lower edge.
class Tile : public ve::Node, public ve::RGBAProtocol {
public:
    static constexpr int kVertexCount = 9;
    static constexpr float kWidth = 96, kHeight = 48;

    // Null when the picture does not load.
    static Tile* tileWithFile(const std::string& path);
    // A tile without a picture (draws nothing until given one through initWithFile).
    static Tile* create();
    bool init() override;
    bool initWithFile(const std::string& path);

    ve::Texture2D* getTexture() const { return m_texture; }

    void useBatchNode(TileBatchNode* batch) { m_batchNode = batch; }
    void useSelfRender() { m_batchNode = nullptr; }
    TileBatchNode* getBatchNode() const { return m_batchNode; }
    uint32_t getAtlasIndex() const { return m_atlasIndex; }
    void setAtlasIndex(uint32_t index) { m_atlasIndex = index; }
    bool isDirty() const { return m_dirty; }
    // A batched tile made dirty tells its batch, which then visits only the tiles that changed.
    void setDirty(bool dirty);

    // Batched and dirty: writes the tile's vertices in batch space into its slot (all at
    // (0, 0) while hidden), then is clean. Nothing otherwise.
    void updateTransform();

    bool isFlipX() const { return m_flipX; }
    void setFlipX(bool flip);
    bool isFlipY() const { return m_flipY; }
    void setFlipY(bool flip);

    // Colours are never premultiplied: the opacity goes into the alpha of each vertex.
    const ve::Color3B& getColor() const override { return m_color; }
    void setColor(const ve::Color3B& color) override;
    uint8_t getOpacity() const override { return m_opacity; }
    void setOpacity(uint8_t opacity) override;
    bool getIsOpacityModifyRGB() const { return false; }
    void setIsOpacityModifyRGB(bool) {}

    // The vertices in the tile's own space: the template, flipped, with colour and opacity.
    const TileVertex* getVertices() const { return m_vertices; }

    // Everything that moves or hides the tile makes it dirty.
    void setPosition(const ve::Vec2& p) override;
    void setRotation(float degrees) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setSkewX(float degrees) override;
    void setSkewY(float degrees) override;
    void setVertexZ(float z) override;
    void setAnchorPoint(const ve::Vec2& anchor) override;
    void setVisible(bool visible) override;
    using ve::Node::setPosition;

    // Drawing on its own, when not in a batch.
    void draw() override;

protected:
    Tile() = default;
    ~Tile() override;

private:
    void applyColor();

    ve::Texture2D* m_texture = nullptr;
    uint8_t m_opacity = 255;
    ve::Color3B m_color;
    TileVertex m_vertices[kVertexCount];
    friend class TileBatchNode;
    TileBatchNode* m_batchNode = nullptr;  // not held: the batch is the tile's parent
    TileBatchNode* m_queuedIn = nullptr;   // the batch whose list of changed tiles holds this one
    uint32_t m_atlasIndex = 0;
    bool m_dirty = false;
    bool m_flipX = false, m_flipY = false;
};
