// Client data decryption: any bytes, any padding byte; the result never exceeds the whole
// blocks of the input, and whatever it returns was a prefix the padding rule allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sdk/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VornSDK::ByteVector plain = VornSDK::decryptData(data, static_cast<unsigned>(size));
    size_t whole = size - size % 8;
    if (plain.size() > whole) std::abort();
    if (whole > 0 && !plain.empty() && whole - plain.size() > 255) std::abort();
    return 0;
}
