// The texture action: a sprite takes another picture, whole; anything else stays.
#include <gtest/gtest.h>

#include "engine/nodes/sprite.h"
#include "engine/textures/texture_cache.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/action_change_texture.h"

namespace {

using ve::Rect;

class ActionChangeTextureTest : public vorn::test::WidgetTest {};

TEST_F(ActionChangeTextureTest, SpriteTakesTheWholeNewPicture) {
    addSolidPng("big.png", 16, 16, kRed);
    addSolidPng("small.png", 6, 4, kBlue);
    // The sprite starts on an 8 x 8 piece of the 16 x 16 picture, so a rectangle that was wrongly
    // kept would differ from the 6 x 4 one expected below.
    ve::Sprite* sprite = ve::Sprite::create("big.png", Rect(2, 2, 8, 8));
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(ve::Vec2(64, 64));
    m_scene->addChild(sprite);
    sprite->runAction(ActionChangeTexture::actionWithFile("small.png"));
    frame();
    EXPECT_EQ(sprite->getTexture(), ve::TextureCache::getInstance()->textureForKey("small.png"));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 6, 4)) << "the old rectangle does not carry over";
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(64, 64), kBlue));
    // Centred on y 64, a picture 4 points high covers 62 to 66, so row 67 is black. The former 8
    // points reached up to 68 and would have painted it.
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(64, 67), kBlack)) << "4 points high now";
}

TEST_F(ActionChangeTextureTest, MissingFilesAndOtherNodesAreLeftAlone) {
    addSolidPng("big.png", 16, 16, kRed);
    addSolidPng("small.png", 6, 4, kBlue);
    ve::Sprite* sprite = ve::Sprite::create("big.png");
    ve::Node* node = ve::Node::create();
    m_scene->addChild(sprite);
    m_scene->addChild(node);
    {
        vorn::test::LogCapture quiet;
        sprite->runAction(ActionChangeTexture::actionWithFile("missing.png"));
        // The plain node gets a file that does exist, so it stays as it was because it is no
        // sprite and not because loading failed.
        node->runAction(ActionChangeTexture::actionWithFile("small.png"));
        frame();
    }
    EXPECT_EQ(sprite->getTexture(), ve::TextureCache::getInstance()->textureForKey("big.png"));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 16, 16));
    EXPECT_EQ(node->getContentSize(), ve::Size(0, 0));
}

TEST_F(ActionChangeTextureTest, CopiesKeepThePath) {
    ActionChangeTexture* a = ActionChangeTexture::actionWithFile("images/b.png");
    a->setTag(7);
    ActionChangeTexture* c = a->copy();
    // The copy has to be an object of its own, yet carry the tag set after creation as well as the
    // path.
    EXPECT_NE(c, a);
    EXPECT_EQ(c->getPath(), "images/b.png");
    EXPECT_EQ(c->getTag(), 7);
    EXPECT_EQ(c->getDuration(), 0);
    EXPECT_EQ(a->reverse()->getPath(), "images/b.png");
}

}  // namespace
