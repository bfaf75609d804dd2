// Glow and mask drawn with real GL and read back: what the bounding box covers, the rings'
// strengths, the masked picture's colours in both modes, and both after a lost context.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include "engine/nodes/sprite.h"
#include "engine/textures/texture_cache.h"
#include "tests/vfx/vfx_fixture.h"
#include "vfx/bounding_box.h"
#include "vfx/glow.h"
#include "vfx/mask.h"

using ve::Rect;
using ve::Vec2;
using vorn::test::rgbNear;

namespace {

class GlowMaskTest : public vorn::test::VfxTest {
protected:
    ve::Sprite* sprite(const std::string& file, Vec2 position) {
        ve::Sprite* s = ve::Sprite::create(file);
        EXPECT_NE(s, nullptr);
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(position);
        return s;
    }
    // Grey level of a window pixel (r, g and b agree for white over black).
    ve::Color4B grey(int v) const { return ve::Color4B(v, v, v, 255); }
};

TEST_F(GlowMaskTest, BoundingBoxes) {
    struct Case {
        const char* name;
        Vec2 position;
        float scale, rotation;
        Vec2 childPosition;
        Rect expected;
    };
    // A node of 20 x 10 with anchor (0, 0) and a 10 x 10 child.
    const Case cases[] = {
        {"child inside", {50, 50}, 1, 0, {5, 0}, {50, 50, 20, 10}},
        {"child sticking out to the left", {50, 50}, 1, 0, {-15, 0}, {35, 50, 35, 10}},
        {"child above", {0, 0}, 1, 0, {0, 20}, {0, 0, 20, 30}},
        {"scaled twice", {10, 10}, 2, 0, {-15, 0}, {-20, 10, 70, 20}},
        {"turned a quarter clockwise", {0, 0}, 1, 90, {0, 0}, {0, -20, 10, 20}},
    };
    for (const Case& c : cases) {
        ve::Node* node = ve::Node::create();
        node->setContentSize(ve::Size(20, 10));
        node->setPosition(c.position);
        node->setScale(c.scale);
        node->setRotation(c.rotation);
        ve::Node* child = ve::Node::create();
        child->setContentSize(ve::Size(10, 10));
        child->setPosition(c.childPosition);
        node->addChild(child);
        const Rect box = makeBoundingBox(node);
        EXPECT_NEAR(box.origin.x, c.expected.origin.x, 1e-4) << c.name;
        EXPECT_NEAR(box.origin.y, c.expected.origin.y, 1e-4) << c.name;
        EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-4) << c.name;
        EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-4) << c.name;
    }
    EXPECT_EQ(unionRect(Rect(0, 0, 1, 1), Rect(-2, 3, 1, 1)), Rect(-2, 0, 3, 4));
}

TEST_F(GlowMaskTest, NothingForAnEmptyNode) {
    ve::Node* empty = ve::Node::create();
    addPicture("mask.png", 4, 4, kWhite);
    EXPECT_EQ(Glow::glowWithSize(empty, 10, false), nullptr);
    EXPECT_EQ(Mask::maskedSprite(empty, ve::Sprite::create("mask.png"), false), nullptr);
    ve::Node* flat = ve::Node::create();
    flat->setContentSize(ve::Size(30, 0));
    EXPECT_EQ(Glow::glowWithSize(flat, 10, false), nullptr) << "no height";
}

// A red 4 x 4 square at (40, 20) with a glow of size 30 as its child behind it. The copies of
// the square on the three rings at angle 0 lie straight above it, 10, 20 and 30 points up,
// apart from every other copy: their centres show each ring's strength alone.
class GlowRings : public GlowMaskTest {
protected:
    Glow* glowOfSquare(bool fullOpacity) {
        addPicture("square.png", 4, 4, kRed);
        ve::Sprite* square = sprite("square.png", Vec2(40, 20));
        m_scene->addChild(square);
        Glow* glow = Glow::glowWithSize(square, 30, fullOpacity);
        EXPECT_NE(glow, nullptr);
        if (glow) square->addChild(glow, -1);
        return glow;
    }
    void expectRings(int inner, int middle, int outer) {
        EXPECT_TRUE(rgbNear(pixelAt(42, 32), grey(inner), 3)) << "inner ring (n = 1)";
        EXPECT_TRUE(rgbNear(pixelAt(42, 42), grey(middle), 3)) << "middle ring (n = 2)";
        EXPECT_TRUE(rgbNear(pixelAt(42, 52), grey(outer), 3)) << "outer ring (n = 3)";
        EXPECT_TRUE(rgbNear(pixelAt(42, 22), kRed)) << "the square over its glow";
        EXPECT_TRUE(rgbNear(pixelAt(42, 60), kBlack)) << "beyond the outer ring";
        EXPECT_TRUE(rgbNear(pixelAt(42, 37), kBlack)) << "between two copies";
    }
};

