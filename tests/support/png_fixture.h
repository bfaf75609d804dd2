#pragma once
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

// Pictures made in the test: a PNG made by libpng, so every decoding rule can be fed the exact chunk it reads.
struct PngText {
    std::string key, text;
    int compression = PNG_TEXT_COMPRESSION_NONE;  // or PNG_TEXT_COMPRESSION_zTXt, PNG_ITXT_COMPRESSION_NONE
    bool afterImage = false;                      // written after the image data
};

struct PngSpec {
    int width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    std::vector<uint8_t> rows;  // packed rows exactly as libpng takes them (16-bit samples big-endian)
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // tRNS for palette images
    bool hasTransparentColor = false;   // tRNS for grey and RGB images
    png_color_16 transparentColor{};
    bool interlaced = false;
    std::vector<PngText> texts;
};

std::vector<uint8_t> encodePng(const PngSpec& spec);
// An 8-bit RGBA picture, rows top first.
std::vector<uint8_t> encodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba,
                                   const std::vector<PngText>& texts = {});
// A JPEG written by libjpeg (quality 95): `components` 3 (RGB) or 1 (grey), rows top first.
std::vector<uint8_t> encodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vorn::test
