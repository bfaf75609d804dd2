// Nine-slice sprites laid out and drawn: which texel of the picture shows where.
#include <gtest/gtest.h>

#include "tests/widgets/widget_fixture.h"
#include "widgets/scale9_sprite.h"

using Piece = Scale9Sprite::Piece;
using ve::Rect;
using ve::Size;
using ve::Vec2;
using vorn::test::Texel;

namespace {

// A 30 x 30 coordinate picture with the centre rectangle (10, 10, 10, 10): every border is
// 10 pixels, and the node's lower-left corner lies at window pixel (10, 40).
class Scale9Test : public vorn::test::WidgetTest {
protected:
    // Away from the window's edge on purpose: the sample at local x -1 becomes window pixel 9 and
    // can still be read.
    static constexpr int kOriginX = 10, kOriginY = 40;

    // Creates the sprite from the 30 x 30 picture and gives it its size afterwards, so the layout
    // under test is the one made by setContentSize. Each sprite lands on the same spot, so a test
    // that places two has to remove the first.
    Scale9Sprite* place(bool stretch, Size size) {
        Scale9Sprite* s = Scale9Sprite::spriteWithFile(addCoordinatePng("nine.png", 30, 30), 10, 10, 10, 10, stretch);
        EXPECT_NE(s, nullptr);
        s->setPosition(Vec2(kOriginX, kOriginY));
        s->setContentSize(size);
        m_scene->addChild(s);
        return s;
    }
    // The texel at the node's local pixel (x, y).
    Texel at(int x, int y) const { return texelAt(kOriginX + x, kOriginY + y); }

