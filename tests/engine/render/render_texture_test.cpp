/*
 * Draws nodes into an off-screen texture between beginWithClear and end, then shows it in the
 * scene and reads pixels back. The GL state is checked straight after end, since later drawing to
 * the window depends on it. The render texture joins the scene only after it has been drawn into.
 */
#include <GLES/gl.h>

#include "engine/gl/gl_ext.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/render_texture.h"
#include "engine/nodes/sprite.h"
#include "tests/engine/render/render_fixture.h"

using ve::Color4B;
using ve::Vec2;
using vorn::test::colorNear;

namespace {

class RenderTextureDraw : public vorn::test::RenderTest {};

TEST_F(RenderTextureDraw, DrawsIntoItsTextureAndShowsItUpright) {
    ve::RenderTexture* rt = ve::RenderTexture::create(64, 32);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getTexture()->getPixelsWide(), 64);
    EXPECT_EQ(rt->getContentSize(), ve::Size(64, 32));
    EXPECT_TRUE(rt->getSprite()->isFlipY());

    ve::LayerColor* red = ve::LayerColor::create(Color4B(255, 0, 0, 255), 16, 8);  // its lower-left corner
    ve::Sprite* quadrants = ve::Sprite::create(addQuadrants());
    quadrants->setAnchorPoint(Vec2(0, 0));
    quadrants->setPosition(Vec2(40, 16));  // 40 .. 56, 16 .. 32: its upper-right corner
    rt->beginWithClear(0, 0, 1, 1);
    // Visited by hand and without a parent, so positions count from the lower-left corner of the
    // texture.
    red->visit();
    quadrants->visit();
    rt->end();

    EXPECT_EQ(ve::gl::currentFramebuffer(), 0) << "the window's framebuffer is bound again";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);

    rt->setPosition(Vec2(10, 10));
    m_scene->addChild(rt);
    frame();  // also proves the projection came back: the scene lands where it should
    EXPECT_TRUE(colorNear(pixelAt(14, 12), kRed)) << "what was drawn at the bottom shows at the bottom";
    EXPECT_TRUE(colorNear(pixelAt(40, 30), kBlue)) << "the clear colour";
    // Moved by (10, 10), the quadrants cover 50 .. 66 by 26 .. 42 and meet at (58, 34), so one
    // sample falls in each.
    EXPECT_TRUE(colorNear(pixelAt(53, 39), kRed));
    EXPECT_TRUE(colorNear(pixelAt(63, 39), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(53, 29), kBlue));
    EXPECT_TRUE(colorNear(pixelAt(63, 29), kWhite));
    EXPECT_TRUE(colorNear(pixelAt(80, 20), kBlack)) << "nothing beyond its 64 x 32";
    EXPECT_TRUE(colorNear(pixelAt(20, 50), kBlack));

    // Others can show the picture through the texture, flipped the same way.
    rt->clear(0, 1, 0, 1);
    ve::Sprite* copy = ve::Sprite::createWithTexture(rt->getTexture());
    copy->setFlipY(true);
    copy->setAnchorPoint(Vec2(0, 0));
    copy->setPosition(Vec2(10, 80));
    m_scene->addChild(copy);
    frame();
    // The render texture and the copy read the same texture, so one clear changes both.
    EXPECT_TRUE(colorNear(pixelAt(14, 12), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(60, 100), kGreen));
}

}  // namespace
