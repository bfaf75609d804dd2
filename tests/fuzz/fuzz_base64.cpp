// Base64 decoding of any text: at most three bytes per started group of four, and what the
// encoder writes decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    VornSDK::ByteVector bytes = VornSDK::base64_decode(text);
    if (bytes.size() > (size + 3) / 4 * 3) std::abort();

    VornSDK::ByteVector raw(data, data + size);
    if (VornSDK::base64_decode(VornSDK::base64_encode(raw)) != raw) std::abort();
    return 0;
}
