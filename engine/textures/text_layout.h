#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ve {

class Font;

enum class TextAlignment : int { kLeft = 0, kCenter = 1, kRight = 2 };
enum class VerticalTextAlignment : int { kTop = 0, kCenter = 1, kBottom = 2 };

// One glyph placed on its line: x from the line's start, y up from the baseline, in pixels.
struct PlacedGlyph {
    Font* font = nullptr;
    uint32_t index = 0;
    float x = 0, y = 0;
};

struct TextLine {
    size_t begin = 0, end = 0;  // the characters of the line in TextLayout::text, end excluded
    float width = 0;            // without the spaces the line ends with
    std::vector<PlacedGlyph> glyphs;
};

// A text shaped (HarfBuzz) and broken into lines, in pixels. Lines end at line breaks in the
// text ("\n", "\r\n") and, with a width to fit, where the next character would pass it:
// after a run of spaces in Latin text (words), or between two characters where Japanese,
// Chinese or Korean text is involved (not before closing punctuation, not after opening
// punctuation). A word longer than the width is broken between its characters. Spaces at
// the end of a wrapped line hang past the width.
// The glyphs point into FontLibrary's fonts: draw before laying out anything else.
struct TextLayout {
    std::u32string text;  // decoded: invalid UTF-8 bytes are U+FFFD
    std::vector<TextLine> lines;
    int ascender = 0, descender = 0;  // the largest of the fonts drawn with
    int lineHeight() const { return ascender + descender; }
    float width = 0;  // the widest line
    int height() const { return static_cast<int>(lines.size()) * lineHeight(); }

    // A line's text, UTF-8 (tests and logs).
    std::string lineText(size_t line) const;
};

// maxWidth <= 0: no wrapping.
TextLayout layoutText(const std::string& utf8, const std::string& fontName, int pixelSize, float maxWidth);

// The coverage (one byte per pixel, rows top first) of the layout drawn into a width x height
// canvas: lines aligned inside the width, the block of lines inside the height; whatever falls
// outside is cut.
std::vector<uint8_t> rasterizeText(const TextLayout& layout, int width, int height, TextAlignment alignment,
                                   VerticalTextAlignment verticalAlignment);

}  // namespace ve
