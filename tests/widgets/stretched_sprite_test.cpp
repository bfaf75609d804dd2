// Stretched sprites: one quad over the content size, flips, colour, opacity and blending.
#include <GLES/gl.h>

#include <gtest/gtest.h>

#include "tests/widgets/widget_fixture.h"
#include "widgets/stretched_sprite.h"

using ve::Color3B;
using ve::Color4B;
using ve::Size;
using ve::Vec2;
using vorn::test::colorNear;

namespace {

// Places a sprite in the middle of the window and lets the tests look at it in two ways: through
// the corners of its quad, which show coordinates and vertex colours as soon as a setter returns,
// and through window pixels, which need a frame() first.
class StretchedSpriteTest : public vorn::test::WidgetTest {
protected:
    // Centred at (64, 64): covers x 32..96 and y 48..80.
    StretchedSprite* place(const std::string& file, Size size = Size(64, 32)) {
        StretchedSprite* s = StretchedSprite::spriteWithFile(file, size);
        EXPECT_NE(s, nullptr);
        s->setPosition(Vec2(64, 64));
        m_scene->addChild(s);
        return s;
    }
};

TEST_F(StretchedSpriteTest, WholePictureOverTheContentSizeMirroredByFlips) {
    StretchedSprite* s = place(addQuadrants());
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    struct Case {
        bool flipX, flipY;
        Color4B shown[4];  // top-left, top-right, bottom-left, bottom-right
    };
    const Case cases[] = {
        {false, false, {kRed, kGreen, kBlue, kWhite}},
        {true, false, {kGreen, kRed, kWhite, kBlue}},
        {false, true, {kBlue, kWhite, kRed, kGreen}},
        {true, true, {kWhite, kBlue, kGreen, kRed}},
    };
    // One point well inside each quadrant, in the order of Case::shown. The quad is divided at x
    // 64 and y 64, and y grows upwards, so 74 is in the top half.
    const int at[4][2] = {{40, 74}, {88, 74}, {40, 54}, {88, 54}};
    // The same sprite goes through all the rows, so the third one also shows that flipX can be
    // turned off again.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        EXPECT_EQ(s->isFlipX(), c.flipX);
        EXPECT_EQ(s->isFlipY(), c.flipY);
        frame();
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(colorNear(pixelAt(at[i][0], at[i][1]), c.shown[i])) << "quadrant " << i;
        // Two pixels outside the quad: left of x 32 here, and above y 80 in the next check.
        EXPECT_TRUE(colorNear(pixelAt(30, 64), kBlack)) << "nothing beside the quad";
        EXPECT_TRUE(colorNear(pixelAt(64, 82), kBlack));
    }
}

