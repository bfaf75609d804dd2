/*
 * Turns a string into an alpha-only texture and shows it through an internal sprite. The property
 * setters go through change(), which calls render() only when the value differs; render() lays out
 * the text, rasterizes it, passes the texture to showTexture() and then sets the content size.
 * Colour, opacity and blend function are held by the sprite, not by the label. Until
 * initWithString() has set m_initialised, setters only store their values.
 */
#include "engine/nodes/text_label.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/font_library.h"
#include "engine/textures/image.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

namespace ve {

namespace {

float sanitisedFontSize(float size) { return size >= 1 ? size : 1; }  // NaN too
// Negative values and NaN become 0, which means that the dimension follows the text.
float sanitisedDimension(float d) { return d > 0 ? d : 0; }

// A picture larger than the GL allows is not drawn at all (nor held in memory), and logged.
bool fitsATexture(int width, int height) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (limit <= 0) limit = 2048;  // no context: the least ES 1.1 devices offer, roughly
    // The power-of-two size is what counts: a width of 2100 needs 4096 and is refused when the
    // limit is 2048.
    if (Texture2D::nextPowerOfTwo(width) <= limit && Texture2D::nextPowerOfTwo(height) <= limit) return true;
    log("text label: %dx%d pixels of text is more than a texture holds (%d); not drawn", width, height, limit);
    return false;
}

int pixelSizeOf(float points) {
    // Capped before rounding, so a huge font size cannot overflow the integer.
    return static_cast<int>(std::lround(std::min(points * contentScaleFactor(), float(FontLibrary::kMaxPixelSize))));
}

}  // namespace

TextLabel* TextLabel::create() {
    auto* l = new TextLabel();
    return autoreleasedIfInit(l, l->init());
}

TextLabel* TextLabel::create(const std::string& text, const std::string& fontName, float fontSize) {
    auto* l = new TextLabel();
    return autoreleasedIfInit(l, l->initWithString(text, fontName, fontSize));
}

TextLabel* TextLabel::create(const std::string& text, const Size& dimensions, TextAlignment alignment,
                             const std::string& fontName, float fontSize) {
    auto* l = new TextLabel();
    return autoreleasedIfInit(l, l->initWithString(text, dimensions, alignment, fontName, fontSize));
}

bool TextLabel::init() { return initWithString("", Size(), TextAlignment::kLeft, "", kDefaultFontSize); }

bool TextLabel::initWithString(const std::string& text, const std::string& fontName, float fontSize) {
    return initWithString(text, Size(), TextAlignment::kLeft, fontName, fontSize);
}

