/*
 * Checks the comparison of a rendered frame with a stored golden image, and the PNG reading and
 * writing that go with it. The pictures are small enough to count by hand: a plain 4 x 3 image is
 * copied, a few pixels are changed, and the result is compared with the untouched one under a rule
 * of tolerance and allowed pixels. The same comparison result is then followed into its pass or
 * fail verdict, its text description and its difference picture.
 */
#include "host/golden_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

using vorn::host::compareWithGolden;
using vorn::host::GoldenComparison;
using vorn::host::GoldenRule;
using vorn::host::RgbaImage;

namespace {

// A 4 x 3 picture of one colour.
RgbaImage plain(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    RgbaImage image;
    image.width = 4;
    image.height = 3;
    // Twelve pixels of four bytes make 48 bytes, in step with the width and height set above. The
    // tests change the size fields without touching this buffer.
    for (int i = 0; i < 12; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
    return image;
}

void setPixel(RgbaImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // The row length is fixed at 4, so this works only on pictures made by plain() that keep their
    // width. Pixel (3, 2) starts at byte (2 * 4 + 3) * 4 = 44, the last of the 48 bytes' pixels.
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 4 + static_cast<size_t>(x)) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

// One change to a plain frame, with the rule it is judged by and the count and verdict expected.
// The change is a function pointer, so the lambdas in the table must not capture anything.
struct GoldenCase {
    const char* name;
    void (*change)(RgbaImage& frame);
    GoldenRule rule;
    long pixelsOff;
    bool passes;
};

TEST(GoldenImage, PixelsOffBeyondTheToleranceAndThoseAllowed) {
    // The cases sit on both sides of each limit. With the default tolerance of 2, a channel going
    // from 100 to 102 is not off, but one going from 50 to 53 is. With two pixels allowed, two off
    // still pass and three fail.
    const GoldenCase cases[] = {
        {"unchanged", [](RgbaImage&) {}, GoldenRule{}, 0, true},
        {"off by the tolerance exactly", [](RgbaImage& f) { setPixel(f, 1, 1, 102, 50, 50); }, GoldenRule{}, 0, true},
        {"one channel one past it", [](RgbaImage& f) { setPixel(f, 1, 1, 100, 53, 50); }, GoldenRule{}, 1, false},
        {"alpha counts too", [](RgbaImage& f) { setPixel(f, 0, 2, 100, 50, 50, 200); }, GoldenRule{}, 1, false},
        {"a wider tolerance", [](RgbaImage& f) { setPixel(f, 1, 1, 110, 50, 50); }, GoldenRule{10, 0}, 0, true},
        {"two off, two allowed",
         [](RgbaImage& f) {
             setPixel(f, 0, 0, 0, 0, 0);
             setPixel(f, 3, 2, 0, 0, 0);
         },
         GoldenRule{2, 2}, 2, true},
        {"three off, two allowed",
         [](RgbaImage& f) {
             setPixel(f, 0, 0, 0, 0, 0);
             setPixel(f, 1, 0, 0, 0, 0);
             setPixel(f, 3, 2, 0, 0, 0);
         },
         GoldenRule{2, 2}, 3, false},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage frame = plain(100, 50, 50);
        c.change(frame);
        // The golden picture is made afresh for each case, so only the change in the table
        // separates the two images.
        const GoldenComparison r = compareWithGolden(frame, plain(100, 50, 50), c.rule);
        EXPECT_TRUE(r.sameSize);
        EXPECT_EQ(r.pixelsOff, c.pixelsOff);
        EXPECT_EQ(r.passes(c.rule), c.passes);
    }
}

TEST(GoldenImage, NamesTheWorstPixelAndMarksTheOffOnesInTheDifference) {
    RgbaImage frame = plain(100, 50, 50);
    // Two pixels are off by different amounts, and the larger difference comes later in the
    // picture. A comparison that kept the first pixel off as the worst would fail here.
    setPixel(frame, 1, 0, 100, 50, 60);  // off by 10
    setPixel(frame, 2, 2, 100, 90, 50);  // off by 40: the worst
    const RgbaImage golden = plain(100, 50, 50);
    const GoldenComparison r = compareWithGolden(frame, golden, GoldenRule{});
    EXPECT_EQ(r.pixelsOff, 2);
    EXPECT_EQ(r.worstX, 2);
    EXPECT_EQ(r.worstY, 2);
    EXPECT_EQ(r.worstDifference, 40);
    // Called without its namespace: the compiler finds it through the types of its arguments,
    // which belong to vorn::host.
    EXPECT_EQ(describeComparison(r, frame, golden, GoldenRule{}),
              "2 pixels differ by more than 2 (0 allowed); the worst at (2, 2): (100, 90, 50, 255) in the frame, "
              "(100, 50, 50, 255) in the golden image");

    ASSERT_EQ(r.difference.width, 4);
    ASSERT_EQ(r.difference.height, 3);
    const uint8_t* off = r.difference.at(2, 2);
    EXPECT_EQ((std::vector<int>{off[0], off[1], off[2], off[3]}), (std::vector<int>{255, 0, 255, 255})) << "magenta";
    // A pixel that matches is drawn too, as dim grey: 200 / 9 is 22 after the fraction is dropped.
    // Its alpha is 255, so the picture stays opaque.
    const uint8_t* same = r.difference.at(0, 0);
    // (100 + 50 + 50) / 9, the frame in grey at a third of its brightness.
    EXPECT_EQ((std::vector<int>{same[0], same[1], same[2], same[3]}), (std::vector<int>{22, 22, 22, 255}));
}

TEST(GoldenImage, ASizeChangeFailsAndNoDifferenceIsMadeWhenNothingIsOff) {
    RgbaImage small = plain(1, 2, 3);
    // 2 x 6 is again twelve pixels, so both buffers hold 48 bytes. Only the width and height can
    // tell the two sizes apart.
    small.width = 2;
    small.height = 6;
    const GoldenComparison sized = compareWithGolden(small, plain(1, 2, 3), GoldenRule{});
    EXPECT_FALSE(sized.sameSize);
    EXPECT_FALSE(sized.passes(GoldenRule{}));
    EXPECT_EQ(describeComparison(sized, small, plain(1, 2, 3), GoldenRule{}), "the frame is 2x6, the golden image 4x3");

    EXPECT_TRUE(compareWithGolden(plain(1, 2, 3), plain(1, 2, 3), GoldenRule{}).difference.pixels.empty());
}

TEST(GoldenImage, PngFilesRoundTripAndABadOneIsNamed) {
    vorn::test::TempDir dir;
    // The half-transparent alpha matters: if writing or reading multiplied the colours by it, 10,
    // 20, 30 would not come back exactly.
    RgbaImage image = plain(10, 20, 30, 128);
    setPixel(image, 3, 1, 250, 0, 7);
    std::string error;
    ASSERT_TRUE(vorn::host::writePngImage(dir.path() + "a.png", image, &error)) << error;
    RgbaImage back;
    ASSERT_TRUE(vorn::host::readPngImage(dir.path() + "a.png", &back, &error)) << error;
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);

    const std::string notPng = dir.write("b.png", "not a picture");
    EXPECT_FALSE(vorn::host::readPngImage(notPng, &back, &error));
    // The error has to contain the path of the file, so that a failed run tells which picture
    // could not be read.
    EXPECT_NE(error.find(notPng), std::string::npos) << error;
    EXPECT_FALSE(vorn::host::readPngImage(dir.path() + "missing.png", &back, &error));
}

}  // namespace
