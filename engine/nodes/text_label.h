#pragma once
#include <string>

#include "engine/base/ref.h"
#include "engine/nodes/blend_protocol.h"
#include "engine/nodes/node.h"
#include "engine/nodes/rgba_protocol.h"
#include "engine/textures/text_layout.h"
#include "engine/textures/texture2d.h"

namespace ve {

// A text drawn with FreeType and HarfBuzz (fonts: FontLibrary) into a texture of its own,
// shown through an internal text sprite. The texture is made again only when the text, the
// font, its size, the dimensions or the alignments change, so a label that stays the same
// costs what a sprite costs each frame. After a lost GL context the texture comes back with
// every other texture (it keeps its rendered picture).
//
// Dimensions: the box the text is laid out in, in points. A width wraps the lines inside it
// (and aligns them); a height fixes the box's height and places the block of lines in it. A
// dimension of 0 follows the text. The content size is the box: the text's own size where a
// dimension is 0. Setting the content size from outside sets the dimensions.
// Anchor point (0.5, 0.5); colour white.
class TextLabel : public Node, public RGBAProtocol, public BlendProtocol {
public:
    static constexpr float kDefaultFontSize = 12;

    static TextLabel* create();
    static TextLabel* create(const std::string& text, const std::string& fontName, float fontSize);
    static TextLabel* create(const std::string& text, const Size& dimensions, TextAlignment alignment,
                             const std::string& fontName, float fontSize);
    bool init() override;
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize);
    bool initWithString(const std::string& text, const Size& dimensions, TextAlignment alignment,
                        const std::string& fontName, float fontSize);

    // UTF-8; invalid bytes are drawn as U+FFFD.
    virtual void setString(const std::string& text);
    const std::string& getString() const { return m_string; }
    // A content file (.ttf, .otf, .ttc) or a family name; empty for the default font.
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const { return m_fontName; }
    // In points; a size below 1 (or not a number) is taken as 1.
    void setFontSize(float size);
    float getFontSize() const { return m_fontSize; }
    virtual void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return m_dimensions; }
    void setHorizontalAlignment(TextAlignment alignment);
    TextAlignment getHorizontalAlignment() const { return m_alignment; }
    void setVerticalAlignment(VerticalTextAlignment alignment);
    VerticalTextAlignment getVerticalAlignment() const { return m_verticalAlignment; }
    // On: a text wider than the dimensions' width is drawn on one line in a smaller font,
    // the largest that fits (never below 1 pixel). Off by default.
    void setAutoResize(bool on);
    bool isAutoResize() const { return m_autoResize; }
    // The size the text is drawn with: the font size, or less when auto-resized.
    float getRenderedFontSize() const { return m_renderedFontSize; }

    // The text's own extent in points: its widest line, and its lines' height.
    const Size& getTextSize() const { return m_textSize; }
    // The height the label's font, at the size drawn, gives to the text "A" (one line).
    float getFontHeight() const;
    static float fontHeight(const std::string& fontName, float fontSize);

    // The rendered text; the engine's empty texture while there is no text.
    Texture2D* getTexture() const { return m_texture.get(); }

    // The node that shows the texture: a Sprite unless replaced. A replacement must also be a
    // TextureProtocol and an RGBAProtocol (false otherwise); it keeps the colour, opacity and
    // blend function the label had. It is drawn at the label's origin, over the content size.
    bool setTextSprite(Node* sprite);
    Node* getTextSprite() const { return m_textSprite.get(); }

    // Colour, opacity and blending are the text sprite's.
    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override;
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override;
    void setOpacityModifyRGB(bool on) override;
    bool isOpacityModifyRGB() const override;
    void setBlendFunc(const BlendFunc& f) override;
    const BlendFunc& getBlendFunc() const override;

    void draw() override;
    void onContentSizeChanged() override;

protected:
    TextLabel() = default;
    ~TextLabel() override = default;
    // True while the label sets its own content size after rendering.
    bool isSizingFromText() const { return m_sizingFromText; }
    // Off: the lines are never wrapped at the dimensions' width, only aligned in it (one-line
    // entry fields). On by default.
    void setWrapsLines(bool on);

private:
    // Sets a property that shapes the texture and renders again when it changed.
    template <class T>
    void change(T& property, const T& value) {
        if (property == value) return;
        property = value;
        render();
    }
    void render();
    // Shows the texture over `size` (points).
    void showTexture(const Size& size);

    std::string m_string;
    std::string m_fontName;
    float m_fontSize = kDefaultFontSize;
    float m_renderedFontSize = kDefaultFontSize;
    Size m_dimensions;
    TextAlignment m_alignment = TextAlignment::kLeft;
    VerticalTextAlignment m_verticalAlignment = VerticalTextAlignment::kTop;
    bool m_autoResize = false;
    bool m_wrapsLines = true;
    Size m_textSize;
    bool m_sizingFromText = false;
    bool m_initialised = false;
    RefPtr<Texture2D> m_texture;
    RefPtr<Node> m_textSprite;
    TextureProtocol* m_spriteTexture = nullptr;
    RGBAProtocol* m_spriteColor = nullptr;
};

}  // namespace ve
