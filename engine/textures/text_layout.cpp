/*
 * Turns a UTF-8 string into positioned glyphs and then into a coverage bitmap. layoutText decodes
 * the text, splits it at line breaks and gives each stretch between them to a Paragraph, which
 * picks a font per character, shapes runs of one font with HarfBuzz and cuts the result into
 * lines. Shaping comes before breaking, so the breaker works from per-character advances and
 * nothing is shaped again for a line. The fonts that were drawn with are gathered across
 * paragraphs and set one common line height. rasterizeText uses the finished layout and the glyph
 * bitmaps of its fonts.
 */
#include "engine/textures/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/base/utf8.h"
#include "engine/textures/font_library.h"

namespace ve {

namespace {

// A lone carriage return breaks too; layoutText takes care of counting a "\r\n" pair once.
bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }
// U+3000 is the ideographic space. Tabs need no case because layoutText has already made them
// spaces, and a no-break space is left out, so no line breaks after it on its account.
bool isSpace(char32_t c) { return c == U' ' || c == 0x3000; }

// Japanese, Chinese and Korean scripts and their punctuation: lines may break between
// any two of their characters.
bool isCJK(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Closing punctuation, the prolonged sound mark and small kana never start a line.
bool noBreakBefore(char32_t c) {
    // Consulted only by the CJK rule in canBreakBefore: a break after a space or a forced break
    // can still put one of these first on a line.
    static const std::u32string kChars =
        U"、。，．！？：；）」』】〕〉》ー々ゝゞぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ),.!?:;]}";
    return kChars.find(c) != std::u32string::npos;
}

// Opening punctuation never ends a line.
bool noBreakAfter(char32_t c) {
    static const std::u32string kChars = U"（「『【〔〈《([{";
    return kChars.find(c) != std::u32string::npos;
}

// Marks and joiners stay in the font of the character they belong to.
bool joinsPrevious(char32_t c) {
    // The zero width joiner is a format character in Unicode, not a mark, so the category test
    // below would miss it.
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return true;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        default: return false;
    }
}

// Measures are in pixels, but there is no position yet: makeLine adds up the advances to place the
// glyph on its line.
struct ShapedGlyph {
    Font* font;
    uint32_t index;
    uint32_t cluster;  // index of its first character in the text
    float advance, xOffset, yOffset;
};

// One paragraph (no line breaks inside) shaped run by run, a run being the characters
// drawn with one font.
class Paragraph {
public:
    Paragraph(const std::u32string& text, size_t begin, size_t end, const std::vector<Font*>& fonts,
              std::vector<Font*>& used)
        : m_text(text), m_begin(begin), m_end(end), m_advance(end - begin, 0.0f), m_clusterStart(end - begin, false) {
        // Without fonts the advances stay 0, so breakInto never sees an overflow and yields one
        // line with no glyphs.
        if (fonts.empty() || begin == end) return;
        // A character that none of the fonts has keeps this default and is shaped with the first
        // font.
        std::vector<Font*> fontOf(end - begin, fonts.front());
        for (size_t i = begin; i < end; ++i) {
            // A mark that opens the paragraph has nothing to join, so it goes through the font
            // search like a base character.
            if (i > begin && joinsPrevious(text[i])) {
                fontOf[i - begin] = fontOf[i - begin - 1];
                continue;
            }
            // The order of the list is the priority: the first font that has the character wins.
            for (Font* f : fonts) {
                if (f->hasCharacter(text[i])) {
                    fontOf[i - begin] = f;
                    break;
                }
            }
        }
        hb_buffer_t* buffer = hb_buffer_create();
        // Groups neighbours with the same font: fonts A, A, B, A give the runs [0,2), [2,3) and
        // [3,4).
        for (size_t runStart = begin; runStart < end;) {
            size_t runEnd = runStart + 1;
            while (runEnd < end && fontOf[runEnd - begin] == fontOf[runStart - begin]) ++runEnd;
            shapeRun(buffer, fontOf[runStart - begin], runStart, runEnd);
            if (std::find(used.begin(), used.end(), fontOf[runStart - begin]) == used.end())
                used.push_back(fontOf[runStart - begin]);
            runStart = runEnd;
        }
        hb_buffer_destroy(buffer);
    }

