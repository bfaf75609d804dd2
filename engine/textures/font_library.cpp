/*
 * Resolves a font name and a pixel size to an ordered chain of FreeType faces, and renders glyph
 * coverage from them. fontsFor() asks for a Source per name, kept in m_sources, and open() turns
 * it into a Font, kept in m_fonts under source key and size. Failures are kept too, as an invalid
 * Source or a null Font, so a bad name is not looked up again on each request. Sources stay when
 * the fonts are closed, so reopening needs no new fontconfig match or file read.
 */
#include "engine/textures/font_library.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "engine/base/log.h"
#include "engine/base/printable_name.h"
#include "engine/files/file_utils.h"

namespace ve {

namespace {

FontLibrary* g_library = nullptr;

// A face keeps at most this many rendered glyphs; past it the cache starts again
// (a long run of Chinese text must not grow memory without end).
constexpr size_t kMaxCachedGlyphs = 4096;
// Opened faces (font files times sizes); past it every face is closed and opened again on use.
constexpr size_t kMaxOpenFonts = 64;

// FreeType metrics are in 1/64 pixel; adding 63 before the shift rounds up: 64 gives 1, 65 gives
// 2.
int ceilPixels(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// Lowers the characters of s but not those of the suffix, which must therefore be given in lower
// case: "A.TTF" matches ".ttf".
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

// ------------------------------------------------------------------ Font

Font::Font(FT_FaceRec_* face, std::string source, int pixelSize)
    : m_face(face), m_source(std::move(source)), m_pixelSize(pixelSize) {
    // Scalable faces are set to the size; bitmap-only faces use their first strike.
    if (FT_IS_SCALABLE(m_face))
        FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixelSize));
    else if (m_face->num_fixed_sizes > 0)
        FT_Select_Size(m_face, 0);
    // Created after the size is set, because HarfBuzz takes its scale from the face's current
    // size. It holds a reference of its own to the face.
    m_shaper = hb_ft_font_create_referenced(m_face);
    // The same flags as in glyph(), so the advances used for shaping belong to the outlines that
    // get drawn.
    hb_ft_font_set_load_flags(m_shaper, FT_LOAD_DEFAULT);
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_ascender = std::max(0, ceilPixels(metrics.ascender));
    // FreeType gives the descender as negative below the baseline: -130 becomes 130, then 3
    // pixels.
    m_descender = std::max(0, ceilPixels(-metrics.descender));
}

Font::~Font() {
    // Both references to the face go here, the shaper's and the one this object took over in its
    // constructor.
    hb_font_destroy(m_shaper);
    FT_Done_Face(m_face);
}

// Index 0 is the face's missing-glyph box.
bool Font::hasCharacter(char32_t c) const { return FT_Get_Char_Index(m_face, c) != 0; }

// Takes a glyph index, as shaping yields it, not a character. The reference holds until the cache
// is cleared, which a later call for an uncached glyph may do.
const GlyphBitmap& Font::glyph(uint32_t index) {
    auto it = m_glyphs.find(index);
    if (it != m_glyphs.end()) return it->second;
    if (m_glyphs.size() >= kMaxCachedGlyphs) m_glyphs.clear();
    // The entry exists before loading starts, so a glyph that fails below stays cached as an empty
    // bitmap and is not tried again.
    GlyphBitmap& g = m_glyphs[index];
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0) return g;
    FT_GlyphSlot slot = m_face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& b = slot->bitmap;
    const bool gray = b.pixel_mode == FT_PIXEL_MODE_GRAY, mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!gray && !mono) return g;  // colour bitmaps (emoji) are not drawn
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.height = static_cast<int>(b.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
        // Rows are pitch bytes apart, which can differ from the width because of padding and, in
        // mono bitmaps, eight pixels to a byte.
        const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
        uint8_t* out = &g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width)];
        // Mono pixels start at the high bit: x = 10 is byte 1, shifted right by 5.
        for (int x = 0; x < g.width; ++x) out[x] = gray ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0);
    }
    return g;
}

// ------------------------------------------------------------------ FontLibrary

FontLibrary* FontLibrary::getInstance() {
    if (!g_library) g_library = new FontLibrary();
    return g_library;
}

void FontLibrary::destroyInstance() {
    delete g_library;
    g_library = nullptr;
}

FontLibrary::FontLibrary() {
    if (FT_Init_FreeType(&m_library) != 0) {
        log("font: FreeType did not start; no text can be drawn");
        m_library = nullptr;
    }
    m_fontconfig = FcInitLoadConfigAndFonts();
    if (!m_fontconfig) log("font: fontconfig did not start; only content fonts can be used");
}

FontLibrary::~FontLibrary() {
    // Faces have to close before FreeType does, as FT_Done_FreeType would free those still open
    // and leave ~Font with dangling pointers. The content bytes in m_sources outlive both.
    m_fonts.clear();
    if (m_library) FT_Done_FreeType(m_library);
    if (m_fontconfig) FcConfigDestroy(m_fontconfig);
}

