/*
 * Draws sprites, colour layers and sprite batches into a small window and compares single pixels
 * with colours worked out by hand. Most pictures are the 16 x 16 quadrants, whose four colours
 * show at once whether a flip, a texture rectangle or a transform went wrong. The tests build
 * nodes under the fixture's scene, call frame() and then sample; the same call drains the pool,
 * which the reference counts rely on. Batches are judged by the number of draw calls as well as by
 * their pixels.
 */
#include <GLES/gl.h>

#include "engine/gl/gl_ext.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/sprite.h"
#include "engine/nodes/sprite_batch_node.h"
#include "engine/textures/texture2d.h"
#include "tests/engine/render/render_fixture.h"

using ve::Color4B;
using ve::Rect;
using ve::Sprite;
using ve::Vec2;
using vorn::test::colorNear;

namespace {

class SpriteDraw : public vorn::test::RenderTest {
protected:
    // A quadrant picture drawn twice its size with its lower-left corner at (48, 48).
    Sprite* placeQuadrants() {
        Sprite* s = Sprite::create(addQuadrants());
        EXPECT_NE(s, nullptr);
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(Vec2(48, 48));
        s->setScale(2);
        m_scene->addChild(s);
        return s;
    }
    // Screen colours of the sprite's quadrants: top-left, top-right, bottom-left, bottom-right.
    void expectQuadrants(const Color4B (&expected)[4]) {
        // At twice its size the picture covers 48 .. 80 both ways and splits at 64, so 56 and 72
        // are the centres of the quadrants. Screen y runs up, so the top pair has the larger y.
        const int at[4][2] = {{56, 72}, {72, 72}, {56, 56}, {72, 56}};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(colorNear(pixelAt(at[i][0], at[i][1]), expected[i])) << "quadrant " << i;
    }
};

TEST_F(SpriteDraw, FlipsMirrorThePicture) {
    Sprite* s = placeQuadrants();
    struct Case {
        bool flipX, flipY;
        Color4B shown[4];
    };
    const Case cases[] = {
        {false, false, {kRed, kGreen, kBlue, kWhite}},
        {true, false, {kGreen, kRed, kWhite, kBlue}},
        {false, true, {kBlue, kWhite, kRed, kGreen}},
        {true, true, {kWhite, kBlue, kGreen, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
        // The sprite is shared by all cases, so both flags are set each time and nothing is left
        // over from the case before.
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        frame();
        expectQuadrants(c.shown);
        EXPECT_TRUE(colorNear(pixelAt(40, 40), kBlack)) << "nothing outside the sprite";
        EXPECT_TRUE(colorNear(pixelAt(82, 82), kBlack));
    }
}

TEST_F(SpriteDraw, TextureRectangleSelectsPartOfThePicture) {
    Sprite* s = Sprite::create(addQuadrants(), Rect(8, 0, 8, 8));  // y runs down: the top-right quadrant
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), ve::Size(8, 8));
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(Vec2(48, 48));
    s->setScale(4);
    m_scene->addChild(s);
    frame();
    // Scaled by 4, the piece covers 48 .. 80 and one texel is 4 points wide. The samples lie 2
    // points inside the corners, so a rectangle one texel too far left or down would show a
    // neighbouring quadrant.
    for (Vec2 p : {Vec2(50, 50), Vec2(78, 78), Vec2(50, 78)})
        EXPECT_TRUE(colorNear(pixelAt(int(p.x), int(p.y)), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(84, 60), kBlack));
}

TEST_F(SpriteDraw, ColourAndOpacityTintThePicture) {
    // The quadrant picture has alpha, so its texture is premultiplied; the RGB one is not.
    vorn::test::PngSpec spec;
    spec.width = spec.height = 4;
    spec.colorType = PNG_COLOR_TYPE_RGB;
    // 16 pixels of three bytes, all 255: plain white, so the sprite shows exactly its tint and
    // opacity.
    spec.rows.assign(4 * 4 * 3, 255);
    ASSERT_TRUE(vorn::test::writeFile(m_dir + "/white.png", vorn::test::encodePng(spec)));

    Sprite* premultiplied = placeQuadrants();
    Sprite* straight = Sprite::create("white.png");
    ASSERT_NE(straight, nullptr);
    straight->setAnchorPoint(Vec2(0, 0));
    straight->setPosition(Vec2(8, 8));
    straight->setScale(4);  // 8 .. 24
    m_scene->addChild(straight);
    EXPECT_TRUE(premultiplied->isOpacityModifyRGB());
    // Premultiplied colours already carry their alpha, so the source factor is GL_ONE;
    // GL_SRC_ALPHA would apply it twice and darken translucent parts.
    EXPECT_EQ(premultiplied->getBlendFunc(), (ve::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_FALSE(straight->isOpacityModifyRGB());
    EXPECT_EQ(straight->getBlendFunc(), (ve::BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));

    premultiplied->setColor(ve::Color3B(255, 0, 0));
    frame();
    // The tint multiplies channel by channel: red stays, green and blue lose their only channel
    // and white turns red.
    expectQuadrants({kRed, kBlack, kBlack, kRed});

    premultiplied->setColor(ve::Color3B(255, 255, 255));
    premultiplied->setOpacity(128);
    straight->setOpacity(128);
    frame();
    const Color4B half(128, 128, 128, 255);
    // With GL_ONE the blend does not scale the colour, so the opacity has to reach the colour
    // channels too: 255 * 128 / 255 = 128. Changing alpha alone would leave them at 255.
    expectQuadrants({Color4B(128, 0, 0, 255), Color4B(0, 128, 0, 255), Color4B(0, 0, 128, 255), half});
    // Only the colours are compared, because straight blending also multiplies the source alpha by
    // itself: about 64 + 127 = 191 ends up in the window's alpha, not 255.
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(16, 16), half, 3));
}

TEST_F(SpriteDraw, PaddedTexturesShowOnlyThePicture) {
    // 20 x 12: left half yellow, right half cyan, bottom four rows magenta.
    std::vector<uint8_t> px;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // Rows are written top first, so y of 8 and more is the bottom of the picture.
            if (y >= 8)
                px.insert(px.end(), {255, 0, 255, 255});
            else if (x < 10)
                px.insert(px.end(), {255, 255, 0, 255});
            else
                px.insert(px.end(), {0, 255, 255, 255});
        }
    Sprite* s = Sprite::create(addPng("odd.png", 20, 12, px));
    ASSERT_NE(s, nullptr);
    ve::Texture2D* t = s->getTexture();
    EXPECT_EQ(t->getPixelsWide(), 32);
    EXPECT_EQ(t->getPixelsHigh(), 16);
    EXPECT_EQ(t->getContentSize(), ve::Size(20, 12));
    // The picture fills 20 of 32 columns and 12 of 16 rows, so its texture coordinates end at
    // 0.625 and 0.75. Running to 1 would squeeze the padding into the sprite.
    EXPECT_FLOAT_EQ(t->getMaxS(), 20.0f / 32);
    EXPECT_FLOAT_EQ(t->getMaxT(), 12.0f / 16);
    s->setAnchorPoint(Vec2(0, 0));
    s->setScale(4);  // 80 x 48 on screen
    m_scene->addChild(s);
    frame();
    EXPECT_TRUE(colorNear(pixelAt(2, 46), Color4B(255, 255, 0, 255)));
    // 77 / 4 falls in column 19, the last one of the picture.
    EXPECT_TRUE(colorNear(pixelAt(77, 46), Color4B(0, 255, 255, 255)))
        << "the right edge is the picture's, not padding";
    EXPECT_TRUE(colorNear(pixelAt(77, 2), Color4B(255, 0, 255, 255))) << "the bottom rows are the picture's last rows";
    EXPECT_TRUE(colorNear(pixelAt(90, 20), kBlack));
}