bool TextLabel::initWithString(const std::string& text, const Size& dimensions, TextAlignment alignment,
                               const std::string& fontName, float fontSize) {
    if (!Node::init()) return false;
    // A second init keeps the present sprite, and with it the label's colour, opacity and blend
    // function.
    if (!m_textSprite) {
        Sprite* sprite = Sprite::create();
        if (!sprite || !setTextSprite(sprite)) return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // The fields are assigned directly rather than through the setters, so a repeated init renders
    // once, not once per property.
    m_string = text;
    m_fontName = fontName;
    m_fontSize = sanitisedFontSize(fontSize);
    m_dimensions = Size(sanitisedDimension(dimensions.width), sanitisedDimension(dimensions.height));
    m_alignment = alignment;
    m_initialised = true;
    render();
    return true;
}

// --- what the text looks like ---

void TextLabel::setString(const std::string& text) { change(m_string, text); }

void TextLabel::setFontName(const std::string& fontName) { change(m_fontName, fontName); }

void TextLabel::setFontSize(float size) { change(m_fontSize, sanitisedFontSize(size)); }

void TextLabel::setDimensions(const Size& dimensions) {
    change(m_dimensions, Size(sanitisedDimension(dimensions.width), sanitisedDimension(dimensions.height)));
}

void TextLabel::setHorizontalAlignment(TextAlignment alignment) { change(m_alignment, alignment); }

void TextLabel::setVerticalAlignment(VerticalTextAlignment alignment) { change(m_verticalAlignment, alignment); }

void TextLabel::setAutoResize(bool on) { change(m_autoResize, on); }

void TextLabel::setWrapsLines(bool on) { change(m_wrapsLines, on); }

void TextLabel::onContentSizeChanged() {
    Node::onContentSizeChanged();
    // render() sets the content size itself; without this flag the text's size would become fixed
    // dimensions and start another render.
    if (m_sizingFromText || !m_initialised) return;
    // Set from outside: the new size is the box the text is laid out in.
    m_dimensions = Size(sanitisedDimension(getContentSize().width), sanitisedDimension(getContentSize().height));
    render();
}

float TextLabel::fontHeight(const std::string& fontName, float fontSize) {
    const TextLayout layout = layoutText("A", fontName, pixelSizeOf(sanitisedFontSize(fontSize)), 0);
    return static_cast<float>(layout.height()) / contentScaleFactor();
}

float TextLabel::getFontHeight() const { return fontHeight(m_fontName, m_renderedFontSize); }

// --- rendering ---

void TextLabel::render() {
    if (!m_initialised) return;
    const float scale = contentScaleFactor();
    const float boxWidth = m_dimensions.width * scale, boxHeight = m_dimensions.height * scale;
    int pixelSize = pixelSizeOf(m_fontSize);
    // A width of 0 turns wrapping off. Auto-resize needs that too, as it measures the text on a
    // single line.
    TextLayout layout = layoutText(m_string, m_fontName, pixelSize, m_autoResize || !m_wrapsLines ? 0 : boxWidth);
    if (m_autoResize && boxWidth > 0) {
        // Scales the font by the ratio of box to text: 40 pixels with a text 300 wide in a box of
        // 200 gives 26. Widths need not shrink exactly in proportion, so the text is laid out and
        // measured again. Taking at least one pixel off each time makes the loop end, at 1 pixel
        // at the latest, even if the text is still too wide.
        while (layout.width > boxWidth && pixelSize > 1) {
            const int guess = static_cast<int>(static_cast<float>(pixelSize) * boxWidth / layout.width);
            pixelSize = std::max(1, std::min(pixelSize - 1, guess));
            layout = layoutText(m_string, m_fontName, pixelSize, 0);
        }
    }
    // Converted back to points; without auto-resize the requested size is reported as it is, free
    // of pixel rounding.
    m_renderedFontSize = m_autoResize ? static_cast<float>(pixelSize) / scale : m_fontSize;
    const int textWidth = static_cast<int>(std::ceil(layout.width));
    m_textSize = Size(static_cast<float>(textWidth) / scale, static_cast<float>(layout.height()) / scale);
    // A dimension that is set fixes the picture's size, whatever the text needs; one of 0 takes
    // the text's extent. Rounding up keeps a partly covered last pixel: 100.5 becomes 101.
    const int width = boxWidth > 0 ? static_cast<int>(std::ceil(boxWidth)) : textWidth;
    const int height = boxHeight > 0 ? static_cast<int>(std::ceil(boxHeight)) : layout.height();

    RefPtr<Texture2D> texture;
    if (width > 0 && height > 0 && !m_string.empty() && fitsATexture(width, height)) {
        const std::vector<uint8_t> coverage = rasterizeText(layout, width, height, m_alignment, m_verticalAlignment);
        RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
        RefPtr<Texture2D> made = RefPtr<Texture2D>::adopt(new Texture2D());
        if (image->initWithRawData(coverage.data(), coverage.size(), width, height, Image::Layout::kA8, false) &&
            made->initWithImage(image.get()))
            texture = made;
    }
    // Empty text, a picture too large for a texture and a failed creation all end here with the
    // empty texture, yet the label still takes the size worked out above.
    m_texture = texture ? texture : RefPtr<Texture2D>(TextureCache::getInstance()->getEmptyTexture());
    const Size size(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
    showTexture(size);
    m_sizingFromText = true;
    setContentSize(size);
    m_sizingFromText = false;
}

void TextLabel::showTexture(const Size& size) {
    if (!m_textSprite) return;
    // Copied by value, because setTexture() on a sprite picks a blend function to fit the new
    // texture; the label's own is put back afterwards.
    const BlendFunc blend = m_spriteTexture->getBlendFunc();
    m_spriteTexture->setTexture(m_texture.get());
    m_spriteTexture->setBlendFunc(blend);
    // A sprite takes its size from its texture rectangle, so setting that covers both; another
    // kind of node only gets the content size.
    if (auto* sprite = dynamic_cast<Sprite*>(m_textSprite.get()))
        sprite->setTextureRect(Rect(0, 0, size.width, size.height));
    else
        m_textSprite->setContentSize(size);
}

bool TextLabel::setTextSprite(Node* sprite) {
    auto* texturePart = dynamic_cast<TextureProtocol*>(sprite);
    auto* colorPart = dynamic_cast<RGBAProtocol*>(sprite);
    // Checked before anything is changed, so a refused node, null included, leaves the current
    // sprite in place.
    if (!texturePart || !colorPart) return false;
    // The old sprite's look is read before m_textSprite is replaced, as that may free the old
    // sprite. On the first call there is none to copy from.
    if (m_spriteColor) {
        colorPart->setColor(m_spriteColor->getColor());
        colorPart->setOpacity(m_spriteColor->getOpacity());
        texturePart->setBlendFunc(m_spriteTexture->getBlendFunc());
    } else {
        // Text is drawn in the vertex colour with the coverage as alpha (not premultiplied).
        texturePart->setBlendFunc(BlendFunc{0x0302, 0x0303});
    }
    // This reference keeps the node alive; the two interface pointers below point into the same
    // object and own nothing, so all three must change together.
    m_textSprite = RefPtr<Node>(sprite);
    m_spriteTexture = texturePart;
    m_spriteColor = colorPart;
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(Vec2(0, 0));
    // During the first init there is no texture yet, and render() shows it later.
    if (m_texture) showTexture(getContentSize());
    return true;
}

// The sprite is not added as a child, so it is drawn from here and not by the normal visit.
void TextLabel::draw() {
    // The sprite sits at the label's origin: its own transform is the identity.
    if (!m_string.empty() && m_textSprite) m_textSprite->draw();
}

// --- colour and blending: the sprite's ---

void TextLabel::setColor(const Color3B& color) { m_spriteColor->setColor(color); }
// The colour and blend calls go straight to the sprite without a null check, so they need a label
// that has been initialised or given a sprite.
const Color3B& TextLabel::getColor() const { return m_spriteColor->getColor(); }
void TextLabel::setOpacity(uint8_t opacity) { m_spriteColor->setOpacity(opacity); }
uint8_t TextLabel::getOpacity() const { return m_spriteColor->getOpacity(); }
void TextLabel::setOpacityModifyRGB(bool on) { m_spriteColor->setOpacityModifyRGB(on); }
bool TextLabel::isOpacityModifyRGB() const { return m_spriteColor->isOpacityModifyRGB(); }
void TextLabel::setBlendFunc(const BlendFunc& f) { m_spriteTexture->setBlendFunc(f); }
const BlendFunc& TextLabel::getBlendFunc() const { return m_spriteTexture->getBlendFunc(); }

}  // namespace ve
