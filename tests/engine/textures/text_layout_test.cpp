// Text as the engine lays it out: UTF-8 decoding, the font chain, line breaks.
// Widths come from DejaVu Sans Mono at 20 pixels: every Latin character advances 12 pixels;
// Droid Sans Fallback's Japanese and Korean characters advance 20.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/utf8.h"
#include "engine/textures/font_library.h"
#include "engine/textures/text_layout.h"

namespace {

using ve::layoutText;
using ve::TextLayout;

constexpr const char* kMono = "DejaVu Sans Mono";
// The expected widths and wrap limits below are worked out from the advances at this size, so
// changing it means recomputing them all.
constexpr int kPixels = 20;

class TextLayoutTest : public ::testing::Test {
protected:
    // Drops the shared font library after each test, so fonts loaded for one case are not carried
    // into the next.
    void TearDown() override { ve::FontLibrary::destroyInstance(); }

    static std::vector<std::string> linesOf(const TextLayout& layout) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < layout.lines.size(); ++i) lines.push_back(layout.lineText(i));
        return lines;
    }
    // The file of the font the glyph of the first character on a line came from.
    static std::string fontFileOf(const TextLayout& layout, size_t line = 0) {
        // A missing or empty line gives an empty name, so the comparison in the test fails instead
        // of an index running out of range.
        if (line >= layout.lines.size() || layout.lines[line].glyphs.empty()) return "";
        const std::string& source = layout.lines[line].glyphs.front().font->source();
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
        return source.substr(source.rfind('/') + 1);
    }
};

// --- UTF-8 ---

