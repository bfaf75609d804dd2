// The PNG reader with the game's text chunks: pictures come from the content server.
#include "tests/fuzz/fuzz_image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzImageDecode(data, size, ve::Image::Format::kPng);
}