TEST_F(SpriteDraw, TexturesArePaddedToPowersOfTwo) {
    struct Case {
        int w, h, potW, potH;
    };
    const Case cases[] = {{1, 1, 1, 1}, {20, 12, 32, 16}, {64, 64, 64, 64}, {65, 3, 128, 4}, {512, 300, 512, 512}};
    for (const Case& c : cases) {
        ve::Texture2D* t = ve::Texture2D::create();
        // Null data gives a texture with storage but no picture, which is enough to check sizes. A
        // side that is already a power of two stays, 1 included; 65 goes up to 128 and 300 to 512.
        ASSERT_TRUE(t->initWithData(nullptr, ve::PixelFormat::kRGBA4444, c.w, c.h, ve::Size(float(c.w), float(c.h))));
        EXPECT_EQ(t->getPixelsWide(), c.potW) << c.w;
        EXPECT_EQ(t->getPixelsHigh(), c.potH) << c.h;
        EXPECT_FLOAT_EQ(t->getMaxS(), float(c.w) / float(c.potW));
        GLint bound = 0, align = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        EXPECT_EQ(GLuint(bound), t->getName()) << "left bound for sub-image uploads";
        // Rows are packed without padding: 65 pixels of 2 bytes make 130, and GL's default
        // alignment of 4 would read on from byte 132.
        EXPECT_EQ(align, 1);
    }
}

