/*
 * Reads and writes the text that says where each layer's picture sits in a part's atlas, and turns
 * its entries into quads. Each line holds seven comma-separated integers. Part and effect quads
 * share their texture corners and differ only in where the vertices go.
 */
#include "character/cut_list.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "character/atlas_layout.h"

namespace {

// atoi without its undefined behaviour on overflow.
int readInt(const std::string& field) {
    // Without digits the result is 0, and whatever follows the digits is ignored: " -12px" reads
    // as -12.
    size_t i = 0;
    while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Capping at INT_MAX + 1 keeps the 64-bit value from overflowing on long input, yet lets a
        // negated number still reach INT_MIN.
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    // Empty text gives no pieces, whereas neighbouring separators give empty ones: "1,,2" splits
    // into three.
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

float atlasFraction(int64_t texel) { return static_cast<float>(texel) / static_cast<float>(kAtlasSize); }

CharacterQuad quadAt(const CutListEntry& e, float x0, float y0, float width, float height) {
    const float x1 = x0 + width, y1 = y0 + height;
    // Fields can hold any int, so the sum is made in 64 bits.
    const float left = atlasFraction(e.atlasX), right = atlasFraction(static_cast<int64_t>(e.atlasX) + e.width);
    const float top = atlasFraction(e.atlasY), bottom = atlasFraction(static_cast<int64_t>(e.atlasY) + e.height);
    CharacterQuad q;
    q.first = {x0, y0, left, top};
    q.second = {x1, y0, right, top};
    q.third = {x0, y1, left, bottom};
    q.fourth = {x1, y1, right, bottom};
    return q;
}

}  // namespace

std::vector<CutListEntry> parseCutList(const std::string& text) {
    std::vector<CutListEntry> entries;
    for (const std::string& line : split(text, '\n')) {
        std::vector<std::string> f = split(line, ',');
        // Short lines, blank ones included, are skipped; fields past the seventh are ignored.
        if (f.size() < 7) continue;
        entries.push_back(CutListEntry{readInt(f[0]), readInt(f[1]), readInt(f[2]), readInt(f[3]), readInt(f[4]),
                                       readInt(f[5]), readInt(f[6])});
    }
    return entries;
}

std::string formatCutList(const std::vector<CutListEntry>& entries) {
    std::string out;
    for (const CutListEntry& e : entries) {
        // The break goes before every entry but the first, so the text has no trailing newline.
        if (!out.empty()) out += '\n';
        const int fields[] = {e.layer, e.x, e.y, e.width, e.height, e.atlasX, e.atlasY};
        for (size_t i = 0; i < 7; ++i) {
            if (i > 0) out += ',';
            out += std::to_string(fields[i]);
        }
    }
    return out;
}

CharacterQuad partQuad(const CutListEntry& e) {
    return quadAt(e, static_cast<float>(static_cast<int64_t>(e.x) - kPictureOriginX),
                  static_cast<float>(static_cast<int64_t>(e.y) - kPictureOriginY), static_cast<float>(e.width),
                  static_cast<float>(e.height));
}

CharacterQuad effectQuad(const CutListEntry& e, float scaleX, float scaleY) {
    const float width = static_cast<float>(e.width) * scaleX, height = static_cast<float>(e.height) * scaleY;
    // The picture is centred on the origin, and the entry's x and y are not used. Scaling affects
    // the vertices only: 30 x 60 at scale 2 spans -30 to 30 and -60 to 60, with unchanged texture
    // corners.
    return quadAt(e, -width / 2, -height / 2, width, height);
}
