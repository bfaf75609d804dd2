// Hit masks from the "VORN_HitTest" text of a PNG: the grid, the bit layout, the cell rule at
// the edges, flipped sprites and masks shared by every sprite of a file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/file_utils.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/sprite_with_hit_test.h"

using ve::Vec2;

namespace {

using Cell = std::pair<int, int>;

// The text an artist's tool writes: bit cx + width * cy of the mask is bit (k mod 7) of byte
// k / 7; the top bit of every byte is set so that no byte is 0.
std::string maskText(int width, int height, const std::set<Cell>& solid) {
    // Rounds up to whole bytes of seven cells: 4 x 3 cells need 18 / 7 = 2 bytes, 10 x 5 cells
    // need 56 / 7 = 8.
    std::string text((width * height + 6) / 7, '\x80');
    for (const Cell& c : solid) {
        // Cells count row by row: in a grid 4 wide, (2, 1) is k = 6, the last bit of byte 0, and
        // (3, 2) is k = 11, bit 4 of byte 1.
        const int k = c.first + width * c.second;
        text[k / 7] = static_cast<char>(text[k / 7] | (1 << (k % 7)));
    }
    return text;
}

// Each side gives (pixels + 1) / 4 cells in whole numbers: 101 gives 102 / 4 = 25, 103 gives 104 /
// 4 = 26, 3 gives 1 and 2 gives 0, so a 2 x 2 picture has no cells at all.
TEST(SprHitTestGrid, OneCellPerFourPixelsRoundedAtOnePixelPast) {
    const struct {
        int w, h, cellsX, cellsY;
    } cases[] = {
        {101, 50, 25, 12}, {103, 51, 26, 13}, {3, 3, 1, 1}, {2, 2, 0, 0}, {7, 6, 2, 1}, {64, 64, 16, 16},
    };
    for (const auto& c : cases) {
        SprHitTest mask(c.w, c.h, "");
        EXPECT_EQ(mask.m_width, c.cellsX) << c.w << " x " << c.h;
        EXPECT_EQ(mask.m_height, c.cellsY) << c.w << " x " << c.h;
    }
}

TEST(SprHitTestBits, SevenBitsPerByteLowestFirstAndTheTopBitIgnored) {
    // 4 x 3 cells; byte 0 carries cells 0..6, byte 1 cells 7..11.
    const std::string withTopBits = maskText(4, 3, {{0, 0}, {3, 0}, {2, 1}, {3, 2}});
    std::string withoutTopBits = withTopBits;
    for (char& b : withoutTopBits) b = static_cast<char>(b & 0x7f);
    for (const std::string& text : {withTopBits, withoutTopBits}) {
        SprHitTest mask(16, 12, text);
        EXPECT_EQ(mask.m_bits.size(), 2u) << "(7 x 2 + 7) / 8 bytes";
        // A pixel falls in cell ((x + 2) / 4, (y + 2) / 4): pixel (9, 5) gives 11 / 4 = 2 and 7 /
        // 4 = 1, cell (2, 1), which is bit 2 + 4 * 1 = 6.
        const struct {
            int x, y;
            bool solid;
            const char* cell;
        } samples[] = {
            {0, 0, true, "(0, 0): bit 0"},  {4, 0, false, "(1, 0)"},         {13, 1, true, "(3, 0): bit 3"},
            {9, 5, true, "(2, 1): bit 6"},  {13, 5, false, "(3, 1): bit 7"}, {13, 9, true, "(3, 2): bit 11"},
            {1, 9, false, "(0, 2): bit 8"},
        };
        for (const auto& s : samples) EXPECT_EQ(mask.hitTest(s.x, s.y), s.solid) << s.cell;
    }
}

TEST(SprHitTestCells, EdgesOfTheGridAndAShortText) {
    SprHitTest solid(101, 50, "");  // 25 x 12 cells, all solid
    // The + 2 shifts the grid against the picture: x = 97 gives 99 / 4 = 24, the last of 25
    // columns, and x = 98 already gives column 25. Integer division truncates toward zero, so -5
    // still lands in cell 0 and -6 is the first to give -1.
    const struct {
        int x, y;
        bool hit;
        const char* why;
    } samples[] = {
        {0, 0, true, "top-left pixel"},
        {-5, 0, true, "(-5 + 2) / 4 truncates to cell 0"},
        {-6, 0, false, "cell -1"},
        {97, 45, true, "last pixels of the last cell"},
        {98, 10, false, "column 25 is past the grid: the picture's last pixels miss"},
        {10, 46, false, "row 12 is past the grid"},
        {10, -6, false, "above the picture"},
    };
    for (const auto& s : samples) EXPECT_EQ(solid.hitTest(s.x, s.y), s.hit) << s.why;

    // An empty text makes every cell solid, but a text that is too short leaves the cells it does
    // not reach empty. Here x = 24 gives 26 / 4 = 6, the last bit of the byte, and x = 28 gives 7.
    SprHitTest shortText(101, 50, std::string(1, '\x7f'));  // cells 0..6 of row 0, nothing more
    EXPECT_TRUE(shortText.hitTest(24, 0)) << "cell 6";
    EXPECT_FALSE(shortText.hitTest(28, 0)) << "cell 7: past the bits the text carries";
    EXPECT_FALSE(shortText.hitTest(90, 40)) << "far past the text";
}

// Sprites placed with their lower-left corner at (20, 30) of the world.
class HitTestSpriteTest : public vorn::test::WidgetTest {
protected:
    static constexpr float kLeft = 20, kBottom = 30;