struct DecodeCase {
    const char* name;
    // A std::string and not a C string, because the NUL case needs its explicit length of 3 to
    // keep the bytes after the zero.
    std::string bytes;
    std::u32string expected;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

// Some literals are split in two because a hex escape takes every hex digit that follows: "\x80b"
// would be read as one escape, not as the byte 80 and the letter b.
const DecodeCase kDecodeCases[] = {
    {"Ascii", "Ab1", U"Ab1"},
    {"TwoThreeAndFourBytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", U"\u00E9\u65E5\U0001F600"},
    {"StrayContinuationByte",
     "a\x80"
     "b",
     U"a\uFFFDb"},
    {"SequenceCutShortByAnAsciiByte",
     "\xE6\x97"
     "A",
     U"\uFFFD\uFFFDA"},
    {"SequenceCutShortByTheEnd", "ok\xF0\x9F\x98", U"ok\uFFFD\uFFFD\uFFFD"},
    {"OverlongSlash", "\xC0\xAF", U"\uFFFD\uFFFD"},
    {"OverlongThreeByteForm", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
    {"Surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"BytesNeverUsed", "\xFE\xFF", U"\uFFFD\uFFFD"},
    {"NulIsACharacter", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

// Decoding resumes at the very next byte after a bad one. E6 97 41 starts a three-byte character
// that never ends, so E6 and 97 give one U+FFFD each and the A survives.
TEST_P(Utf8Decode, EachBadByteBecomesOneReplacementCharacter) {
    EXPECT_EQ(ve::utf8::decode(GetParam().bytes), GetParam().expected);
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, Utf8Decode, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The count can differ from the length of the decoded text when the input is malformed: a lone 80
// counts 0 here, while decode turns it into one U+FFFD.
TEST(Utf8, CharacterCountSkipsContinuationBytesOnly) {
    EXPECT_EQ(ve::utf8::countCharacters(""), 0u);
    EXPECT_EQ(ve::utf8::countCharacters("abc"), 3u);
    EXPECT_EQ(ve::utf8::countCharacters("\xC3\xA9"), 1u) << "a two-byte character";
    EXPECT_EQ(ve::utf8::countCharacters("\xE6\x97\xA5\xE6\x9C\xAC"), 2u);
    EXPECT_EQ(ve::utf8::countCharacters("\x80\x80"), 0u) << "lone continuation bytes count nothing";
}

TEST(Utf8, EncodeRoundTripsAndReplacesNonCharacters) {
    EXPECT_EQ(ve::utf8::encode(U"\u00E9\u65E5\U0001F600"), "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
    // The surrogate is built with a cast because a literal may not name one. EF BF BD is U+FFFD in
    // UTF-8.
    EXPECT_EQ(ve::utf8::encode(std::u32string(1, static_cast<char32_t>(0xD800))), "\xEF\xBF\xBD");
}

// --- line breaking ---

struct BreakCase {
    const char* name;
    std::string text;
    float width;  // 0: no wrapping
    // Spaces at the end of a line stay in its text; the line break characters do not.
    std::vector<std::string> lines;
    friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

// At 12 pixels a character "aaa bbb" takes 84, so it fits a width of 84, while 83 sends "bbb" to
// the next line; the space after it may hang over the edge. In "あ「い」" at 60 three characters would
// fit, but 」 may not start a line and 「 may not end one, so the break moves back to before 「.
const BreakCase kBreakCases[] = {
    {"NoWidthKeepsOneLine", "aaa bbb ccc", 0, {"aaa bbb ccc"}},
    {"WordsWrapAfterTheirSpace", "aaa bbb ccc", 90, {"aaa bbb ", "ccc"}},
    {"ALineFilledExactly", "aaa bbb ccc", 84, {"aaa bbb ", "ccc"}},
    {"OnePixelLessMovesTheWord", "aaa bbb ccc", 83, {"aaa ", "bbb ", "ccc"}},
    {"SpacesHangPastTheWidth", "aaa      bbb", 40, {"aaa      ", "bbb"}},
    {"ALongWordBreaksBetweenCharacters", "abcdefghij", 50, {"abcd", "efgh", "ij"}},
    {"ANarrowWidthStillTakesOneCharacter", "abc", 5, {"a", "b", "c"}},
    {"LineBreaks", "ab\ncd", 0, {"ab", "cd"}},
    {"CarriageReturnAndLineFeedAreOneBreak", "ab\r\ncd", 0, {"ab", "cd"}},
    {"ABreakAtTheEndStartsAnEmptyLine", "ab\n", 0, {"ab", ""}},
    {"EmptyLinesBetweenBreaks", "a\n\nb", 0, {"a", "", "b"}},
    {"BreaksAndWrapping", "aaa bbb\nccc", 50, {"aaa ", "bbb", "ccc"}},
    {"JapaneseBetweenAnyCharacters", "日本語です", 45, {"日本", "語で", "す"}},
    {"NoLineStartsWithClosingPunctuation", "あい。う", 40, {"あ", "い。", "う"}},
    {"NoLineEndsWithOpeningPunctuation", "あ「い」", 60, {"あ", "「い」"}},
    {"KoreanBetweenSyllables", "한국어", 45, {"한국", "어"}},
    {"LatinWordThenJapanese", "ab日本", 50, {"ab日", "本"}},
};

// Takes WithParamInterface and not TestWithParam, since the fixture already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class LineBreaking : public TextLayoutTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(LineBreaking, Lines) {
    const BreakCase& c = GetParam();
    EXPECT_EQ(linesOf(layoutText(c.text, kMono, kPixels, c.width)), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, LineBreaking, ::testing::ValuesIn(kBreakCases),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

// The first line's text is "aaa bbb " with its space, 96 pixels and more than the limit of 90, yet
// its width is reported as 84. The layout's width is that of its widest line.
TEST_F(TextLayoutTest, LineWidthLeavesOutTheSpacesTheLineEndsWith) {
    TextLayout layout = layoutText("aaa bbb ccc", kMono, kPixels, 90);
    // An ASSERT, because the lines are indexed next.
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_FLOAT_EQ(layout.lines[0].width, 84) << "7 characters of 12 pixels, the trailing space not counted";
    EXPECT_FLOAT_EQ(layout.lines[1].width, 36);
    EXPECT_FLOAT_EQ(layout.width, 84);
}

TEST_F(TextLayoutTest, HeightIsLinesTimesTheFontsLineHeight) {
    // DejaVu (Sans and Mono): 2048 units per em, ascender 1901, descender 483; at 20 pixels
    // 18.6 and 4.7, each rounded up.
    TextLayout one = layoutText("A", kMono, kPixels, 0);
    EXPECT_EQ(one.ascender, 19);
    EXPECT_EQ(one.descender, 5);
    EXPECT_EQ(one.height(), 24);
    // Three lines of 19 + 5 pixels, with no extra gap between them.
    EXPECT_EQ(layoutText("A\nB\nC", kMono, kPixels, 0).height(), 72);
    // Empty text differs from text that ends in a break: "ab\n" does get an empty last line.
    EXPECT_EQ(layoutText("", kMono, kPixels, 0).height(), 0) << "no text, no line";
}

// --- fonts ---

TEST_F(TextLayoutTest, CharactersTheFontLacksComeFromTheFallbacks) {
    struct Case {
        const char* text;
        const char* file;
    };
    // The chosen font is asked first, so é stays in DejaVu Sans Mono and only characters it lacks
    // move on. The two Droid files differ only by "Full" in their names, which is why whole file
    // names are compared.
    const Case cases[] = {
        {"A", "DejaVuSansMono.ttf"},
        {"\u65E5", "DroidSansFallbackFull.ttf"},  // 日
        {"\u3042", "DroidSansFallbackFull.ttf"},  // あ
        {"\uD55C", "DroidSansFallback.ttf"},      // 한: only in the file fontconfig does not list
        {"\u00E9", "DejaVuSansMono.ttf"},
    };
    for (const Case& c : cases) EXPECT_EQ(fontFileOf(layoutText(c.text, kMono, kPixels, 0)), c.file) << c.text;
}

TEST_F(TextLayoutTest, ALetterTheChosenFontLacksComesFromTheDefaultFont) {
    // Only the first glyph's font is looked at. The result is DejaVu Sans and not the Mono face,
    // so the default is a font of its own and not kMono.
    TextLayout layout = layoutText("aA", "Droid Sans Fallback", kPixels, 0);
    EXPECT_EQ(fontFileOf(layout), "DejaVuSans.ttf") << "Droid Sans Fallback has no Latin letters";
}

// One letter with its mark takes 12 pixels and two take 24, so a width of 20 forces a break after
// each cluster.
TEST_F(TextLayoutTest, AMarkStaysInTheFontOfItsLetter) {
    // e + combining acute: one cluster, shaped in one font, never split by a line break.
    TextLayout layout = layoutText("e\u0301e\u0301e\u0301", kMono, kPixels, 20);
    EXPECT_EQ(linesOf(layout), (std::vector<std::string>{"e\u0301", "e\u0301", "e\u0301"}));
    // Compares every glyph with the very first, so the check holds whether shaping gives one glyph
    // for letter and mark or two.
    for (const ve::TextLine& line : layout.lines)
        for (const ve::PlacedGlyph& g : line.glyphs) EXPECT_EQ(g.font, layout.lines[0].glyphs[0].font);
}

TEST_F(TextLayoutTest, InvalidBytesAreLaidOutAsReplacementCharacters) {
    TextLayout layout = layoutText(
        "a\xFF\xFE"
        "b",
        kMono, kPixels, 0);
    EXPECT_EQ(layout.text, U"a\uFFFD\uFFFDb");
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].glyphs.size(), 4u);
    // Four glyphs of 12 pixels: the replacement characters advance like the letters around them.
    EXPECT_FLOAT_EQ(layout.width, 48);
}

TEST_F(TextLayoutTest, AMissingContentFontFallsBackToTheDefault) {
    // A font that cannot be found still gives a laid out line, not an empty layout.
    TextLayout layout = layoutText("A", "fonts/missing.ttf", kPixels, 0);
    EXPECT_EQ(fontFileOf(layout), "DejaVuSans.ttf");
}

}  // namespace
