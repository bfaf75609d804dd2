/*
 * Adds an outline to a text label by drawing shifted, tinted copies of its rendered texture
 * beneath the text. The stroke batch is built from the texture of the moment, so new text or a new
 * box size goes through setString(), which renders first and then builds the batch again. Colour
 * and opacity changes need no rebuild and are passed on to the top sprite. While a batch exists it
 * is drawn in place of the label's own text, in both cases with the translation rounded to whole
 * pixels.
 */
#include "widgets/stylish_label.h"

#include <GLES/gl.h>

#include <cmath>

#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "widgets/stretched_sprite.h"

// Filled by the first call of strokePositions() and then shared by all labels.
std::vector<ve::Vec2> StylishLabelTTF::s_strokePositions;

StylishLabelTTF* StylishLabelTTF::labelWithString(const std::string& text, const ve::Size& dimensions,
                                                  ve::TextAlignment alignment, const std::string& fontName,
                                                  float fontSize) {
    auto* label = new StylishLabelTTF();
    return ve::autoreleasedIfInit(label, label->initWithString(text, dimensions, alignment, fontName, fontSize));
}

StylishLabelTTF* StylishLabelTTF::labelWithString(const std::string& text, const std::string& fontName,
                                                  float fontSize) {
    auto* label = new StylishLabelTTF();
    return ve::autoreleasedIfInit(label, label->initWithString(text, fontName, fontSize));
}

StylishLabelTTF* StylishLabelTTF::labelWithoutString(const ve::Size& dimensions, ve::TextAlignment alignment,
                                                     const std::string& fontName, float fontSize) {
    auto* label = new StylishLabelTTF();
    return ve::autoreleasedIfInit(label, label->initWithoutString(dimensions, alignment, fontName, fontSize));
}

bool StylishLabelTTF::initWithoutString(const ve::Size& dimensions, ve::TextAlignment alignment,
                                        const std::string& fontName, float fontSize) {
    StretchedSprite* sprite = StretchedSprite::spriteWithTexture(ve::TextureCache::getInstance()->getEmptyTexture());
    if (!sprite || !setTextSprite(sprite)) return false;
    if (!initWithString("", dimensions, alignment, fontName, fontSize)) return false;
    setAnchorPoint(ve::Vec2(0.5f, 0.5f));
    return true;
}

const std::vector<ve::Vec2>& StylishLabelTTF::strokePositions() {
    if (s_strokePositions.empty()) {
        for (int n = 3; n >= 1; --n) {
            // Spacing neighbours 60 / n degrees apart gives 6n offsets: n = 3 steps by 20 degrees
            // for 18, n = 2 by 30 for 12, n = 1 by 60 for 6. The sum has to match kStrokeCopies,
            // which sizes the batch.
            const int step = 60 / n;
            const float radius = static_cast<float>(n) / 3.0f;
            for (int a = 0; a < 360; a += step) {
                const float rad = static_cast<float>(a) * 0.017453292f;
                // Sine for x and cosine for y make angle 0 point up and 90 point right: in the
                // middle ring, 90 degrees gives about (0.667, 0).
                s_strokePositions.emplace_back(std::sin(rad) * radius, std::cos(rad) * radius);
            }
        }
    }
    return s_strokePositions;
}

void StylishLabelTTF::addStroke(float width, const ve::Color3B& color) {
    const std::vector<ve::Vec2>& offsets = strokePositions();
    // Remembered before the check for text, so a label that is still empty gets its stroke with
    // its first text.
    m_strokeColor = color;
    m_strokeWidth = width;
    m_strokeEnabled = true;
    if (getString().empty()) return;  // built by the next setString
    removeStroke();
    ve::Texture2D* texture = getTexture();
    // One place more than the copies, for the text on top. If no batch can be made, the label goes
    // on drawing its plain text.
    ve::SpriteBatchNode* batch = ve::SpriteBatchNode::createWithTexture(texture, kStrokeCopies + 1);
    if (!batch) return;
    const ve::Size size = texture->getContentSize();
    const ve::Rect whole(0, 0, size.width, size.height);
    for (const ve::Vec2& offset : offsets) {
        ve::Sprite* copy = ve::Sprite::createWithTexture(texture, whole);
        // Anchored at the lower left, so a zero offset would lie exactly on the label's own
        // origin.
        copy->setAnchorPoint(ve::Vec2(0, 0));
        copy->setColor(color);
        // The unit offsets scale with the width: a width of 3 puts the rings at 3, 2 and 1.
        copy->setPosition(offset * width);
        batch->addChild(copy);
    }
    ve::Sprite* top = ve::Sprite::createWithTexture(texture, whole);
    top->setAnchorPoint(ve::Vec2(0, 0));
    // Taken over as they are now; setColor() and setOpacity() keep this sprite up to date
    // afterwards.
    top->setColor(getColor());
    top->setOpacity(getOpacity());
    batch->addChild(top);  // last: drawn above the copies
    batch->setBlendFunc(getBlendFunc());
    m_strokeBatch = ve::RefPtr<ve::SpriteBatchNode>(batch);
    // A plain pointer kept alive by the batch, so both are set together here and cleared together
    // in removeStroke().
    m_strokeTop = top;
}

void StylishLabelTTF::removeStroke() {
    m_strokeBatch = ve::RefPtr<ve::SpriteBatchNode>();
    m_strokeTop = nullptr;
}

void StylishLabelTTF::setString(const std::string& text) {
    TextLabel::setString(text);
    if (m_strokeEnabled) addStroke(m_strokeWidth, m_strokeColor);  // the texture changed
}

void StylishLabelTTF::onContentSizeChanged() {
    TextLabel::onContentSizeChanged();  // a size set from outside lays the text out again
    // A size the label set itself after rendering belongs to a setString that strokes anew.
    if (isSizingFromText() || getString().empty()) return;
    // Passes a copy, so the argument does not depend on the label's stored text while that is
    // being replaced.
    setString(std::string(getString()));
}

void StylishLabelTTF::setColor(const ve::Color3B& color) {
    TextLabel::setColor(color);
    if (m_strokeTop) m_strokeTop->setColor(getColor());
}

void StylishLabelTTF::setOpacity(uint8_t opacity) {
    TextLabel::setOpacity(opacity);
    if (m_strokeTop) m_strokeTop->setOpacity(getOpacity());
}

void StylishLabelTTF::draw() {
    // Whole pixels: the current translation rounded, whatever the transform above.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glPushMatrix();
    // Elements 12 and 13 are the x and y translation of GL's column-major matrix. Adding a half
    // before floor rounds to the nearest whole: 10.6 becomes 11 and -2.5 becomes -2.
    m[12] = std::floor(m[12] + 0.5f);
    m[13] = std::floor(m[13] + 0.5f);
    glLoadMatrixf(m);
    if (m_strokeBatch)
        m_strokeBatch->draw();
    else
        TextLabel::draw();
    // Brings back the unrounded matrix, so the rounding does not reach whatever is drawn next.
    glPopMatrix();
}
