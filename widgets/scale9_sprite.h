#pragma once
#include <cstdint>
#include <string>

#include "engine/nodes/blend_protocol.h"
#include "engine/nodes/rgba_protocol.h"
#include "engine/nodes/sprite.h"
#include "engine/nodes/sprite_batch_node.h"
#include "touch/touch_node.h"

// A nine-slice sprite: one image cut into nine pieces around a centre rectangle and laid out
// over the content size. Corners keep their size (cropped when the node is smaller than two
// corners), edges and centre stretch, or repeat as tiles. All pieces are sprites of one batch.
// Texture rectangles are in image coordinates (origin top-left, y down); positions in the
// node's space (origin bottom-left, y up).
// Colour and blend function are accepted and ignored; only the opacity is honoured.
class Scale9Sprite : public TouchNode, public ve::BlendProtocol, public ve::RGBAProtocol {
public:
    enum class Piece { TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right, Centre };

    // (x, y, w, h) is the centre rectangle in image coordinates. Null when the file does not load.
    static Scale9Sprite* spriteWithFile(const std::string& file, float x, float y, float w, float h, bool stretch);
    bool initWithFile(const std::string& file, float x, float y, float w, float h, bool stretch);

    // Debug tint of the four corners (red, green, blue, magenta from top-left to bottom-right).
    void setGuidingColor(bool on);
    bool getGuidingColor() const { return m_guidingColor; }

    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override { return m_opacity; }
    // Inert: a nine-slice sprite keeps no colour and reports white.
    void setColor(const ve::Color3B&) override {}
    const ve::Color3B& getColor() const override;
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }
    // Inert: the pieces draw with their batch's blend function; reads back as (0, 0).
    void setBlendFunc(const ve::BlendFunc&) override {}
    const ve::BlendFunc& getBlendFunc() const override;

    bool isStretch() const { return m_stretch; }
    const ve::Size& getTextureSize() const { return m_textureSize; }
    // The centre rectangle after clamping to the image.
    const ve::Rect& getCentreRect() const { return m_rects[static_cast<int>(Piece::Centre)]; }
    ve::SpriteBatchNode* getBatch() const { return m_batch; }
    // The piece sprite; edges and centre exist in stretch mode only (repeat mode draws tiles).
    ve::Sprite* getPiece(Piece piece) const { return m_pieces[static_cast<int>(piece)]; }

    void onContentSizeChanged() override;

protected:
    Scale9Sprite() = default;
    ~Scale9Sprite() override = default;

private:
    static constexpr int kPieceCount = 9;

    ve::Sprite* addPiece(const ve::Rect& rect, ve::Vec2 anchor, int z);
    void layoutStretched(float W, float H, float LN, float RN, float TN, float BN);
    void layoutTiles(float W, float H, float LN, float RN, float TN, float BN, const ve::Rect& top,
                     const ve::Rect& bottom, const ve::Rect& left, const ve::Rect& right);

    ve::Size m_textureSize;
    ve::SpriteBatchNode* m_batch = nullptr;  // a child: the child list holds it
    ve::Sprite* m_pieces[kPieceCount] = {};  // children of the batch
    ve::Rect m_rects[kPieceCount];           // texture rectangles from initialisation
    uint8_t m_opacity = 255;
    bool m_stretch = true;
    bool m_guidingColor = false;
};