TEST_F(SpriteDraw, ColourLayerBlendsItsOpacityAndRestoresTexturing) {
    ve::LayerColor* layer = ve::LayerColor::create(Color4B(255, 0, 0, 128), 40, 30);
    ASSERT_NE(layer, nullptr);
    layer->setPosition(Vec2(10, 10));
    m_scene->addChild(layer);
    Sprite* after = placeQuadrants();  // drawn after the layer: needs texturing back on
    frame();
    // The layer covers 10 .. 50 by 10 .. 40. Over black, 255 * 128 / 255 gives 128, and the
    // samples sit just inside and just outside its upper and right edges.
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(20, 20), Color4B(128, 0, 0, 255), 3));
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(49, 39), Color4B(128, 0, 0, 255), 3));
    EXPECT_TRUE(colorNear(pixelAt(51, 20), kBlack)) << "only the content size is filled";
    EXPECT_TRUE(colorNear(pixelAt(20, 41), kBlack));
    expectQuadrants({kRed, kGreen, kBlue, kWhite});
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    layer->setColor(ve::Color3B(0, 255, 0));
    layer->setOpacity(255);
    after->setVisible(false);
    frame();
    EXPECT_TRUE(colorNear(pixelAt(20, 20), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(60, 60), kBlack));

    ve::Layer* plain = ve::Layer::create();
    EXPECT_EQ(plain->getContentSize(), ve::Director::getInstance()->getWinSize());
}

class SpriteBatch : public vorn::test::RenderTest {};

