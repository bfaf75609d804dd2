/*
 * Reads and writes PNG files through libpng's simplified API and compares a rendered frame with a
 * reference picture, pixel by pixel. The comparison gathers the count of pixels beyond the
 * tolerance, the worst pixel and a picture of the differences; describeComparison then turns these
 * into text. Pictures are tightly packed RGBA throughout, so one byte offset means the same pixel
 * in all of them.
 */
#include "host/golden_image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>

namespace vorn::host {

bool readPngImage(const std::string& path, RgbaImage* image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = "cannot read " + path + " as PNG: " + png.message;
        return false;
    }
    // Set between the two calls: libpng has read the header by now and converts the pixels to this
    // format in the second. After a failure there, the image already has its new size but no
    // usable pixels.
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

bool writePngImage(const std::string& path, const RgbaImage& image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The zero stride means packed rows, so the vector must hold width * height * 4 bytes.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        *error = "cannot write " + path + ": " + png.message;
        return false;
    }
    return true;
}

GoldenComparison compareWithGolden(const RgbaImage& frame, const RgbaImage& golden, const GoldenRule& rule) {
    GoldenComparison c;
    if (frame.width != golden.width || frame.height != golden.height) {
        c.sameSize = false;
        return c;
    }
    RgbaImage diff;
    diff.width = frame.width;
    diff.height = frame.height;
    diff.pixels.resize(frame.pixels.size());
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* f = frame.at(x, y);
            const uint8_t* g = golden.at(x, y);
            int largest = 0;
            // The bytes are promoted to int, so 10 - 14 gives -4 and counts as 4 instead of
            // wrapping round.
            for (int i = 0; i < 4; ++i) largest = std::max(largest, std::abs(f[i] - g[i]));
            // The offset of f in the frame serves for the difference picture too: at width 10,
            // pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92.
            uint8_t* d = &diff.pixels[static_cast<size_t>(f - frame.pixels.data())];
            // A difference equal to the tolerance still passes: with 2, a channel off by 2 is
            // accepted and one off by 3 is not.
            if (largest > rule.tolerance) {
                ++c.pixelsOff;
                d[0] = 255, d[1] = 0, d[2] = 255, d[3] = 255;
            } else {
                // The frame in grey at a third of its brightness: the picture stays readable
                // and every magenta pixel stands out.
                const auto grey = static_cast<uint8_t>((f[0] + f[1] + f[2]) / 9);
                d[0] = d[1] = d[2] = grey, d[3] = 255;
            }
            // The strict comparison keeps the first of equal pixels. Differences within the
            // tolerance are recorded too, so worstDifference can be above 0 while pixelsOff is 0.
            if (largest > c.worstDifference) {
                c.worstDifference = largest;
                c.worstX = x;
                c.worstY = y;
                std::copy(f, f + 4, c.frameColor);
                std::copy(g, g + 4, c.goldenColor);
            }
        }
    }
    if (c.pixelsOff > 0) c.difference = std::move(diff);
    return c;
}

namespace {
std::string colour(const uint8_t* c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}
}  // namespace

std::string describeComparison(const GoldenComparison& c, const RgbaImage& frame, const RgbaImage& golden,
                               const GoldenRule& rule) {
    // With different sizes no pixel was compared, so the other fields hold only their defaults and
    // are left out.
    if (!c.sameSize)
        return "the frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
               ", the golden image " + std::to_string(golden.width) + "x" + std::to_string(golden.height);
    std::string text = std::to_string(c.pixelsOff) + (c.pixelsOff == 1 ? " pixel differs" : " pixels differ") +
                       " by more than " + std::to_string(rule.tolerance) + " (" + std::to_string(rule.pixelsAllowed) +
                       " allowed)";
    if (c.pixelsOff > 0)
        text += "; the worst at (" + std::to_string(c.worstX) + ", " + std::to_string(c.worstY) +
                "): " + colour(c.frameColor) + " in the frame, " + colour(c.goldenColor) + " in the golden image";
    return text;
}

}  // namespace vorn::host