    // Breaks the paragraph into lines of at most maxWidth (<= 0: one line).
    void breakInto(std::vector<TextLine>& lines, float maxWidth) const {
        // An empty paragraph still gives a line, so blank lines take up height.
        if (m_begin == m_end) {
            lines.push_back(makeLine(m_begin, m_begin));
            return;
        }
        size_t start = m_begin;
        while (start < m_end) {
            size_t breakAt = m_end;
            if (maxWidth > 0) {
                float width = 0;
                // 0 can stand for "none" because a recorded opportunity is always greater than
                // start.
                size_t lastOpportunity = 0;
                for (size_t k = start; k < m_end; ++k) {
                    // Noted before the width test, so the line can break right before the
                    // character that overflows.
                    if (k > start && canBreakBefore(k)) lastOpportunity = k;
                    const float advance = m_advance[k - m_begin];
                    // The first character is accepted whatever its width, so each line advances.
                    // With advances of 10 and maxWidth 35, "ab cd" reaches 30 at the space,
                    // overflows at "c" and breaks at index 3, giving "ab " and "cd".
                    if (k > start && !isSpace(m_text[k]) && width + advance > maxWidth) {
                        breakAt = lastOpportunity != 0 ? lastOpportunity : forcedBreak(start, k);
                        break;
                    }
                    width += advance;
                }
            }
            lines.push_back(makeLine(start, breakAt));
            start = breakAt;
        }
    }

private:
    void shapeRun(hb_buffer_t* buffer, Font* font, size_t runStart, size_t runEnd) {
        hb_buffer_clear_contents(buffer);
        // The whole paragraph is the context, so shaping at the run's edges sees its neighbours.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(m_text.data() + m_begin),
                            static_cast<int>(m_end - m_begin), static_cast<unsigned>(runStart - m_begin),
                            static_cast<int>(runEnd - runStart));
        // Clearing the buffer also dropped direction, script and language, and hb_shape needs the
        // direction set, so they are guessed anew for each run.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font->shaper(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            // Clusters count from the pointer handed to HarfBuzz, the paragraph's start, so they
            // index m_advance directly and need m_begin added to index the text.
            const size_t local = info[i].cluster;
            if (local >= m_advance.size()) continue;
            ShapedGlyph g{font,
                          info[i].codepoint,
                          static_cast<uint32_t>(m_begin + local),
                          static_cast<float>(pos[i].x_advance) / 64.0f,
                          static_cast<float>(pos[i].x_offset) / 64.0f,
                          static_cast<float>(pos[i].y_offset) / 64.0f};
            m_glyphs.push_back(g);
            // Glyphs of one cluster add up on its first character. For a ligature of two
            // characters the first gets the whole advance, and the second keeps 0 and is no
            // cluster start.
            m_advance[local] += g.advance;
            m_clusterStart[local] = true;
        }
    }

    // Reads the character before k, so k must lie past the paragraph's start; breakInto asks only
    // for k > start.
    bool canBreakBefore(size_t k) const {
        if (!m_clusterStart[k - m_begin]) return false;
        const char32_t prev = m_text[k - 1], cur = m_text[k];
        // Spaces stay at the end of the line before them and do not open the next one.
        if (isSpace(cur)) return false;
        if (isSpace(prev)) return true;
        // One CJK neighbour is enough: a break may fall between a kanji and a Latin letter, but
        // not between two Latin letters.
        return (isCJK(prev) || isCJK(cur)) && !noBreakBefore(cur) && !noBreakAfter(prev);
    }

    // Inside a word that does not fit: before the character that overflows, kept whole with
    // its marks, and never leaving the line empty.
    size_t forcedBreak(size_t start, size_t k) const {
        while (k > start + 1 && !m_clusterStart[k - m_begin]) --k;
        // At least start + 1, which keeps the loop in breakInto moving forward.
        return k;
    }

    TextLine makeLine(size_t begin, size_t end) const {
        TextLine line;
        line.begin = begin;
        line.end = end;
        // Only the width leaves out trailing spaces, so they do not shift centred or right-aligned
        // text; the range and the glyphs still include them.
        size_t visibleEnd = end;
        while (visibleEnd > begin && isSpace(m_text[visibleEnd - 1])) --visibleEnd;
        for (size_t k = begin; k < visibleEnd; ++k) line.width += m_advance[k - m_begin];
        float pen = 0;
        for (const ShapedGlyph& g : m_glyphs) {
            // Glyphs are picked by cluster, and the pen starts at 0 for each line, wherever in the
            // paragraph the line begins.
            if (g.cluster < begin || g.cluster >= end) continue;
            line.glyphs.push_back(PlacedGlyph{g.font, g.index, pen + g.xOffset, g.yOffset});
            pen += g.advance;
        }
        return line;
    }

    // Held by reference: the string must outlive the Paragraph and stay unchanged meanwhile.
    const std::u32string& m_text;
    size_t m_begin, m_end;
    std::vector<float> m_advance;      // per character; a cluster's whole advance is on its first
    std::vector<bool> m_clusterStart;  // lines break only where a cluster starts
    std::vector<ShapedGlyph> m_glyphs;
};

}  // namespace

