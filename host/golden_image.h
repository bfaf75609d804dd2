#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::host {

// An RGBA picture, top row first (what the runner's screenshots hold).
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

// PNG files of any colour type read as 8-bit RGBA, written as RGBA. False with a reason.
bool readPngImage(const std::string& path, RgbaImage* image, std::string* error);
bool writePngImage(const std::string& path, const RgbaImage& image, std::string* error);

// How a frame may differ from its golden image: a pixel is off when any channel (alpha too)
// differs by more than `tolerance`; the frame passes while at most `pixelsAllowed` are off.
struct GoldenRule {
    static constexpr int kDefaultTolerance = 2;
    int tolerance = kDefaultTolerance;
    long pixelsAllowed = 0;
};

struct GoldenComparison {
    bool sameSize = true;
    long pixelsOff = 0;
    // The pixel with the largest channel difference (the first of equals, rows top down), and
    // both colours there; meaningful when pixelsOff > 0.
    int worstX = 0, worstY = 0, worstDifference = 0;
    uint8_t frameColor[4] = {}, goldenColor[4] = {};
    // The frame faded to grey with every off pixel in full magenta; empty when none is off.
    RgbaImage difference;

    bool passes(const GoldenRule& rule) const { return sameSize && pixelsOff <= rule.pixelsAllowed; }
};

GoldenComparison compareWithGolden(const RgbaImage& frame, const RgbaImage& golden, const GoldenRule& rule);

// One line for the runner: what was off, how much was allowed, and the worst pixel.
std::string describeComparison(const GoldenComparison& c, const RgbaImage& frame, const RgbaImage& golden,
                               const GoldenRule& rule);

}  // namespace vorn::host
