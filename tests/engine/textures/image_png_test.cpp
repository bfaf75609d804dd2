/*
 * Builds PNG files in memory from a PngSpec, decodes them with Image and compares the pixels byte
 * for byte. The tables cover how alpha pictures are premultiplied and packed, how other colour
 * types are widened, and which text chunks steer this. Later tests forge or cut a good file to
 * show that a failed decode leaves an empty image, then load one from disk through FileUtils. The
 * expected bytes are worked out by hand, so a change in rounding or channel order shows up here
 * first.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ref.h"
#include "engine/files/file_utils.h"
#include "engine/textures/image.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_fixture.h"

using ve::Image;
using vorn::test::encodePng;
using vorn::test::LogCapture;
using vorn::test::PngSpec;
using vorn::test::PngText;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one reference on a decoded image.
struct DecodedPng {
    Image* image = new Image();
    bool ok = false;
    explicit DecodedPng(const Bytes& png) { ok = image->initWithImageData(png, Image::Format::kPng); }
    ~DecodedPng() { image->release(); }
    Bytes bytes() const { return image->data(); }
    // Reads the 4-4-4-4 pixels as 16-bit values in the machine's own byte order. memcpy avoids
    // reading the byte buffer through a pointer of another type.
    std::vector<uint16_t> shorts() const {
        std::vector<uint16_t> out(image->getDataLength() / 2);
        std::memcpy(out.data(), image->getData(), out.size() * 2);
        return out;
    }
};

// Four straight-alpha pixels: half alpha, fully transparent, opaque, quarter alpha.
const Bytes kRgba2x2 = {200, 100, 50, 128, 255, 255, 255, 0, 10, 20, 30, 255, 255, 128, 64, 64};

PngSpec rgba2x2(std::vector<PngText> texts = {}) {
    PngSpec s;
    s.width = 2;
    s.height = 2;
    s.rows = kRgba2x2;
    s.texts = std::move(texts);
    return s;
}

TEST(ImagePng, AlphaImagesFollowTheFormatAndPremultiplyRules) {
    struct Case {
        const char* name;
        std::vector<PngText> texts;
        Image::Layout layout;
        // Each case fills just the list that belongs to its layout, and the other stays empty.
        Bytes bytes8888;               // expected for 8-8-8-8
        std::vector<uint16_t> px4444;  // expected for 4-4-4-4
    };
    const PngText as4444{"VORN_DesiredFormat", "RGBA4444"};
    const PngText marked{"VORN_PremultipliedAlpha", "yes"};
    // Premultiplying scales each colour by alpha / 255: 200 at alpha 128 gives 100, and 100 and 50
    // give 50 and 25. For 4-4-4-4 the high nibble of each result is kept, so 100, 50, 25, 128
    // (0x64, 0x32, 0x19, 0x80) pack to 0x6318. A marked picture skips the scaling: 200, 100, 50,
    // 128 become 0xC638, and the transparent white pixel keeps its colour as 0xFFF0.
    const Case cases[] = {
        {"default format premultiplies",
         {},
         Image::Layout::kRGBA8888,
         {100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255, 64, 32, 16, 64},
         {}},
        {"RGBA8888 text is the default",
         {{"VORN_DesiredFormat", "RGBA8888"}},
         Image::Layout::kRGBA8888,
         {100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255, 64, 32, 16, 64},
         {}},
        {"unknown format text leaves the default",
         {{"VORN_DesiredFormat", "rgba4444"}},
         Image::Layout::kRGBA8888,
         {100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255, 64, 32, 16, 64},
         {}},
        {"marked premultiplied is copied", {marked}, Image::Layout::kRGBA8888, kRgba2x2, {}},
        {"4444 premultiplies into nibbles", {as4444}, Image::Layout::kRGBA4444, {}, {0x6318, 0x0000, 0x011F, 0x4214}},
        {"4444 marked keeps the high nibbles",
         {as4444, marked},
         Image::Layout::kRGBA4444,
         {},
         {0xC638, 0xFFF0, 0x011F, 0xF844}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedPng d(encodePng(rgba2x2(c.texts)));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.image->getWidth(), 2);
        EXPECT_EQ(d.image->getHeight(), 2);
        EXPECT_EQ(d.image->getLayout(), c.layout);
        EXPECT_TRUE(d.image->isPremultiplied());
        if (c.layout == Image::Layout::kRGBA4444) {
            EXPECT_EQ(d.image->getDataLength(), 8u);
            EXPECT_EQ(d.shorts(), c.px4444);
        } else {
            EXPECT_EQ(d.bytes(), c.bytes8888);
        }
    }
}

TEST(ImagePng, OtherColourTypesBecomeEightBitRgbOrRgba) {
    struct Case {
        const char* name;
        PngSpec spec;
        Image::Layout layout;
        Bytes expected;
    };
    auto make = [](int w, int h, int type, int depth, Bytes rows) {
        PngSpec s;
        s.width = w;
        s.height = h;
        s.colorType = type;
        s.bitDepth = depth;
        s.rows = std::move(rows);
        return s;
    };
    // The indices are 1 then 0, against the order of the palette, so the blue second entry must
    // come out first.
    PngSpec palette = make(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0});
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    // At 4 bits one byte holds both pixels, high nibble first. Index 1 is opaque blue, and index 0
    // is red with alpha 128, which premultiplies to 128, 0, 0, 128.
    PngSpec paletteAlpha = make(2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10});  // indices 1, 0
    paletteAlpha.palette = {{255, 0, 0}, {0, 0, 255}};
    paletteAlpha.paletteAlpha = {128, 255};
    // The first pixel equals the transparent colour set below, so it gets alpha 0 and
    // premultiplies to all zeros. The second does not match and stays opaque.
    PngSpec rgbKeyed = make(2, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50, 1, 2, 3});
    rgbKeyed.hasTransparentColor = true;
    rgbKeyed.transparentColor.red = 200;
    rgbKeyed.transparentColor.green = 100;
    rgbKeyed.transparentColor.blue = 50;
    PngSpec rgbAs4444 = make(1, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50});
    rgbAs4444.texts = {{"VORN_DesiredFormat", "RGBA4444"}};

    // Samples under 8 bits are stretched to the full range: 0x1B holds the 2-bit values 0, 1, 2,
    // 3, which become 0, 85, 170, 255. The 16-bit samples repeat one byte, as in 0xABAB, so
    // dropping the low byte and rounding give the same answer.
    const Case cases[] = {
        {"grey becomes RGB",
         make(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 77}),
         Image::Layout::kRGB888,
         {0, 0, 0, 77, 77, 77}},
        {"2-bit grey is expanded",
         make(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}),
         Image::Layout::kRGB888,
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"grey with alpha is premultiplied",
         make(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 128}),
         Image::Layout::kRGBA8888,
         {100, 100, 100, 128}},
        {"palette is expanded", palette, Image::Layout::kRGB888, {0, 0, 255, 255, 0, 0}},
        {"palette tRNS becomes alpha", paletteAlpha, Image::Layout::kRGBA8888, {0, 0, 255, 255, 128, 0, 0, 128}},
        {"RGB colour key becomes alpha", rgbKeyed, Image::Layout::kRGBA8888, {0, 0, 0, 0, 1, 2, 3, 255}},
        {"16-bit samples are reduced to 8",
         make(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xAB, 0xAB, 0x12, 0x12, 0, 0, 0xFF, 0xFF}),
         Image::Layout::kRGBA8888,
         {0xAB, 0x12, 0, 0xFF}},
        {"16-bit grey", make(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x40, 0x40}), Image::Layout::kRGB888, {0x40, 0x40, 0x40}},
        {"RGB stays 3 bytes even when 4444 is asked for", rgbAs4444, Image::Layout::kRGB888, {200, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png = encodePng(c.spec);
        // Tells a fixture that failed to encode apart from a decoder that failed to read.
        ASSERT_FALSE(png.empty());
        DecodedPng d(png);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.image->getLayout(), c.layout);
        EXPECT_EQ(d.image->bytesPerPixel(), c.layout == Image::Layout::kRGB888 ? 3u : 4u);
        EXPECT_EQ(d.image->hasAlpha(), c.layout != Image::Layout::kRGB888);
        EXPECT_EQ(d.bytes(), c.expected);
    }
}

TEST(ImagePng, RowsAreTopFirstAndInterlacingChangesNothing) {
    // A row of 5 pixels is 15 bytes, not a multiple of four, so padding at the end of rows would
    // show. Red grows with x and green with y, so swapped or flipped rows would show too.
    PngSpec s;
    s.width = 5;
    s.height = 7;
    s.colorType = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            s.rows.push_back(static_cast<uint8_t>(x * 40));
            s.rows.push_back(static_cast<uint8_t>(y * 30));
            s.rows.push_back(static_cast<uint8_t>(x + y));
        }
    DecodedPng plain(encodePng(s));
    s.interlaced = true;
    DecodedPng interlaced(encodePng(s));
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(interlaced.ok);
    EXPECT_EQ(plain.bytes(), s.rows) << "first stored row is the top row, rows packed";
    EXPECT_EQ(interlaced.bytes(), s.rows);
}

TEST(ImagePng, GameTextChunksAreKeptWhereverTheyAre) {
    // Long enough to make the compressed chunk worthwhile, with a digit at every seventh place so
    // that a cut or shifted text does not compare equal.
    std::string hitTest(5000, 'x');
    for (size_t i = 0; i < hitTest.size(); i += 7) hitTest[i] = '0' + static_cast<char>(i % 10);
    const std::string cutList = "12,95,80,20,30,100,40\n13, 1,2,3,4,5,6\n";
    // Keywords must match exactly, case included. The misspelt one comes before the real one, so
    // taking it by mistake would be seen. The three chunk kinds, tEXt, zTXt and iTXt, all have to
    // be read.
    DecodedPng d(encodePng(rgba2x2({
        {"Comment", "not ours"},
        {"VORN_atlas", "wrong case: ignored"},
        {"VORN_Atlas", cutList},
        {"VORN_HitTest", hitTest, PNG_TEXT_COMPRESSION_zTXt},
        {"VORN_DesiredFormat", "RGBA4444", PNG_ITXT_COMPRESSION_NONE},
        {"VORN_PremultipliedAlpha", "", PNG_TEXT_COMPRESSION_NONE, true},
    })));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.image->getAtlasText(), cutList);
    EXPECT_EQ(d.image->getHitTestText(), hitTest);
    EXPECT_EQ(d.image->getDesiredFormatText(), "RGBA4444");
    EXPECT_TRUE(d.image->isMarkedPremultiplied()) << "a chunk after the image data counts too";
    // The same values as the marked 4444 case above: both the format and the mark took effect,
    // although the mark is stored after the pixels.
    EXPECT_EQ(d.shorts(), (std::vector<uint16_t>{0xC638, 0xFFF0, 0x011F, 0xF844}));

    DecodedPng none(encodePng(rgba2x2()));
    EXPECT_TRUE(none.image->getAtlasText().empty());
    EXPECT_FALSE(none.image->isMarkedPremultiplied());
}

// Rewrites the IHDR size fields with a valid CRC, so the forged header gets past libpng's checks.
Bytes withHeaderSize(Bytes png, uint32_t w, uint32_t h) {
    // PNG stores its numbers with the highest byte first.
    auto put = [&](size_t at, uint32_t v) {
        png[at] = static_cast<uint8_t>(v >> 24);
        png[at + 1] = static_cast<uint8_t>(v >> 16);
        png[at + 2] = static_cast<uint8_t>(v >> 8);
        png[at + 3] = static_cast<uint8_t>(v);
    };
    // The 8-byte signature and the length and type of the first chunk, 4 bytes each, put the width
    // at 16 and the height at 20. Five more header bytes bring the CRC to 29.
    put(16, w);
    put(20, h);
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, so it has to
    // be computed after both sizes are written.
    put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

TEST(ImagePng, BrokenInputFailsCleanly) {
    PngSpec big;
    big.width = 64;
    big.height = 64;
    big.rows.assign(64 * 64 * 4, 0);
    // The varied bytes keep the image data from shrinking to almost nothing, so that the middle of
    // the file falls inside it.
    for (size_t i = 0; i < big.rows.size(); ++i) big.rows[i] = static_cast<uint8_t>(i * 31 + i / 97);
    const Bytes good = encodePng(big);
    // Proves the intact file decodes, so each failure below comes from the damage done to it.
    ASSERT_TRUE(DecodedPng(good).ok);

    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    Bytes badCrc = good;
    badCrc[good.size() / 2] ^= 0x5a;  // inside the image data
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    std::memcpy(garbage.data(), good.data(), 8);  // a PNG signature, then noise

    // A chunk (here the first after IHDR) declaring far more data than the file has.
    Bytes longChunk = good;
    // The header chunk ends at 8 + 25 = 33, where the length of the next chunk begins. Setting its
    // top byte to 0x76 declares nearly two billion bytes, still below the format's limit of 2^31 -
    // 1.
    longChunk[33] = 0x76;

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The end chunk is exactly 12 bytes, a length, a type and a CRC with no data, so cutting 12
    // removes it whole. The forged 8000 by 8000 would need 256 million bytes of pixels at 4 bytes
    // each.
    const Case cases[] = {
        {"empty", {}},
        {"signature only", cut(8)},
        {"cut inside the header", cut(20)},
        {"cut inside the image data", cut(good.size() / 2)},
        {"cut before the end chunk", cut(good.size() - 12)},
        {"one byte short", cut(good.size() - 1)},
        {"corrupted image data", badCrc},
        {"noise after the signature", garbage},
        {"forged huge size", withHeaderSize(good, 100000, 100000)},
        {"forged zero width", withHeaderSize(good, 0, 64)},
        {"forged size the file cannot hold", withHeaderSize(good, 8000, 8000)},
        {"chunk longer than the file", longChunk},
    };
    LogCapture logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        DecodedPng d(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.image->getWidth(), 0);
        EXPECT_EQ(d.image->getDataLength(), 0u);
        EXPECT_TRUE(d.image->getAtlasText().empty());
        // Empty input has to fail like the rest but is not held to the one log line.
        if (!c.bytes.empty()) {
            EXPECT_EQ(logs.lines().size(), 1u) << "one line says why";
        }
    }
}

// The counterpart to the forged sizes above: 4 MiB of zeros fits in under 64 KiB, more than 64 to
// 1, and a check of size against file length must still let it through.
TEST(ImagePng, LargeWellCompressedPicturesStillDecode) {
    PngSpec s;
    s.width = s.height = 1024;
    s.rows.assign(1024 * 1024 * 4, 0);
    const Bytes png = encodePng(s);
    ASSERT_LT(png.size(), 64u * 1024) << "the fixture compresses well";
    DecodedPng d(png);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.image->getDataLength(), 1024u * 1024u * 4u);
}

TEST(ImagePng, FormatIsGuessedFromTheName) {
    struct Case {
        const char* name;
        Image::Format format;
    };
    // The ending counts in either case, but only with a dot and in the last part of the path:
    // "png" alone and "dir.png/file" are both unknown.
    const Case cases[] = {
        {"charAtlas/hair01.png", Image::Format::kPng}, {"A.PNG", Image::Format::kPng},
        {"photo.jpg", Image::Format::kJpeg},           {"photo.JPeG", Image::Format::kJpeg},
        {"picture.bmp", Image::Format::kUnknown},      {"png", Image::Format::kUnknown},
        {"dir.png/file", Image::Format::kUnknown},     {"", Image::Format::kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(Image::formatFromName(c.name), c.format) << c.name;
}

TEST(ImagePng, FilesAreReadThroughFileUtils) {
    char dir[] = "/tmp/vorn_image_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(dir));
    ASSERT_TRUE(ve::FileUtils::createDirectories(std::string(dir) + "/charAtlas"));
    const std::string file = std::string(dir) + "/charAtlas/part.png";
    ASSERT_TRUE(vorn::test::writeFile(file, encodePng(rgba2x2({{"VORN_Atlas", "1,2,3,4,5,6,7"}}))));

    // A plain reference-counted object, so it must be released by hand below. It is used for both
    // loads on purpose, to show that the second one clears the first.
    Image* image = new Image();
    EXPECT_TRUE(image->initWithImageFile("charAtlas/part.png"));
    EXPECT_EQ(image->getAtlasText(), "1,2,3,4,5,6,7");
    {
        // Takes in the log output of the load that is meant to fail.
        LogCapture quiet;
        EXPECT_FALSE(image->initWithImageFile("charAtlas/missing.png"));
    }
    EXPECT_EQ(image->getDataLength(), 0u) << "a failed init leaves nothing of the previous picture";
    image->release();

    std::remove(file.c_str());
    // Drops the instance that points at this test's folder, so that the package path does not
    // carry over to later tests.
    ve::FileUtils::destroyInstance();
}

}  // namespace
