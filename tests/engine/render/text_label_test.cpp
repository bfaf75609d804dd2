// Text labels drawn with real fonts into the pbuffer and read back. Widths come from
// DejaVu Sans Mono at 20 pixels (12 pixels per Latin character, 24 per line: ascender 19,
// descender 5) and Droid Sans Fallback (20 pixels per Japanese or Korean character).
#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/gl/gl_ext.h"
#include "engine/nodes/text_label.h"
#include "engine/textures/font_library.h"
#include "engine/textures/texture_cache.h"
#include "tests/engine/render/render_fixture.h"

using ve::Rect;
using ve::Size;
using ve::TextAlignment;
using ve::TextLabel;
using ve::Vec2;

namespace {

constexpr const char* kMono = "DejaVu Sans Mono";

// Judges a drawn label by reading the window back and reducing an area of it to a count of lit
// pixels and their bounds. The tests compare those with boxes worked out from character widths, so
// they need a frame() between changing a label and measuring it.
class TextLabelDraw : public vorn::test::RenderTest {
protected:
    void TearDown() override {
        RenderTest::TearDown();
        ve::FontLibrary::destroyInstance();
    }

    // The smallest rectangle holding every lit pixel (red channel above 64) inside `area`
    // (window pixels, y up); an empty rectangle when none is lit.
    struct Ink {
        // The bounds are pixel indexes and both ends are included. When nothing is lit, max stays
        // at -1, below min, so check count before relying on the bounds.
        int count = 0;
        int minX = 0, minY = 0, maxX = -1, maxY = -1;
        // Works on included pixel columns: ink filling columns 10 to 33 has its centre at 21.5,
        // half a pixel left of the middle of the box from 10 to 34.
        float centerX() const { return (static_cast<float>(minX) + static_cast<float>(maxX)) * 0.5f; }
    };
    Ink inkIn(Rect area) const {
        const std::vector<uint8_t> px = readAll();  // top row first
        Ink ink;
        // Starts the minimum past the last pixel so that the first lit one replaces it; starting
        // from 0 would leave the minimum at 0 for good.
        ink.minX = kWidth, ink.minY = kHeight;
        // The far edges of the area are excluded and the area is cut to the window, so a box
        // reaching past the border reads no memory outside the picture.
        for (int y = std::max(0, int(area.minY())); y < std::min(kHeight, int(area.maxY())); ++y)
            for (int x = std::max(0, int(area.minX())); x < std::min(kWidth, int(area.maxX())); ++x) {
                // Turns the y-up coordinate into a row counted from the top: y 0 is the last row,
                // kHeight - 1.
                const size_t row = static_cast<size_t>(kHeight - 1 - y);
                // Four bytes a pixel with red first. Faint edge pixels of 64 or less do not count,
                // and neither would text tinted without any red.
                if (px[(row * kWidth + static_cast<size_t>(x)) * 4] <= 64) continue;
                ++ink.count;
                ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            }
        return ink;
    }
    // Both counts are taken from the same frame, as nothing is drawn between the two reads, so the
    // difference is exactly the ink outside the box.
    int inkOutside(Rect box) const { return inkIn(Rect(0, 0, kWidth, kHeight)).count - inkIn(box).count; }
};

TEST_F(TextLabelDraw, ALatinLineInksItsGlyphsAndNothingElse) {
    TextLabel* label = placeAt(TextLabel::create("I I", kMono, 20), Vec2(10, 50));
    EXPECT_EQ(label->getContentSize(), Size(36, 24)) << "3 characters, one line";
    frame();
    const Rect box(10, 50, 36, 24);
    EXPECT_GT(inkIn(Rect(10, 50, 12, 24)).count, 20) << "the first I";
    // The three cells start at x 10, 22 and 34. The probe covers 24 to 32, two pixels clear of
    // either neighbour, so a soft glyph edge does not fail the test.
    EXPECT_EQ(inkIn(Rect(24, 50, 8, 24)).count, 0) << "the space between them";
    EXPECT_GT(inkIn(Rect(34, 50, 12, 24)).count, 20) << "the second I";
    EXPECT_EQ(inkOutside(box), 0);
    const Ink ink = inkIn(box);
    EXPECT_GE(ink.minY, 50 + 5) << "capitals stand on the baseline, 5 pixels above the bottom";
    EXPECT_LE(ink.maxY, 50 + 24 - 1);
}

TEST_F(TextLabelDraw, JapaneseAndKoreanLinesAreDrawnFromTheFallbackFonts) {
    TextLabel* japanese = placeAt(TextLabel::create("日本", kMono, 20), Vec2(10, 80));
    TextLabel* korean = placeAt(TextLabel::create("한국", kMono, 20), Vec2(10, 20));
    EXPECT_EQ(japanese->getContentSize().width, 40);
    EXPECT_EQ(korean->getContentSize().width, 40);
    frame();
    // Two characters of 20 pixels from x 10 begin at 10 and 30. Each is probed alone, so one
    // missing glyph cannot hide behind its neighbour.
    for (float x : {10.0f, 30.0f}) {
        EXPECT_GT(inkIn(Rect(x, 80, 20, 27)).count, 30) << "a Japanese character at " << x;
        EXPECT_GT(inkIn(Rect(x, 20, 20, 27)).count, 30) << "a Korean syllable at " << x;
    }
    // Both lines end at x 50 (10 + 2 * 20); the strip starts two pixels after that.
    EXPECT_EQ(inkIn(Rect(52, 0, 76, 128)).count, 0);
}

TEST_F(TextLabelDraw, DimensionsAlignTheLine) {
    struct Case {
        TextAlignment alignment;
        // Half the text is 12 pixels, so the centres are 22 at the left, 60 in the middle and 98
        // at the right.
        float inkCenter;  // of "ab": 24 pixels of text in a 100-pixel box starting at x 10
        const char* name;
    };
    const Case cases[] = {
        {TextAlignment::kLeft, 10 + 12, "left"},
        {TextAlignment::kCenter, 10 + 50, "centre"},
        {TextAlignment::kRight, 10 + 100 - 12, "right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLabel* label = placeAt(TextLabel::create("ab", Size(100, 30), c.alignment, kMono, 20), Vec2(10, 50));
        EXPECT_EQ(label->getContentSize(), Size(100, 30));
        EXPECT_EQ(label->getTextSize(), Size(24, 24));
        frame();
        const Ink ink = inkIn(Rect(0, 0, kWidth, kHeight));
        // The tolerance takes up the empty margins inside the glyph cells, which shift the ink a
        // little from the centre of the text; the three expected centres lie 38 pixels apart.
        EXPECT_NEAR(ink.centerX(), c.inkCenter, 2);
        EXPECT_GE(ink.minY, 50 + 6) << "top-aligned: the line fills the top 24 of 30 pixels";
        // The ink is measured over the whole window, so the label of one case has to be gone
        // before the next is drawn.
        label->removeFromParent();
    }
}

TEST_F(TextLabelDraw, AWidthWrapsTheWords) {
    // Five characters of 12 pixels fit into 60, but the text has seven, so the line breaks at the
    // space. A height of 0 leaves the height to the text: two lines of 24 make 48.
    TextLabel* label = placeAt(TextLabel::create("aaa bbb", Size(60, 0), TextAlignment::kLeft, kMono, 20), Vec2(4, 40));
    EXPECT_EQ(label->getContentSize(), Size(60, 48)) << "two lines of 24";
    frame();
    // y points up and the label stands at 40, so the first line is the upper one, from 64 to 88,
    // and the second runs from 40 to 64.
    EXPECT_GT(inkIn(Rect(4, 64, 36, 24)).count, 30) << "aaa on the top line";
    EXPECT_GT(inkIn(Rect(4, 40, 36, 24)).count, 30) << "bbb below it";
    // Three characters end at x 40 (4 + 36); the probe runs from 44 to the right edge of the label
    // at 64.
    EXPECT_EQ(inkIn(Rect(44, 40, 20, 48)).count, 0) << "nothing past three characters";
}

TEST_F(TextLabelDraw, TheHeightOfAGrowsWithTheFontSize) {
    // DejaVu Sans: ascender 1901 and descender 483 of 2048 units, each rounded up in pixels.
    EXPECT_FLOAT_EQ(TextLabel::fontHeight("", 20), 24);  // 18.6 -> 19, 4.7 -> 5
    EXPECT_FLOAT_EQ(TextLabel::fontHeight("", 40), 48);  // 37.1 -> 38, 9.4 -> 10
    EXPECT_FLOAT_EQ(TextLabel::fontHeight("", 13), 17);  // 12.1 -> 13, 3.1 -> 4
    // The height reported by a label has to agree with the static calculation for the same font
    // and size.
    EXPECT_FLOAT_EQ(TextLabel::create("x", "", 40)->getFontHeight(), 48);
}

TEST_F(TextLabelDraw, InvalidUtf8IsDrawnAsReplacementCharacters) {
    // The literal is split because a hex escape takes in as many hex digits as follow: unsplit,
    // the letter a would become part of \x97.
    TextLabel* bad = placeAt(TextLabel::create("\xE6\x97"
                                               "a\xFF",
                                               kMono, 20),
                             Vec2(4, 60));
    // Each bad byte becomes a character of its own: two from the sequence cut short by "a", the
    // "a" itself and one for \xFF, so four characters of 12 give 48. This label is only measured
    // and never placed in the scene.
    TextLabel* replaced = TextLabel::create("\uFFFD\uFFFDa\uFFFD", kMono, 20);
    EXPECT_EQ(bad->getContentSize(), replaced->getContentSize());
    EXPECT_EQ(bad->getContentSize().width, 48);
    frame();
    EXPECT_GT(inkIn(Rect(4, 60, 12, 24)).count, 10) << "the first replacement character is drawn";
    bad->setString("\xC0");
    EXPECT_EQ(bad->getContentSize().width, 12);
}

TEST_F(TextLabelDraw, TextTooLargeForATextureIsMeasuredButNotDrawn) {
    // Capturing starts before the label is created, because creating it is what writes the
    // message.
    vorn::test::LogCapture log;
    TextLabel* label = placeAt(TextLabel::create(std::string(20000, 'W'), kMono, 20), Vec2(0, 0));
    EXPECT_EQ(label->getContentSize(), Size(240000, 24)) << "20000 characters of 12";
    const std::vector<std::string> lines = log.lines();
    // Must stop the test on failure, since the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    // rfind() with position 0 can match at the start only, which makes this a prefix check that
    // leaves the rest of the message open.
    EXPECT_EQ(lines[0].rfind("text label: 240000x24 pixels of text is more than a texture holds", 0), 0u) << lines[0];
    frame();
    EXPECT_EQ(inkIn(Rect(0, 0, kWidth, kHeight)).count, 0);
    label->setString("W");
    frame();
    EXPECT_GT(inkIn(Rect(0, 0, 12, 24)).count, 10) << "a text that fits is drawn again";
}

TEST_F(TextLabelDraw, ALabelComesBackAfterALostContext) {
    placeAt(TextLabel::create("Kim 日本", kMono, 20), Vec2(8, 50));
    frame();
    const Ink before = inkIn(Rect(0, 0, kWidth, kHeight));
    // Guards the comparison below: without ink here, an empty picture before and after would count
    // as equal.
    ASSERT_GT(before.count, 100);
    loseContext();
    // The labels are not touched after the loss; reloading through the cache has to be enough to
    // bring their pictures back.
    ve::TextureCache::getInstance()->reloadAllTextures();
    frame();
    const Ink after = inkIn(Rect(0, 0, kWidth, kHeight));
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.minX, before.minX);
    EXPECT_EQ(after.maxX, before.maxX);
}

TEST_F(TextLabelDraw, TheTextureIsMadeOnlyWhenSomethingChanges) {
    TextLabel* label = placeAt(TextLabel::create("score 10", kMono, 20), Vec2(0, 0));
    ve::Texture2D* texture = label->getTexture();
    // Each of the four setters gets the value the label already has, Size() being the dimensions
    // of a label created without any. The unchanged texture pointer shows that none of them made a
    // new picture.
    label->setString("score 10");
    label->setFontSize(20);
    label->setFontName(kMono);
    label->setDimensions(Size());
    EXPECT_EQ(label->getTexture(), texture) << "nothing changed";
    label->setString("score 11");
    EXPECT_NE(label->getTexture(), texture);

    // A still label costs one draw call a frame, like a sprite.
    placeAt(TextLabel::create("a", kMono, 20), Vec2(0, 40));
    placeAt(TextLabel::create("b", kMono, 20), Vec2(0, 80));
    frame();
    // The first frame runs before the reset so that one-time work for new labels is left out. The
    // second then counts the three labels standing still, one call each.
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 3u);
}

