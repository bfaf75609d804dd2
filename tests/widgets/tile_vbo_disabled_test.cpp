// A new GL context hands out buffer names again from the start: a batch made after the loss can
// be given the name an older batch still holds. From then on every batch draws from client
// memory. Its own executable: the switch lasts for the life of the process.
#include <gtest/gtest.h>

#include "engine/gl/gl_ext.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/tile.h"
#include "widgets/tile_batch_node.h"

namespace {

constexpr ve::Color4B kFloor{30, 160, 220, 255};

class TileVboTest : public vorn::test::WidgetTest {};

TEST_F(TileVboTest, ABufferNameGivenTwiceSwitchesEveryBatchToClientMemory) {
    addSolidPng("floor.png", 64, 64, kFloor);
    auto floorTile = [](float x, float y) {
        Tile* t = Tile::tileWithFile("floor.png");
        t->setPosition(x, y);
        return t;
    };
    TileBatchNode* old = TileBatchNode::batchNodeWithFile("floor.png");
    old->addChild(floorTile(40, 10));
    m_scene->addChild(old);
    frame();

    loseContext();
    ve::TextureCache::getInstance()->reloadAllTextures();
    TileBatchNode::setAllVBODirty();
    vorn::test::LogCapture log;
    TileBatchNode* made = TileBatchNode::batchNodeWithFile("floor.png");
    made->addChild(floorTile(90, 60));
    m_scene->addChild(made);
    EXPECT_TRUE(TileBatchNode::isVBODisabled());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"vbo disabled"}));

    frame();
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(40, 34), kFloor)) << "the older batch, from client memory";
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(90, 84), kFloor)) << "the new batch";
    EXPECT_EQ(made->getUploadCount(), 0u) << "nothing goes to a buffer object any more";
}

}  // namespace