    // Local y counts up from the node's bottom, while texel rows count down from the picture's
    // top. In a node 40 high, y 37 is row 40 - 1 - 37 = 2, hence texel {2, 2} for pixel (2, 37).
    // An empty texel means that nothing of the picture shows there.
    struct Sample {
        int x, y;  // local pixel
        Texel texel;
        const char* where;
    };
    void expectSamples(const std::vector<Sample>& samples) {
        for (const Sample& s : samples) EXPECT_EQ(at(s.x, s.y), s.texel) << s.where << " at " << s.x << "," << s.y;
    }
};

TEST_F(Scale9Test, StretchKeepsCornersAndScalesEdgesAndCentre) {
    Scale9Sprite* s = place(true, Size(100, 40));
    ve::Sprite* centre = s->getPiece(Piece::Centre);
    // The borders leave 100 - 20 = 80 by 40 - 20 = 20 pixels for a 10 x 10 centre, hence the
    // scales 8 and 2. Local x 50 is 40 pixels past the left corner, and 40 / 8 = 5 gives texel
    // column 15.
    EXPECT_EQ(centre->getPosition(), Vec2(50, 20));
    EXPECT_FLOAT_EQ(centre->getScaleX(), 8);
    EXPECT_FLOAT_EQ(centre->getScaleY(), 2);
    for (Piece p : {Piece::TopLeft, Piece::TopRight, Piece::BottomLeft, Piece::BottomRight})
        EXPECT_EQ(s->getPiece(p)->getContentSize(), Size(10, 10));

    frame();
    expectSamples({
        {2, 37, {2, 2}, "top-left corner"},
        {9, 30, {9, 9}, "top-left corner, last pixel"},
        {95, 35, {25, 4}, "top-right corner"},
        {3, 4, {3, 25}, "bottom-left corner"},
        {97, 1, {27, 28}, "bottom-right corner"},
        {10, 35, {10, 4}, "top edge starts where the corner ends"},
        {50, 35, {15, 4}, "top edge, eight pixels a texel"},
        {85, 32, {19, 7}, "top edge near its end"},
        {50, 20, {15, 14}, "centre"},
        {5, 20, {5, 14}, "left edge, two pixels a texel row"},
        {95, 12, {25, 18}, "right edge"},
        {30, 5, {12, 24}, "bottom edge"},
        {-1, 20, {}, "left of the node"},
        {100, 20, {}, "right of the node"},
        {50, 40, {}, "above the node"},
    });
}

TEST_F(Scale9Test, NarrowerThanTwoCornersCropsThemAndHidesTheMiddle) {
    // Two corners need 20 pixels and only 16 are there, so each is cut to 10 * 16 / 20 = 8
    // columns.
    Scale9Sprite* s = place(true, Size(16, 40));
    EXPECT_EQ(s->getPiece(Piece::TopLeft)->getTextureRect(), Rect(0, 0, 8, 10)) << "k = 0.8";
    // The right corner loses its inner columns: it starts at 30 - 8 = 22 and keeps the picture's
    // outer column 29.
    EXPECT_EQ(s->getPiece(Piece::TopRight)->getTextureRect(), Rect(22, 0, 8, 10));
    // The cropped corners use up the whole width, so no pixel is left for the centre.
    EXPECT_FLOAT_EQ(s->getPiece(Piece::Centre)->getScaleX(), 0);
    frame();
    expectSamples({
        {0, 35, {0, 4}, "left corner from its first column"},
        {7, 35, {7, 4}, "left corner ends at column 7"},
        {8, 35, {22, 4}, "right corner starts at column 22"},
        {15, 35, {29, 4}, "right corner"},
        {4, 20, {4, 14}, "left edge, cropped too"},
        {12, 20, {26, 14}, "right edge"},
        {16, 20, {}, "nothing beyond the node"},
    });
}

TEST_F(Scale9Test, RepeatTilesTheMiddleWithACutLastTile) {
    // 35 wide: 15 pixels between the corners get a 10-pixel and a 5-pixel tile. 45 high: 25
    // pixels get rows of 10, 10 and 5, the cut one at the bottom showing the centre's top rows.
    Scale9Sprite* s = place(false, Size(35, 45));
    EXPECT_EQ(s->getPiece(Piece::Centre), nullptr) << "repeat mode has tiles, not pieces";
    // The middle is 15 x 25 pixels, which takes 2 columns and 3 rows of tiles: 2 * 3 in the
    // centre, 2 each along top and bottom, 3 each along left and right, and the 4 corners make 20.
    EXPECT_EQ(s->getBatch()->getChildrenCount(), 4u + 6 + 4 + 6) << "corners, centre, top/bottom, left/right tiles";
    // Tiles are cut, never hidden under their neighbours: together they cover the node once.
    float area = 0;
    for (ve::Node* tile : s->getBatch()->getChildren()) {
        Rect box = tile->boundingBox();
        EXPECT_TRUE(Rect(0, 0, 35, 45).containsPoint(box.origin));
        area += box.size.width * box.size.height;
    }
    // An uncut tile would push the sum above 35 * 45 = 1575. An overlap could still make up for a
    // gap of the same size, so the samples below also check which texel shows.
    EXPECT_FLOAT_EQ(area, 35 * 45);
    frame();
    expectSamples({
        {12, 40, {12, 4}, "first top tile"},
        {22, 40, {12, 4}, "second top tile starts over"},
        {24, 40, {14, 4}, "second top tile is cut at five"},
        {25, 40, {20, 4}, "then the corner"},
        {12, 30, {12, 14}, "centre, first row"},
        {22, 30, {12, 14}, "centre, second column repeats"},
        {12, 20, {12, 14}, "centre, second row repeats"},
        {12, 14, {12, 10}, "cut row: the centre's first row"},
        {12, 10, {12, 14}, "cut row ends at the centre's fifth row"},
        {3, 24, {3, 10}, "left tile"},
        {30, 14, {25, 10}, "right tile, cut"},
        {22, 4, {12, 25}, "bottom tile"},
        {34, 44, {29, 0}, "top-right corner"},
    });

    s->setContentSize(Size(45, 30));  // every layout rebuilds the tiles
    // Now 25 x 10 pixels lie between the corners: 3 columns and 1 row, so 3 centre tiles, 6 along
    // top and bottom and 2 at the sides. The exact count also shows that the tiles of the former
    // layout are gone.
    EXPECT_EQ(s->getBatch()->getChildrenCount(), 4u + 3 + 6 + 2);
}

TEST_F(Scale9Test, StretchAndRepeatDifferOnlyInTheMiddle) {
    struct Case {
        bool stretch;
        Texel topEdge, centre, corner;
    };
    // 35 x 30: the 15 middle pixels stretch 10 texels by 1.5, or repeat them.
    const Case cases[] = {
        {true, {18, 4}, {18, 14}, {25, 4}},
        {false, {12, 4}, {12, 14}, {25, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch ? "stretch" : "repeat");
        Scale9Sprite* s = place(c.stretch, Size(35, 30));
        frame();
        // Local x 22 is 12 pixels past the left corner. Stretched, 12 / 1.5 = 8 gives column 18.
        // Repeated, the second tile is 2 pixels in and gives column 12.
        EXPECT_EQ(at(22, 25), c.topEdge);
        EXPECT_EQ(at(22, 15), c.centre);
        EXPECT_EQ(at(30, 25), c.corner);
        // The next sprite goes to the same place and must not be drawn together with this one.
        s->removeFromParent();
    }
}

TEST_F(Scale9Test, OpacityReachesEveryPieceAndLaterTilesButColourDoesNothing) {
    Scale9Sprite* s = place(false, Size(35, 45));
    s->setColor(ve::Color3B(255, 0, 0));
    frame();
    // Read before the opacity changes, as the reference for the last check. At width 55 this pixel
    // still lies two columns into the second centre tile, so both readings come from the same
    // texel.
    const ve::Color4B full = pixelAt(kOriginX + 22, kOriginY + 30);
    EXPECT_EQ(at(22, 30), Texel({12, 14})) << "setColor changes nothing";
    EXPECT_EQ(s->getColor(), ve::Color3B(255, 255, 255));
    EXPECT_EQ(s->getBlendFunc(), (ve::BlendFunc{0, 0}));

    // Opacity is set before the size, so the tiles built by the new layout have to take it over by
    // themselves.
    s->setOpacity(128);
    s->setContentSize(Size(55, 45));  // new tiles
    frame();
    EXPECT_EQ(s->getOpacity(), 128);
    // In order: the second centre column, the cut fourth one, the top-right corner and the
    // bottom-left corner.
    for (Vec2 p : {Vec2(22, 30), Vec2(42, 30), Vec2(50, 40), Vec2(2, 2)}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        ve::Color4B half = pixelAt(kOriginX + int(p.x), kOriginY + int(p.y));
        // 128 * 128 / 255 is about 64 over the black background.
        EXPECT_NEAR(half.b, 64, 3) << "blue is 128 in every texel";
    }
    EXPECT_NEAR(pixelAt(kOriginX + 22, kOriginY + 30).r, full.r / 2, 3);
}

TEST_F(Scale9Test, GuidingColourTintsTheCorners) {
    Scale9Sprite* s = place(true, Size(40, 40));
    s->setGuidingColor(true);
    frame();
    // The tint multiplies the texel, so a channel missing from the tint goes to 0. Red has no
    // blue, and magenta has no green.
    EXPECT_EQ(pixelAt(kOriginX + 2, kOriginY + 37).b, 0) << "top-left tinted red";
    EXPECT_EQ(pixelAt(kOriginX + 37, kOriginY + 2).g, 0) << "bottom-right tinted magenta";
    EXPECT_EQ(at(20, 20), Texel({15, 14})) << "the centre stays";
    s->setGuidingColor(false);
    frame();
    EXPECT_EQ(at(2, 37), Texel({2, 2}));
}

TEST_F(Scale9Test, CentreRectangleIsClampedToThePicture) {
    addCoordinatePng("nine.png", 30, 30);
    struct Case {
        Rect given, clamped;
    };
    // The wrap takes off one picture size: 35 - 30 = 5. A rectangle at 25, 26 keeps 30 - 25 = 5
    // columns and 30 - 26 = 4 rows. From 70 the wrap only reaches 40, still past the edge, so the
    // width becomes 0 while the origin stays at 40.
    const Case cases[] = {
        {{10, 10, 10, 10}, {10, 10, 10, 10}},
        {{0, 0, 0, 0}, {0, 0, 30, 30}},       // no rectangle: the whole picture is the centre
        {{35, 5, 10, 10}, {5, 5, 10, 10}},    // past the picture: wraps once
        {{25, 26, 10, 10}, {25, 26, 5, 4}},   // reaches outside: cut at the edge
        {{10, 10, -5, 4}, {10, 10, 0, 4}},    // a negative size is none
        {{70, 10, 10, 10}, {40, 10, 0, 10}},  // still outside after the wrap
    };
    for (const Case& c : cases) {
        Scale9Sprite* s = Scale9Sprite::spriteWithFile("nine.png", c.given.origin.x, c.given.origin.y,
                                                       c.given.size.width, c.given.size.height, true);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getCentreRect(), c.clamped) << c.given.origin.x << "," << c.given.origin.y;
    }
    // A picture that cannot be loaded gives no sprite at all, even with a valid rectangle.
    EXPECT_EQ(Scale9Sprite::spriteWithFile("missing.png", 1, 1, 1, 1, true), nullptr);
}

}  // namespace