TEST_F(TextLabelDraw, ColourAndOpacityTintTheText) {
    TextLabel* label = placeAt(TextLabel::create("WW", kMono, 20), Vec2(10, 50));
    // The tint keeps the red channel, the one inkIn() looks at, so the text can still be found.
    label->setColor(ve::Color3B(255, 0, 0));
    frame();
    const Ink red = inkIn(Rect(10, 50, 24, 24));
    ASSERT_GT(red.count, 30);
    EXPECT_EQ(pixelAt(red.minX, red.minY).g, 0) << "red ink has no green";
    label->setOpacity(0);
    frame();
    EXPECT_EQ(inkIn(Rect(10, 50, 24, 24)).count, 0);
}

TEST_F(TextLabelDraw, AContentSizeSetFromOutsideBecomesTheDimensions) {
    TextLabel* label = placeAt(TextLabel::create("ab", kMono, 20), Vec2(0, 0));
    // The new size must reach the texture as well as the node: the last check sees a 90 x 40
    // picture although "ab" needs 24 x 24.
    label->setContentSize(Size(90, 40));
    EXPECT_EQ(label->getDimensions(), Size(90, 40));
    EXPECT_EQ(label->getContentSize(), Size(90, 40));
    EXPECT_EQ(label->getTexture()->getContentSizeInPixels(), Size(90, 40));
}

TEST_F(TextLabelDraw, FontsComeFromTheContentByFileName) {
    namespace fs = std::filesystem;
    fs::create_directories(m_dir + "/fonts");
    // The copy gets a name unlike its family name, so finding it proves that the file was opened
    // by its path in the content directory.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", m_dir + "/fonts/game.ttf");
    // "iiii": 48 pixels in the monospaced file, about half that in the default DejaVu Sans.
    EXPECT_EQ(TextLabel::create("iiii", "fonts/game.ttf", 20)->getContentSize().width, 48);
    EXPECT_LT(TextLabel::create("iiii", "", 20)->getContentSize().width, 30);

    vorn::test::LogCapture log;
    // Two different texts ask for the same absent file, so the single message counted below is
    // kept per font and not per label.
    TextLabel::create("iiii", "fonts/none.ttf", 20);
    TextLabel::create("jj", "fonts/none.ttf", 20);
    EXPECT_EQ(log.count("font: fonts/none.ttf not found; the default font is used"), 1u) << "told once";
}

}  // namespace
