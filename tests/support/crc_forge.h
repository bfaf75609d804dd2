#pragma once
#include <cstdint>
#include <string>

namespace vorn::test {

// `prefix` followed by four bytes chosen so that the whole has the zlib CRC-32 `crc`: CRC-32 is
// linear, so an attacker can give any content any CRC. Tests use it to forge a file that passes
// the content list's CRC check with other bytes.
std::string ForgeCrc32(const std::string& prefix, uint32_t crc);

}  // namespace vorn::test
