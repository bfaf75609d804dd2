// The JPEG reader: web sprites download pictures from anywhere.
#include "tests/fuzz/fuzz_image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageDecode(data, size, ve::Image::Format::kJpeg);
}
