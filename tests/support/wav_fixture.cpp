/*
 * Synthesises a complete 16-bit WAV in memory and measures the peak of headerless samples,
 * splitting and joining each sample byte by byte so that neither result depends on the host's byte
 * order.
 */
#include "tests/support/wav_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vorn::test {

std::string toneWav(int amplitude, int frequency) {
    // 22050 / 10 gives 2205 samples, so the data chunk holds 4410 bytes.
    const int rate = 22050, count = rate / 10;
    std::string data;
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<int16_t>(amplitude * std::sin(2 * 3.14159265 * frequency * i / rate));
        data += static_cast<char>(s & 0xff);
        data += static_cast<char>((s >> 8) & 0xff);
    }
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; };
    // The 36 counts the bytes between the RIFF size field and the samples: 4 + 8 + 16 + 8. With
    // 4410 data bytes the field holds 4446.
    return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

// Empty input gives 0 and an odd last byte is ignored. A sample of -32768 counts as 32768, which
// an int can hold.
int loudestSample(const std::string& samples) {
    int peak = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const auto s =
            static_cast<int16_t>(static_cast<uint8_t>(samples[i]) | (static_cast<uint8_t>(samples[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

}  // namespace vorn::test
