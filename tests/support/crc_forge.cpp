#include "tests/support/crc_forge.h"

#include <array>

namespace vorn::test {

namespace {

// The reflected CRC-32 table (polynomial 0xEDB88320), built here rather than taken from zlib, so
// the forgery does not lean on the code it fools.
std::array<uint32_t, 256> Table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int k = 0; k < 8; ++k) r = r & 1 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        t[i] = r;
    }
    return t;
}

}  // namespace

std::string ForgeCrc32(const std::string& prefix, uint32_t crc) {
    static const std::array<uint32_t, 256> t = Table();
    // The register after the prefix (zlib starts from and ends with the complement).
    uint32_t reg = 0xFFFFFFFFu;
    for (unsigned char c : prefix) reg = (reg >> 8) ^ t[(reg ^ c) & 0xFF];
    // Four bytes b xored into the register's low end act as four zero bytes after it, so walk four
    // zero-byte steps back from the register the wanted CRC needs. A step's table entry is found
    // by its top byte, which is different in every entry.
    uint32_t want = ~crc;
    for (int step = 0; step < 4; ++step) {
        uint32_t i = 0;
        while ((t[i] >> 24) != (want >> 24)) ++i;
        want = ((want ^ t[i]) << 8) | i;
    }
    const uint32_t b = want ^ reg;
    std::string out = prefix;
    for (int k = 0; k < 4; ++k) out += static_cast<char>((b >> (8 * k)) & 0xFF);
    return out;
}

}  // namespace vorn::test
