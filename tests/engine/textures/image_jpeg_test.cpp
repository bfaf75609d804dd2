/*
 * Encodes small pictures to JPEG in memory and checks what Image makes of them. Good input must
 * come out as packed RGB rows, top row first, even when the source is grey or its format is not
 * given. Damaged input must fail, leave no pixels and log a single line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "engine/textures/image.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_fixture.h"

using ve::Image;
using vorn::test::encodeJpeg;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns the one reference on the image, which is released with the struct, so pointers from at()
// must not outlive it.
struct DecodedJpeg {
    Image* image = new Image();
    bool ok = false;
    explicit DecodedJpeg(const Bytes& b, Image::Format f = Image::Format::kJpeg) {
        ok = image->initWithImageData(b, f);
    }
    ~DecodedJpeg() { image->release(); }
    const uint8_t* at(int x, int y) const {
        // Three bytes per pixel and no padding between rows: in a picture 32 wide, pixel (4, 18)
        // starts at byte (18 * 32 + 4) * 3 = 1740.
        return image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 3;
    }
};

// JPEG is lossy, so channels may be off by up to 12.
void expectNear(const uint8_t* px, int r, int g, int b) {
    EXPECT_NEAR(px[0], r, 12);
    EXPECT_NEAR(px[1], g, 12);
    EXPECT_NEAR(px[2], b, 12);
}

// Left half red, right half blue, top 8 rows green.
Bytes threeBlocks() {
    Bytes rgb;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            bool top = y < 8, left = x < 16;
            rgb.push_back(top ? 0 : left ? 255 : 0);
            rgb.push_back(top ? 255 : 0);
            rgb.push_back(top ? 0 : left ? 0 : 255);
        }
    return rgb;
}

TEST(ImageJpeg, DecodesToRgb888TopRowFirst) {
    DecodedJpeg d(encodeJpeg(32, 24, 3, threeBlocks()));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image->getWidth(), 32);
    EXPECT_EQ(d.image->getHeight(), 24);
    EXPECT_EQ(d.image->getLayout(), Image::Layout::kRGB888);
    EXPECT_EQ(d.image->getDataLength(), 32u * 24u * 3u);
    EXPECT_FALSE(d.image->isPremultiplied());
    expectNear(d.at(16, 2), 0, 255, 0);
    expectNear(d.at(4, 18), 255, 0, 0);
    expectNear(d.at(28, 18), 0, 0, 255);
}

TEST(ImageJpeg, GreyBecomesRgbAndTheSignatureIsEnoughWithoutAName) {
    Bytes grey(16 * 16, 90);
    Bytes jpeg = encodeJpeg(16, 16, 1, grey);
    // Without a format the decoder must recognise the JPEG by its first bytes.
    DecodedJpeg d(jpeg, Image::Format::kUnknown);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image->getLayout(), Image::Layout::kRGB888);
    expectNear(d.at(8, 8), 90, 90, 90);
}

TEST(ImageJpeg, BrokenInputFailsCleanly) {
    const Bytes good = encodeJpeg(32, 24, 3, threeBlocks());
    Bytes noise(good.begin(), good.begin() + 2);  // SOI, then junk
    for (int i = 0; i < 200; ++i) noise.push_back(static_cast<uint8_t>(i * 13 + 5));
    const Bytes cases[] = {
        Bytes(good.begin(), good.begin() + 2),
        Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
        noise,
    };
    vorn::test::LogCapture logs;
    for (const Bytes& b : cases) {
        // Cleared for each case, so the count of one line applies to that case alone.
        logs.clear();
        DecodedJpeg d(b);
        EXPECT_FALSE(d.ok) << b.size() << " bytes";
        EXPECT_EQ(d.image->getDataLength(), 0u);
        EXPECT_EQ(logs.lines().size(), 1u);
    }
}

}  // namespace
