#pragma once
#include <cstdint>
#include <string>

#include "engine/nodes/blend_protocol.h"
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"
#include "engine/nodes/textured_quad.h"

namespace ve {
class Texture2D;
}

// One whole texture drawn as a single quad stretched over the content size, with flips,
// colour, opacity and a blend function. Anchor point (0.5, 0.5).
class StretchedSprite : public ve::Node, public ve::TextureProtocol, public ve::RGBAProtocol {
public:
    // Null for an empty file name, a file that does not load or a null texture. Without a
    // size the content size is the texture's.
    static StretchedSprite* spriteWithFile(const std::string& file);
    static StretchedSprite* spriteWithFile(const std::string& file, const ve::Size& size);
    static StretchedSprite* spriteWithTexture(ve::Texture2D* texture);
    static StretchedSprite* spriteWithTexture(ve::Texture2D* texture, const ve::Size& size);

    // White, opaque, no texture, blend (ONE, ONE_MINUS_SRC_ALPHA), opacity modifies colour.
    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithFile(const std::string& file, const ve::Size& size);
    bool initWithTexture(ve::Texture2D* texture);
    bool initWithTexture(ve::Texture2D* texture, const ve::Size& size);

    uint8_t getOpacity() const override { return m_opacity; }
    void setOpacity(uint8_t opacity) override;
    // The colour as last set when opacity modifies colour, else the colour drawn.
    const ve::Color3B& getColor() const override;
    void setColor(const ve::Color3B& color) override;
    const ve::BlendFunc& getBlendFunc() const override { return m_blendFunc; }
    void setBlendFunc(const ve::BlendFunc& f) override { m_blendFunc = f; }
    void setIsOpacityModifyRGB(bool on);
    bool getIsOpacityModifyRGB() const { return m_opacityModifyRGB; }
    void setOpacityModifyRGB(bool on) override { setIsOpacityModifyRGB(on); }
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }
    // Keeps one reference; the blend function and opacity handling follow the texture's alpha.
    void setTexture(ve::Texture2D* texture) override;
    ve::Texture2D* getTexture() const override { return m_texture; }

    void setFlipX(bool flip);
    bool isFlipX() const { return m_flipX; }
    void setFlipY(bool flip);
    bool isFlipY() const { return m_flipY; }

    // Vertex colours from the colour drawn and the opacity.
    void updateColor();
    // The used part of a padded texture, mirrored by the flips.
    void updateTextureCoords();
    // Premultiplied textures: (ONE, ONE_MINUS_SRC_ALPHA) and opacity modifies colour;
    // others and none: (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), colour left alone.
    void updateBlendFunc();

    // Corners top-left, bottom-left, top-right, bottom-right in the node's space.
    const ve::TexturedQuad& getQuad() const { return m_quad; }

    void draw() override;
    void onContentSizeChanged() override;

protected:
    StretchedSprite() = default;
    ~StretchedSprite() override;

private:
    void updateVertices();

    uint8_t m_opacity = 255;
    ve::Color3B m_color;
    ve::BlendFunc m_blendFunc;
    ve::Texture2D* m_texture = nullptr;
    ve::TexturedQuad m_quad;
    ve::Color3B m_colorUnmodified;
    bool m_opacityModifyRGB = true;
    bool m_flipX = false, m_flipY = false;
};