TEST_F(StretchedSpriteTest, BlendingAndOpacityFollowTheTexturesAlpha) {
    vorn::test::PngSpec rgb;  // no alpha channel: not premultiplied
    rgb.width = rgb.height = 4;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    // Three bytes a pixel, all 255: opaque white without an alpha channel.
    rgb.rows.assign(4 * 4 * 3, 255);
    ASSERT_TRUE(vorn::test::writeFile(m_dir + "/white.png", vorn::test::encodePng(rgb)));
    addSolidPng("white-alpha.png", 4, 4, kWhite);

    struct Case {
        const char* file;
        ve::BlendFunc blend;
        bool opacityModifiesColour;
        Color4B vertexAtHalf;  // after setOpacity(128)
        Color4B vertexTinted;  // then setColor(200, 100, 50)
    };
    // With premultiplied alpha the opacity goes into the colour as well: 200 * 128 / 255 gives
    // 100, 100 gives 50 and 50 gives 25. Without it the vertex keeps the full colour and the blend
    // function applies the alpha while drawing. Both ways lead to the same pixels over black,
    // which is why one expected value serves both rows.
    const Case cases[] = {
        {"white-alpha.png", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, true, {128, 128, 128, 128}, {100, 50, 25, 128}},
        {"white.png", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, false, {255, 255, 255, 128}, {200, 100, 50, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StretchedSprite* s = place(c.file);
        EXPECT_EQ(s->getBlendFunc(), c.blend);
        EXPECT_EQ(s->getIsOpacityModifyRGB(), c.opacityModifiesColour);
        s->setOpacity(128);
        EXPECT_EQ(s->getQuad().tl.color, c.vertexAtHalf);
        EXPECT_EQ(s->getQuad().br.color, c.vertexAtHalf);
        EXPECT_EQ(s->getColor(), Color3B(255, 255, 255));
        frame();
        EXPECT_TRUE(vorn::test::rgbNear(pixelAt(64, 64), Color4B(128, 128, 128, 255), 3)) << "half over black";

        // The opacity is still 128 here, so the new colour has to be combined with it and not
        // replace it.
        s->setColor(Color3B(200, 100, 50));
        EXPECT_EQ(s->getQuad().bl.color, c.vertexTinted);
        EXPECT_EQ(s->getColor(), Color3B(200, 100, 50)) << "the colour as set, not as drawn";
        frame();
        EXPECT_TRUE(vorn::test::rgbNear(pixelAt(64, 64), Color4B(100, 50, 25, 255), 3));
        // Both sprites are half transparent and share one place, so the first would shine through
        // the second.
        s->removeFromParent();
    }
}

TEST_F(StretchedSpriteTest, PaddedTextureShowsOnlyThePicture) {
    // 12 x 12 in a 16 x 16 texture: red with a green last column.
    std::vector<uint8_t> px;
    // Four bytes a pixel, row by row; column 11 is the green one.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            px.insert(px.end(), {uint8_t(x == 11 ? 0 : 255), uint8_t(x == 11 ? 255 : 0), 0, 255});
    addPng("padded.png", 12, 12, px);
    // Nearest sampling keeps the green column sharp. Smoothing would mix it with the red beside it
    // and with the padding past the picture's edge.
    ve::TextureCache::getInstance()->addImage("padded.png")->setAliasTexParameters();

    StretchedSprite* s = place("padded.png", Size(48, 48));  // x 40..88, y 40..88
    // The picture fills 12 of the texture's 16 texels each way, and 12 / 16 = 0.75. The v
    // coordinate grows downwards, so it is the bottom corner that has 0.75.
    EXPECT_FLOAT_EQ(s->getQuad().tr.u, 0.75f);
    EXPECT_FLOAT_EQ(s->getQuad().bl.v, 0.75f);
    EXPECT_EQ(s->getQuad().tr.x, 48);
    EXPECT_EQ(s->getQuad().tr.y, 48);
    frame();
    // 48 / 12 = 4 pixels a texel, so the green column covers x 84..87 and 83 is the last red
    // pixel.
    EXPECT_TRUE(colorNear(pixelAt(87, 64), kGreen)) << "the picture's last column reaches the edge";
    EXPECT_TRUE(colorNear(pixelAt(83, 64), kRed));
    EXPECT_TRUE(colorNear(pixelAt(89, 64), kBlack));

    s->setContentSize(Size(24, 24));  // the quad follows the content size
    EXPECT_EQ(s->getQuad().tr.x, 24);
    EXPECT_EQ(s->getQuad().br.y, 0);
    // Without a size given, the sprite takes that of the picture, not the 16 x 16 of the padded
    // texture.
    EXPECT_EQ(StretchedSprite::spriteWithFile("padded.png")->getContentSize(), Size(12, 12));
}

TEST_F(StretchedSpriteTest, NothingToDrawGivesNoSprite) {
    EXPECT_EQ(StretchedSprite::spriteWithFile(""), nullptr);
    // A size given by the caller does not make up for a picture that cannot be loaded.
    EXPECT_EQ(StretchedSprite::spriteWithFile("missing.png", Size(4, 4)), nullptr);
    EXPECT_EQ(StretchedSprite::spriteWithTexture(nullptr), nullptr);
    EXPECT_EQ(StretchedSprite::spriteWithTexture(nullptr, Size(4, 4)), nullptr);
}

}  // namespace