    std::string addMasked(const std::string& name, int w, int h, const std::vector<vorn::test::PngText>& texts) {
        // Every pixel is opaque white, so a miss inside the picture's grid can come only from the
        // mask text, not from transparency.
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
        return addPng(name, w, h, px, texts);
    }
    SpriteWithHitTest* place(const std::string& name) {
        SpriteWithHitTest* s = SpriteWithHitTest::spriteWithFile(name.c_str());
        EXPECT_NE(s, nullptr) << name;
        if (!s) return nullptr;
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(kLeft, kBottom);
        m_scene->addChild(s);
        return s;
    }
    // World point of picture pixel (x, y), y down from the top edge.
    static Vec2 pixel(const SpriteWithHitTest* s, float x, float y) {
        // Picture rows count downward and the world's y upward: pixel y = 10 of a picture 20 high
        // is world y 30 + 20 - 10 = 40.
        return Vec2(kLeft + x, kBottom + s->getContentSize().height - y);
    }
};

TEST_F(HitTestSpriteTest, NoTextIsSolidInsideAndTheLeftEdgeReachesThreePixelsOut) {
    SpriteWithHitTest* s = place(addMasked("plain.png", 101, 50, {}));
    const struct {
        float x, y;
        bool hit;
        const char* why;
    } samples[] = {
        {50, 25, true, "middle"},
        {-3, 25, true, "3 pixels left of the left edge: still cell 0"},
        {-6, 25, false, "6 pixels left: cell -1"},
        {110, 25, false, "right of the picture"},
        {50, 60, false, "below the picture"},
    };
    for (const auto& p : samples) EXPECT_EQ(s->hitTest(pixel(s, p.x, p.y)), p.hit) << p.why;
}

TEST_F(HitTestSpriteTest, TheMaskDecidesAndAFlippedSpriteTestsTheMirroredCell) {
    // 40 x 20 pixels: 10 x 5 cells; only the left column (cx = 0) is solid.
    std::set<Cell> left;
    for (int cy = 0; cy < 5; ++cy) left.insert({0, cy});
    const std::string name = addMasked("left.png", 40, 20, {{"VORN_HitTest", maskText(10, 5, left)}});
    SpriteWithHitTest* s = place(name);
    EXPECT_TRUE(s->hitTest(pixel(s, 1, 10))) << "left column";
    EXPECT_FALSE(s->hitTest(pixel(s, 20, 10))) << "middle";
    EXPECT_FALSE(s->hitTest(pixel(s, 36, 10))) << "right column";

    // The tested x is mirrored within the 40 pixels, so x = 39 lands at the left edge of the mask,
    // in the solid column.
    s->setFlipX(true);
    EXPECT_FALSE(s->hitTest(pixel(s, 1, 10))) << "flipped: the solid column shows on the right";
    EXPECT_TRUE(s->hitTest(pixel(s, 39, 10)));
}

TEST_F(HitTestSpriteTest, SpritesOfOneFileShareItsMaskByRelativeOrFullPath) {
    const std::string name = addMasked("shared.png", 40, 20, {{"VORN_HitTest", maskText(10, 5, {{2, 2}})}});
    SpriteWithHitTest* first = place(name);
    // The map is shared by all sprites and may hold masks of earlier tests, so the count is taken
    // after this file's first sprite and compared later, not expected to be a fixed number.
    const size_t masks = SpriteWithHitTest::hitTestMap().size();
    const std::string full = ve::FileUtils::getInstance()->fullPathForFilename(name);
    // If the two names were equal, the sprite by full path would only repeat the one by name.
    ASSERT_NE(full, name);
    SpriteWithHitTest* byName = place(name);
    SpriteWithHitTest* byFullPath = place(full);
    EXPECT_EQ(byName->getHitTest(), first->getHitTest());
    EXPECT_EQ(byFullPath->getHitTest(), first->getHitTest());
    EXPECT_EQ(SpriteWithHitTest::hitTestMap().size(), masks) << "no second mask";
    EXPECT_TRUE(byFullPath->hitTest(pixel(byFullPath, 9, 9))) << "cell (2, 2)";
    EXPECT_EQ(byFullPath->getContentSize(), ve::Size(40, 20));
}

TEST_F(HitTestSpriteTest, FilesThatDoNotDecodeAsPngGiveNoSpriteAndNoMask) {
    // The bytes do not start with the PNG signature, although the name ends in .png. The write is
    // asserted because a file that was never written would give null too, and the case would only
    // repeat missing.png.
    ASSERT_TRUE(vorn::test::writeFile(m_dir + "/photo.png", {0xff, 0xd8, 0xff, 0xe0, 0, 0x10}));
    const size_t masks = SpriteWithHitTest::hitTestMap().size();
    EXPECT_EQ(SpriteWithHitTest::spriteWithFile(nullptr), nullptr);
    EXPECT_EQ(SpriteWithHitTest::spriteWithFile("missing.png"), nullptr);
    EXPECT_EQ(SpriteWithHitTest::spriteWithFile("photo.png"), nullptr);
    EXPECT_EQ(SpriteWithHitTest::hitTestMap().size(), masks);
}

}  // namespace