TEST_F(GlowRings, RingsGetFainterOutwards) {
    Glow* glow = glowOfSquare(false);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getContentSize(), ve::Size(64, 64)) << "4 + 2 x 30";
    EXPECT_EQ(glow->getPosition(), Vec2(-30, -30));
    frame();
    expectRings(255, 63, 28);  // 255 / n^2
}

TEST_F(GlowRings, FullOpacityDrawsEveryCopyAtFullStrength) {
    ASSERT_NE(glowOfSquare(true), nullptr);
    frame();
    expectRings(255, 255, 255);
}

TEST_F(GlowRings, SurvivesAContextLoss) {
    ASSERT_NE(glowOfSquare(false), nullptr);
    frame();
    loseContext();
    ve::TextureCache::getInstance()->reloadAllTextures();
    frame();
    expectRings(255, 63, 28);
}

TEST_F(GlowMaskTest, GlowStartsAtAChildThatSticksOut) {
    addPicture("square.png", 4, 4, kRed);
    ve::Sprite* square = sprite("square.png", Vec2(60, 60));
    ve::Sprite* wing = sprite("square.png", Vec2(-10, 0));  // from 50 to 54 in the window
    square->addChild(wing);
    m_scene->addChild(square);
    Glow* glow = Glow::glowWithSize(square, 4, true);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getPosition(), Vec2(-14, -4)) << "the box's corner is the wing's, moved out by 4";
    EXPECT_EQ(glow->getContentSize(), ve::Size(14 + 8, 4 + 8));
    square->addChild(glow, -1);
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(48, 62), kWhite, 3)) << "glow left of the wing";
    EXPECT_TRUE(rgbNear(pixelAt(57, 62), kWhite, 3)) << "glow between wing and square";
    EXPECT_TRUE(rgbNear(pixelAt(52, 62), kRed)) << "the wing";
    EXPECT_TRUE(rgbNear(pixelAt(42, 62), kBlack)) << "nothing further left";
}

// A red 8 x 8 square cut by a mask whose left half is opaque and right half a quarter opaque.
class MaskTest : public GlowMaskTest {
protected:
    ve::Sprite* masked(bool premultiplied) {
        addPicture("square.png", 8, 8, kRed);
        std::vector<uint8_t> px;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) px.insert(px.end(), {255, 255, 255, static_cast<uint8_t>(x < 4 ? 255 : 64)});
        addPng("halves.png", 8, 8, px);
        ve::Sprite* node = sprite("square.png", Vec2(0, 0));
        ve::Sprite* mask = sprite("halves.png", Vec2(0, 0));
        ve::Sprite* out = Mask::maskedSprite(node, mask, premultiplied);
        EXPECT_NE(out, nullptr);
        if (!out) return nullptr;
        out->setAnchorPoint(Vec2(0, 0));
        out->setPosition(Vec2(60, 60));
        m_scene->addChild(out);
        return out;
    }
    struct Look {
        ve::Color4B left, right;
    };
    void expectLook(const Look& look, const char* what) {
        EXPECT_TRUE(rgbNear(pixelAt(61, 64), look.left)) << what << ", left half";
        EXPECT_TRUE(rgbNear(pixelAt(66, 64), look.right)) << what << ", right half";
        EXPECT_TRUE(rgbNear(pixelAt(69, 64), kBlack)) << what << ", outside";
    }
};

TEST_F(MaskTest, ColoursInBothModes) {
    struct Case {
        bool premultiplied;
        Look texels;  // drawn with (ONE, ZERO): what the picture holds
    };
    // Straight: the colours stay, only alpha is cut. Premultiplied: the colours are cut too.
    const Case cases[] = {
        {false, {{255, 0, 0, 255}, {255, 0, 0, 255}}},
        {true, {{255, 0, 0, 255}, {64, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.premultiplied ? "premultiplied" : "straight");
        ve::Sprite* out = masked(c.premultiplied);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->isOpacityModifyRGB(), c.premultiplied);
        frame();
        expectLook({{255, 0, 0, 255}, {64, 0, 0, 255}}, "over black, both modes look alike");
        out->setBlendFunc(ve::BlendFunc{GL_ONE, GL_ZERO});
        frame();
        expectLook(c.texels, "raw texels");
        out->removeFromParent();
    }
}

TEST_F(MaskTest, SurvivesAContextLoss) {
    ASSERT_NE(masked(true), nullptr);
    frame();
    loseContext();
    ve::TextureCache::getInstance()->reloadAllTextures();
    frame();
    expectLook({{255, 0, 0, 255}, {64, 0, 0, 255}}, "after the loss");
}

}  // namespace