std::string TextLayout::lineText(size_t line) const {
    if (line >= lines.size()) return std::string();
    return utf8::encode(text.substr(lines[line].begin, lines[line].end - lines[line].begin));
}

TextLayout layoutText(const std::string& utf8, const std::string& fontName, int pixelSize, float maxWidth) {
    TextLayout layout;
    layout.text = utf8::decode(utf8);
    for (char32_t& c : layout.text)
        if (c == U'\t') c = U' ';
    const std::vector<Font*> fonts = FontLibrary::getInstance()->fontsFor(fontName, pixelSize);
    std::vector<Font*> used;
    const std::u32string& text = layout.text;
    // Empty text never enters the loop and gives no lines, hence height 0.
    for (size_t start = 0; start < text.size();) {
        size_t end = start;
        while (end < text.size() && !isLineBreak(text[end])) ++end;
        Paragraph(text, start, end, fonts, used).breakInto(layout.lines, maxWidth);
        if (end == text.size()) break;
        // "\r\n" is one break.
        start = end + ((text[end] == U'\r' && end + 1 < text.size() && text[end + 1] == U'\n') ? 2 : 1);
        // A break at the very end opens one more empty line: "a\n" gives two lines, "a\nb" also
        // two.
        if (start == text.size()) Paragraph(text, start, start, fonts, used).breakInto(layout.lines, maxWidth);
    }
    // Text made only of line breaks uses no font, so the first one supplies the line height.
    if (used.empty() && !fonts.empty()) used.push_back(fonts.front());
    for (Font* f : used) {
        layout.ascender = std::max(layout.ascender, f->ascender());
        layout.descender = std::max(layout.descender, f->descender());
    }
    for (const TextLine& line : layout.lines) layout.width = std::max(layout.width, line.width);
    return layout;
}

std::vector<uint8_t> rasterizeText(const TextLayout& layout, int width, int height, TextAlignment alignment,
                                   VerticalTextAlignment verticalAlignment) {
    // Negative sizes are clamped before the cast, which would otherwise turn them into huge
    // unsigned values.
    std::vector<uint8_t> canvas(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0);
    if (width <= 0 || height <= 0) return canvas;
    // Can go negative when the block is taller than the canvas: 30 pixels centred in 20 gives -5,
    // and the rows above the canvas are clipped below.
    int top = 0;
    if (verticalAlignment == VerticalTextAlignment::kCenter)
        top = (height - layout.height()) / 2;
    else if (verticalAlignment == VerticalTextAlignment::kBottom)
        top = height - layout.height();
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        float left = 0;
        if (alignment == TextAlignment::kCenter)
            left = std::floor((static_cast<float>(width) - line.width) * 0.5f);
        else if (alignment == TextAlignment::kRight)
            left = std::floor(static_cast<float>(width) - line.width);
        const int baseline = top + static_cast<int>(i) * layout.lineHeight() + layout.ascender;
        for (const PlacedGlyph& g : line.glyphs) {
            const GlyphBitmap& bitmap = g.font->glyph(g.index);
            const int x0 = static_cast<int>(std::lround(left + g.x)) + bitmap.left;
            // Glyph offsets point up while canvas rows run down, hence the subtractions.
            const int y0 = baseline - static_cast<int>(std::lround(g.y)) - bitmap.top;
            // Starts at the first row inside the canvas: with y0 = -3 rows 0 to 2 are skipped.
            for (int y = std::max(0, -y0); y < bitmap.height && y0 + y < height; ++y) {
                const uint8_t* src = &bitmap.coverage[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width)];
                uint8_t* dst = &canvas[static_cast<size_t>(y0 + y) * static_cast<size_t>(width)];
                // Where glyphs overlap the larger coverage is kept; a sum could pass 255 and wrap
                // round.
                for (int x = std::max(0, -x0); x < bitmap.width && x0 + x < width; ++x)
                    dst[x0 + x] = std::max(dst[x0 + x], src[x]);
            }
        }
    }
    return canvas;
}

}  // namespace ve