bool FontLibrary::isFontFileName(const std::string& name) {
    return endsWith(name, ".ttf") || endsWith(name, ".otf") || endsWith(name, ".ttc") || endsWith(name, ".otc");
}

// The "family:" prefix keeps family names apart from content files in the shared map. fontconfig
// answers with its closest match, so an unknown family usually still gets a font.
const FontLibrary::Source& FontLibrary::familySource(const std::string& family) {
    const std::string name = "family:" + family;
    auto it = m_sources.find(name);
    if (it != m_sources.end()) return it->second;
    Source& s = m_sources[name];
    FcPattern* pattern = m_fontconfig ? FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())) : nullptr;
    if (!pattern) return s;
    // Matching expects both substitutions first: the configuration's rules, then the defaults for
    // whatever is still unset.
    FcConfigSubstitute(m_fontconfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(m_fontconfig, pattern, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // The string belongs to the match pattern, so it is copied before the pattern is
        // destroyed.
        s.path = reinterpret_cast<const char*>(file);
        s.faceIndex = index;
        // Two families that resolve to the same file and face share this key, and so share one
        // Font per size.
        s.key = s.path + "#" + std::to_string(index);
    } else {
        log("font: fontconfig knows no font for \"%s\"", printableName(family).c_str());
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return s;
}

const FontLibrary::Source& FontLibrary::systemFileSource(const std::string& path) {
    const std::string name = "system:" + path;
    auto it = m_sources.find(name);
    if (it != m_sources.end()) return it->second;
    Source& s = m_sources[name];
    // An unreadable file leaves an invalid Source without a log line; the chain then simply lacks
    // that font.
    if (access(path.c_str(), R_OK) == 0) {
        s.path = path;
        s.key = path + "#0";
    }
    return s;
}

const FontLibrary::Source& FontLibrary::sourceFor(const std::string& name) {
    if (name.empty()) return familySource(kDefaultFamily);
    if (!isFontFileName(name)) return familySource(name);
    auto it = m_sources.find(name);
    if (it != m_sources.end()) return it->second;
    // Stays in the map without a key if reading fails, so the message below is logged once per
    // name.
    Source& s = m_sources[name];
    bool ok = false;
    auto bytes = std::make_shared<std::vector<uint8_t>>(FileUtils::getInstance()->getFileData(name, &ok));
    if (!ok || bytes->empty()) {
        log("font: %s not found; the default font is used", printableName(name).c_str());
        return s;
    }
    s.key = "content:" + name;
    s.path = name;
    s.bytes = std::move(bytes);
    return s;
}

Font* FontLibrary::open(const Source& source, int pixelSize) {
    if (!source.valid() || !m_library) return nullptr;
    // For example "content:a.ttf@24", or "/dir/b.ttf#0@24" for a file on disk.
    const std::string key = source.key + "@" + std::to_string(pixelSize);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second.get();
    FT_Face face = nullptr;
    // A memory face reads from the caller's buffer for as long as it lives, so the bytes must stay
    // in the Source while the Font exists.
    FT_Error error = source.bytes
                         ? FT_New_Memory_Face(m_library, source.bytes->data(),
                                              static_cast<FT_Long>(source.bytes->size()), source.faceIndex, &face)
                         : FT_New_Face(m_library, source.path.c_str(), source.faceIndex, &face);
    if (error != 0 || !face) {
        log("font: %s cannot be opened (FreeType error %d)", printableName(source.path).c_str(), error);
        // Remembered as a failure: a null entry, so the file is not tried on every frame.
        m_fonts[key] = nullptr;
        return nullptr;
    }
    auto font = std::make_unique<Font>(face, source.path, pixelSize);
    Font* f = font.get();
    m_fonts[key] = std::move(font);
    return f;
}

std::vector<Font*> FontLibrary::fontsFor(const std::string& name, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    // Cleared before anything is opened, never between the opens below, so the chain's pointers
    // hold together. The limit is therefore soft: 63 entries can grow to 67. Null entries count
    // and are dropped too, which gives failed fonts another try.
    if (m_fonts.size() >= kMaxOpenFonts) m_fonts.clear();
    std::vector<Font*> chain;
    // Comparing pointers is enough to drop duplicates, since equal key and size give the same
    // Font.
    auto add = [&chain](Font* f) {
        if (f && std::find(chain.begin(), chain.end(), f) == chain.end()) chain.push_back(f);
    };
    add(open(sourceFor(name), pixelSize));
    add(open(familySource(kDefaultFamily), pixelSize));
    add(open(familySource(kFallbackFamily), pixelSize));
    add(open(systemFileSource(kKoreanFallbackFile), pixelSize));
    return chain;
}

}  // namespace ve
