#pragma once
#include <GLES/gl.h>

#include <string>
#include <vector>

#include "engine/nodes/node.h"
#include "engine/nodes/textured_quad.h"

namespace ve {

class Sprite;
class Texture2D;

// Draws all its sprites, nested sprite children included, from one texture in one draw call.
// Order and visibility are those of a normal visit; each sprite's quad is rebuilt in batch
// space every frame from the cached node transforms. Only sprites may be added.
class SpriteBatchNode : public Node {
public:
    static constexpr unsigned kDefaultCapacity = 29;

    static SpriteBatchNode* createWithTexture(Texture2D* texture, unsigned capacity = kDefaultCapacity);
    // Through the texture cache; null when the file does not load.
    static SpriteBatchNode* create(const std::string& file, unsigned capacity = kDefaultCapacity);
    bool initWithTexture(Texture2D* texture, unsigned capacity);
    bool initWithFile(const std::string& file, unsigned capacity);

    Texture2D* getTexture() const { return m_texture; }
    void setTexture(Texture2D* texture);
    void setBlendFunc(const BlendFunc& f) { m_blendFunc = f; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }

    using Node::addChild;
    void addChild(Node* child, int zOrder, int tag) override;

    void visit() override;
    void draw() override;
    // Quads drawn by the last draw.
    size_t getQuadCount() const { return m_quadCount; }

protected:
    SpriteBatchNode() = default;
    ~SpriteBatchNode() override;
    void onChildAdded(Node* child) override;
    void onChildRemoved(Node* child) override;

private:
    void appendQuads(Sprite* sprite, const AffineTransform& parentToBatch);
    void reserveQuads(size_t count);

    Texture2D* m_texture = nullptr;
    BlendFunc m_blendFunc;
    std::vector<TexturedQuad> m_quads;
    std::vector<uint16_t> m_indices;
    size_t m_quadCount = 0;
};

}  // namespace ve
