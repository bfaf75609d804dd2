/*
 * Converts between UTF-8 bytes and code points. decode() walks the text with sequenceAt(), which
 * checks one sequence at a time, and encode() does the reverse. Bad input never fails: both put
 * the replacement character in its place.
 */
#include "engine/base/utf8.h"

namespace ve::utf8 {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed sequence starting at text[i] and its value; 0 when the
// byte starts none.
size_t sequenceAt(const std::string& text, size_t i, char32_t* out) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        *out = b0;
        return 1;
    }
    size_t length;
    char32_t value, minimum;
    // The lead byte gives the length and the top bits of the value; minimum is the smallest value
    // that needs this length.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, value = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, value = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, value = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;  // a continuation byte, C0/C1 (always overlong) or F5..FF
    }
    // Checked before the loop so that a sequence cut off by the end of the text is not read past
    // it.
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!isContinuation(b)) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    // Catches what the lead byte cannot show: E0 80 80 has the right shape, but its value 0 is
    // below 0x800, so it is overlong.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *out = value;
    return length;
}

}  // namespace

std::u32string decode(const std::string& text) {
    std::u32string out;
    // Enough for any input, since each character uses up at least one byte.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const size_t n = sequenceAt(text, i, &c);
        if (n == 0) {
            out.push_back(kReplacementCharacter);
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // still found. A lone E2 82 gives two replacements.
            ++i;
        } else {
            out.push_back(c);
            i += n;
        }
    }
    return out;
}

// Does not validate, so on malformed text it can differ from decode(): a stray continuation byte
// counts as nothing here but decodes to one character.
size_t countCharacters(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        if (!isContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

std::string encode(const std::u32string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Replaced first, so the branches below see only encodable values; the replacement itself
        // takes three bytes.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace ve::utf8
