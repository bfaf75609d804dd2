#pragma once
#include <string>
#include <vector>

#include "engine/nodes/sprite.h"
#include "engine/nodes/sprite_batch_node.h"
#include "engine/nodes/text_label.h"

// A text label with an optional outline ("stroke"): 36 copies of the rendered text in the
// stroke colour around it (three rings), the text itself on top, drawn in one batch. Always
// drawn at whole pixels. The stroke settings stay when the stroke is removed, and every new
// text (and every change of size) builds the stroke again while they are on.
class StylishLabelTTF : public ve::TextLabel {
public:
    static constexpr size_t kStrokeCopies = 36;

    static StylishLabelTTF* labelWithString(const std::string& text, const ve::Size& dimensions,
                                            ve::TextAlignment alignment, const std::string& fontName, float fontSize);
    static StylishLabelTTF* labelWithString(const std::string& text, const std::string& fontName, float fontSize);
    static StylishLabelTTF* labelWithoutString(const ve::Size& dimensions, ve::TextAlignment alignment,
                                               const std::string& fontName, float fontSize);
    // No text yet; the text sprite is a StretchedSprite on the empty texture, the content size
    // is `dimensions`, and the rest is kept for the first setString.
    bool initWithoutString(const ve::Size& dimensions, ve::TextAlignment alignment, const std::string& fontName,
                           float fontSize);

    // The offsets of the copies for a stroke of width 1: rings of radius 1, 2/3 and 1/3 with
    // 18, 12 and 6 offsets, the outer ring first, each starting straight up and turning clockwise.
    static const std::vector<ve::Vec2>& strokePositions();

    // Remembers the stroke and builds it on the current text (without a text, on the next one).
    void addStroke(float width, const ve::Color3B& color);
    // Drops the copies; the settings stay, so the next text is stroked again.
    void removeStroke();
    bool isStrokeEnabled() const { return m_strokeEnabled; }
    const ve::Color3B& getStrokeColor() const { return m_strokeColor; }
    float getStrokeWidth() const { return m_strokeWidth; }
    ve::SpriteBatchNode* getStrokeBatch() const { return m_strokeBatch.get(); }
    ve::Sprite* getStrokeTop() const { return m_strokeTop; }

    void setString(const std::string& text) override;
    // Sets the content size, which is the box the text is laid out in.
    void setDimensions(const ve::Size& size) override { setContentSize(size); }
    // The text on top of the stroke follows the label's colour and opacity; the copies keep
    // the stroke colour and stay opaque.
    void setColor(const ve::Color3B& color) override;
    void setOpacity(uint8_t opacity) override;

    void draw() override;
    void onContentSizeChanged() override;

protected:
    StylishLabelTTF() = default;
    ~StylishLabelTTF() override = default;

private:
    bool m_strokeEnabled = false;
    ve::Color3B m_strokeColor{0, 0, 0};
    float m_strokeWidth = 0;
    ve::Sprite* m_strokeTop = nullptr;  // in the batch
    ve::RefPtr<ve::SpriteBatchNode> m_strokeBatch;
    static std::vector<ve::Vec2> s_strokePositions;
};
