#pragma once
#include <cstddef>
#include <string>

namespace ve::utf8 {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8 text. Each byte that does not belong to a well-formed sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a value past
// U+10FFFF) becomes one U+FFFD; decoding goes on with the next byte.
std::u32string decode(const std::string& text);

// Encodes code points; values that are not characters become U+FFFD.
std::string encode(const std::u32string& text);

// Characters as a text field counts them: the bytes that are not continuation bytes
// (top two bits 10).
size_t countCharacters(const std::string& text);

}  // namespace ve::utf8
