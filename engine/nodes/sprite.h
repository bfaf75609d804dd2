#pragma once
#include <string>

#include "engine/nodes/blend_protocol.h"
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"
#include "engine/nodes/textured_quad.h"

namespace ve {

class SpriteBatchNode;
class Texture2D;

// A textured rectangle: a texture rectangle (in points of the texture's content, origin at
// the picture's top-left corner, y down) drawn over the node's content size, which is the
// rectangle's size. Anchor point (0.5, 0.5). Inside a SpriteBatchNode it does not draw itself:
// the batch asks it for its quad in batch space.
class Sprite : public Node, public TextureProtocol, public RGBAProtocol {
public:
    static Sprite* create();
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);
    // Through the texture cache; null when the file does not load.
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);

    bool init() override;
    bool initWithTexture(Texture2D* texture);  // the whole content
    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithFile(const std::string& file);
    bool initWithFile(const std::string& file, const Rect& rect);

    // Also picks the blend function and opacity handling that fit the texture's alpha.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return m_texture; }
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return m_rect; }

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }

    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override { return m_color; }
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override { return m_opacity; }
    // On: the drawn colour is multiplied by the opacity (for premultiplied textures).
    void setOpacityModifyRGB(bool on) override;
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }

    void setBlendFunc(const BlendFunc& f) override { m_blendFunc = f; }
    const BlendFunc& getBlendFunc() const override { return m_blendFunc; }

    // Corners in the sprite's own space.
    const TexturedQuad& getQuad() const { return m_quad; }
    SpriteBatchNode* getBatchNode() const { return m_batchNode; }
    // Writes this sprite's quad, moved into batch space by `toBatch`.
    void updateQuadInBatch(const AffineTransform& toBatch, TexturedQuad& out) const;

    void draw() override;

protected:
    Sprite() = default;
    ~Sprite() override;
    void onChildAdded(Node* child) override;
    void onChildRemoved(Node* child) override;

private:
    friend class SpriteBatchNode;
    // Sets the batch on this sprite and every sprite below it.
    static void setBatchNodeRecursive(Node* node, SpriteBatchNode* batch);

    bool setUp(Texture2D* texture, const Rect& rect);
    void updateVertices();
    void updateTexCoords();
    void updateColor();

    Texture2D* m_texture = nullptr;
    Rect m_rect;
    bool m_flipX = false, m_flipY = false;
    Color3B m_color;
    uint8_t m_opacity = 255;
    bool m_opacityModifyRGB = false;
    BlendFunc m_blendFunc;
    TexturedQuad m_quad;
    SpriteBatchNode* m_batchNode = nullptr;  // not retained: the batch is an ancestor
};

}  // namespace ve
