#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct _FcConfig;
struct FT_LibraryRec_;
struct hb_font_t;

namespace ve {

// A glyph's coverage: one byte per pixel, rows top first. (left, top) is the offset of the
// bitmap's top-left corner from the pen position on the baseline, y up.
struct GlyphBitmap {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
};

// One font file at one pixel size: its FreeType face, the HarfBuzz font that shapes with it,
// and the glyphs rendered so far.
class Font {
public:
    Font(FT_FaceRec_* face, std::string source, int pixelSize);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool hasCharacter(char32_t c) const;
    hb_font_t* shaper() const { return m_shaper; }
    // Whole pixels above and below the baseline (both positive).
    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; }
    int pixelSize() const { return m_pixelSize; }
    // The file it was opened from, or the content name for a font of the game's content.
    const std::string& source() const { return m_source; }
    // Rendered on first use, then kept.
    const GlyphBitmap& glyph(uint32_t index);

private:
    FT_FaceRec_* m_face;
    hb_font_t* m_shaper;
    std::string m_source;
    int m_pixelSize;
    int m_ascender = 0, m_descender = 0;
    std::unordered_map<uint32_t, GlyphBitmap> m_glyphs;
};

// Finds and opens fonts. A font name is either a file of the game's content (a name ending
// in .ttf, .otf, .ttc or .otc, read through FileUtils, so a patched copy wins) or a family
// name looked up through fontconfig; an empty name is the default font.
//
// Text looks for each character's glyph in a chain of fonts: the named font, then the
// default font (DejaVu Sans), then the fallback fonts of Debian's fonts-droid-fallback (Droid
// Sans Fallback Full for Chinese and Japanese, then the package's Droid Sans Fallback, which
// fontconfig does not list, for Korean); a character none of them has is drawn with the named
// font's missing-glyph box.
// A content file that cannot be read or opened is logged once and the default font takes its
// place. GL thread only.
class FontLibrary {
public:
    static constexpr const char* kDefaultFamily = "DejaVu Sans";
    static constexpr const char* kFallbackFamily = "Droid Sans Fallback";
    // The only one of the package's two files with all Hangul syllables.
    static constexpr const char* kKoreanFallbackFile = "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf";

    static FontLibrary* getInstance();
    static void destroyInstance();

    static bool isFontFileName(const std::string& name);

    // The chain for `name` at `pixelSize` (clamped to 1 ... kMaxPixelSize); each font once.
    // Empty only when not even the default font can be opened. The fonts stay valid until
    // the next call.
    std::vector<Font*> fontsFor(const std::string& name, int pixelSize);
    static constexpr int kMaxPixelSize = 1024;

    // Opened fonts (file and size pairs), for tests.
    size_t openFontCount() const { return m_fonts.size(); }

private:
    FontLibrary();
    ~FontLibrary();

    // Where a font comes from: a file on disk or bytes of a content file, and the face in it.
    struct Source {
        std::string key;  // unique per font file and face index
        std::string path;
        std::shared_ptr<std::vector<uint8_t>> bytes;  // content fonts: the file, kept for the faces
        long faceIndex = 0;
        bool valid() const { return !key.empty(); }
    };
    const Source& sourceFor(const std::string& name);
    const Source& familySource(const std::string& family);
    const Source& systemFileSource(const std::string& path);
    Font* open(const Source& source, int pixelSize);

    FT_LibraryRec_* m_library = nullptr;
    _FcConfig* m_fontconfig = nullptr;  // our own, so nothing of fontconfig outlives the library
    std::map<std::string, Source> m_sources;               // by font name
    std::map<std::string, std::unique_ptr<Font>> m_fonts;  // by source key and size
};

}  // namespace ve