TEST_F(SpriteBatch, DrawsEverySpriteInOneCallInZOrder) {
    ve::SpriteBatchNode* batch = ve::SpriteBatchNode::create(addQuadrants(), 4);
    ASSERT_NE(batch, nullptr);
    ve::Texture2D* tex = batch->getTexture();
    // Cuts r out of the batch's texture and hangs it under parent. The position is in the parent's
    // space, so a child of red is moved and scaled by red's factor of 2 as well.
    auto piece = [&](const Rect& r, Vec2 pos, int z, ve::Node* parent) {
        Sprite* s = Sprite::createWithTexture(tex, r);
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(pos);
        s->setScale(2);
        parent->addChild(s, z);
        return s;
    };
    Sprite* red = piece(Rect(0, 0, 8, 8), Vec2(20, 20), 0, batch);     // 20 .. 36
    Sprite* green = piece(Rect(8, 0, 8, 8), Vec2(30, 20), -1, batch);  // 30 .. 46, below red
    Sprite* hidden = piece(Rect(0, 8, 8, 8), Vec2(60, 60), 0, batch);  // blue, invisible
    // 20 + 2 * 8 = 36 is its lower-left corner, and 8 texels at red's scale of 2 make it 16 wide.
    Sprite* nested = piece(Rect(8, 8, 8, 8), Vec2(8, 8), 0, red);      // white, in red's space
    nested->setScale(1);                                               // 36 .. 52 on screen
    Sprite* under = piece(Rect(0, 8, 8, 8), Vec2(4, 0), -1, red);      // blue, 28 .. 44, drawn before red
    under->setScale(1);
    hidden->setVisible(false);
    for (int i = 0; i < 6; ++i) piece(Rect(0, 8, 8, 8), Vec2(90, 4 + 20 * i), 0, batch);  // beyond the capacity
    m_scene->addChild(batch);

    EXPECT_EQ(red->getBatchNode(), batch);
    EXPECT_EQ(nested->getBatchNode(), batch);
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 1u);
    // Red, green, nested, under and the six extra ones; the hidden sprite gets no quad. The batch
    // was made for 4, so it has to grow and still draw once.
    EXPECT_EQ(batch->getQuadCount(), 10u);
    // The order here is green, under, red. All three cover x 33, only green and under reach 42,
    // and under ends at 44, which leaves 45 to green.
    EXPECT_TRUE(colorNear(pixelAt(33, 28), kRed)) << "higher z on top";
    EXPECT_TRUE(colorNear(pixelAt(42, 28), kBlue))
        << "a child below its parent is drawn after its parent's elder siblings";
    EXPECT_TRUE(colorNear(pixelAt(45, 28), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(64, 64), kBlack)) << "invisible sprites are left out";
    EXPECT_TRUE(colorNear(pixelAt(44, 44), kWhite)) << "nested children follow their parent's transform";
    EXPECT_TRUE(colorNear(pixelAt(98, 92), kBlue));

    batch->reorderChild(green, 1);
    red->setOpacity(0);  // premultiplied: fully transparent
    batch->setPosition(Vec2(2, 0));
    frame();
    // With the batch moved by 2, green covers 32 .. 48 and now lies above red and its children.
    // Red's opacity does not pass down: nested still shows white below.
    EXPECT_TRUE(colorNear(pixelAt(35, 28), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(24, 28), kBlack));
    EXPECT_TRUE(colorNear(pixelAt(46, 44), kWhite)) << "the batch's own transform applies";

    // Out of the batch, a sprite draws itself again.
    green->retain();
    green->removeFromParent();
    EXPECT_EQ(green->getBatchNode(), nullptr);
    m_scene->addChild(green);
    green->release();
    ve::gl::resetDrawCallCount();
    frame();
    // One call for the batch and one for green, although both use the same texture.
    EXPECT_EQ(ve::gl::drawCallCount(), 2u);
}

TEST_F(SpriteBatch, OnlySpritesMayJoin) {
    ve::SpriteBatchNode* batch = ve::SpriteBatchNode::create(addQuadrants());
    ASSERT_NE(batch, nullptr);
    // Starts after the batch is made, so the single line counted is the one about the refused
    // child.
    vorn::test::LogCapture logs;
    batch->addChild(ve::Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_EQ(logs.lines().size(), 1u);
}

TEST_F(SpriteBatch, ReferencesAreOnlyTheContainersAfterAFrame) {
    ve::SpriteBatchNode* batch = ve::SpriteBatchNode::create(addQuadrants());
    Sprite* a = Sprite::createWithTexture(batch->getTexture());
    batch->addChild(a);
    // The same file as the batch's, found in the cache, so no second texture is made.
    Sprite* b = Sprite::create("quadrants.png");
    m_scene->addChild(batch);
    m_scene->addChild(b);
    frame();
    EXPECT_EQ(a->referenceCount(), 1u);
    EXPECT_EQ(b->referenceCount(), 1u);
    EXPECT_EQ(batch->referenceCount(), 1u);
    EXPECT_EQ(batch->getTexture()->referenceCount(), 4u) << "cache, batch and two sprites";
    m_scene->removeAllChildren();
    // a, b and batch may be gone from here on, so the texture is looked up by its key and not
    // through them.
    frame();
    EXPECT_EQ(ve::TextureCache::getInstance()->textureForKey("quadrants.png")->referenceCount(), 1u);
}

}  // namespace
