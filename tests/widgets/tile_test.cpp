// Tiles and tile batches drawn with real GL: the buffer's slots follow the children, each
// batch is one draw call, and the buffer object is uploaded only when something changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/game_app.h"
#include "engine/gl/gl_ext.h"
#include "engine/textures/texture_cache.h"
#include "tests/widgets/widget_fixture.h"
#include "widgets/tile.h"
#include "widgets/tile_batch_node.h"

using ve::Vec2;
using vorn::test::rgbNear;

namespace {

// Drives tiles and batches through their public calls and then checks three things: the vertex
// buffer, the counters for uploads, draw calls and changed tiles, and the pixels on screen.
// Adding, removing or reordering children renumbers atlas indices and shifts records at once,
// while the contents of a new or changed tile reach its slot only at the next draw. For that
// reason many tests call frame() between a change and a look at the buffer. The switch that
// disables buffer objects is shared by all batches, and the upload counts here rely on it being
// off.
constexpr ve::Color4B kFloor{200, 100, 50, 255};

class TileTest : public vorn::test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        addSolidPng("floor.png", 64, 64, kFloor);
    }

    TileBatchNode* batch() {
        // EXPECT rather than ASSERT here and in tileAt, because gtest's fatal assertions work only
        // in functions that return void.
        TileBatchNode* b = TileBatchNode::batchNodeWithFile("floor.png");
        EXPECT_NE(b, nullptr);
        return b;
    }
    // A tile whose lower tip (its anchor point) lies at (x, y) of its parent.
    Tile* tileAt(float x, float y, int tag = -1) {
        Tile* t = Tile::tileWithFile("floor.png");
        EXPECT_NE(t, nullptr);
        t->setPosition(x, y);
        t->setTag(tag);
        return t;
    }

    // Tags of the batch's children in order, and their atlas indices.
    static std::vector<int> tags(const TileBatchNode* b) {
        std::vector<int> out;
        for (ve::Node* c : b->getChildren()) out.push_back(c->getTag());
        return out;
    }
    static std::vector<uint32_t> indices(const TileBatchNode* b) {
        std::vector<uint32_t> out;
        // The cast holds because a batch refuses children that are not tiles, as the last test
        // shows.
        for (ve::Node* c : b->getChildren()) out.push_back(static_cast<Tile*>(c)->getAtlasIndex());
        return out;
    }
    // Where the first record of a slot puts the tile's lower tip: template vertex 1 is (48, 0),
    // the anchor point, so for an untransformed tile it is the tile's position.
    static Vec2 tipInSlot(const TileBatchNode* b, uint32_t slot) {
        // Each slot is a run of nine vertices, so slot 2 starts at vertex 2 * 9 = 18.
        const TileVertex& v = b->getBuffer()[slot * Tile::kVertexCount];
        return Vec2(v.x, v.y);
    }

    bool floorAt(int x, int y) const { return rgbNear(pixelAt(x, y), kFloor); }
};

TEST_F(TileTest, AddingTilesOneByOneGrowsTheBufferByAboutAThird) {
    TileBatchNode* b = batch();
    // The numbers follow (old + 1) * 4 / 3 rounded down, applied only when the buffer is full: 0
    // gives 1, 1 gives 2, 2 gives 4, 4 gives 6, 6 gives 9, 9 gives 13 and 13 gives 18. In between,
    // the capacity stays put, as with 7, 8 and 9 tiles.
    const uint32_t expected[] = {1, 2, 4, 4, 6, 6, 9, 9, 9, 13, 13, 13, 13, 18, 18, 18, 18, 18};
    EXPECT_EQ(b->getCapacity(), 0u) << "no buffer before the first tile";
    for (uint32_t n = 1; n <= 18; ++n) {
        b->addChild(tileAt(0, 0));
        EXPECT_EQ(b->getCount(), n);
        EXPECT_EQ(b->getCapacity(), expected[n - 1]) << "after " << n << " tiles";
    }
}

TEST_F(TileTest, InsertionsAndRemovalsKeepSlotsInChildOrder) {
    TileBatchNode* b = batch();
    m_scene->addChild(b);
    b->addChild(tileAt(10, 0, 1), 0);
    b->addChild(tileAt(20, 0, 2), 0);
    // The later checks read slots before the next draw. They can tell a moved record from an
    // unwritten one only because both slots are filled here.
    frame();  // every slot written
    EXPECT_EQ(tags(b), (std::vector<int>{1, 2}));

    // Equal z goes after the others; lower z goes first and moves every later record up.
    b->addChild(tileAt(30, 0, 3), 0);
    // This insertion at the front exercises the shift: tiles 1 and 2 go from slots 0 and 1 to
    // slots 1 and 2, and their indices must follow, or a later change would be written over a
    // neighbour.
    b->addChild(tileAt(40, 0, 4), -1);
    EXPECT_EQ(tags(b), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(indices(b), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(tipInSlot(b, 1), Vec2(10, 0)) << "tile 1's record moved up with it, before any draw";
    EXPECT_EQ(tipInSlot(b, 2), Vec2(20, 0));
    frame();
    EXPECT_EQ(tipInSlot(b, 0), Vec2(40, 0)) << "the newcomer's slot is written at the draw";
    EXPECT_EQ(tipInSlot(b, 3), Vec2(30, 0));

    // Removing position 1 moves the later records and indices down.
    Tile* removed = static_cast<Tile*>(b->getChildByTag(1));
    // The test's own reference keeps the tile alive between leaving the batch and joining the
    // scene; without it, removeChild could free it and the checks below would read a dead object.
    removed->retain();
    b->removeChild(removed, true);
    EXPECT_EQ(tags(b), (std::vector<int>{4, 2, 3}));
    EXPECT_EQ(indices(b), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(b->getCount(), 3u);
    EXPECT_EQ(tipInSlot(b, 1), Vec2(20, 0));
    EXPECT_EQ(tipInSlot(b, 2), Vec2(30, 0));
    EXPECT_EQ(removed->getBatchNode(), nullptr) << "a removed tile draws itself again";

    // removeChildAtIndex and removeFromParent take the same road.
    b->removeChildAtIndex(0, true);
    EXPECT_EQ(tags(b), (std::vector<int>{2, 3}));
    b->getChildByTag(3)->removeFromParent();
    EXPECT_EQ(tags(b), (std::vector<int>{2}));
    EXPECT_EQ(indices(b), (std::vector<uint32_t>{0}));
    EXPECT_EQ(b->getCount(), 1u);

    // Drawn by itself elsewhere.
    m_scene->addChild(removed);
    // The scene holds the tile now, so the test gives up its reference.
    removed->release();
    frame();
    EXPECT_TRUE(floorAt(10, 24)) << "the removed tile, self-drawn at (10, 0)";

    b->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(b->getCount(), 0u);
    // Four tiles were the most the batch ever held, and the fourth fitted the capacity of 4
    // reached with the third.
    EXPECT_EQ(b->getCapacity(), 4u) << "the buffer is never shrunk";
}

TEST_F(TileTest, ReorderWithTheSameZChangesNothingAndAnotherZMovesTheTile) {
    TileBatchNode* b = batch();
    m_scene->addChild(b);
    for (int tag = 1; tag <= 3; ++tag) b->addChild(tileAt(10.f * tag, 0, tag), 0);
    frame();

    b->reorderChild(b->getChildByTag(1), 0);
    EXPECT_EQ(tags(b), (std::vector<int>{1, 2, 3})) << "the same z: the tile keeps its place";
    // A clean flag here means that the call did not cause a needless upload.
    EXPECT_FALSE(b->isDirty());

    // The tile leaves slot 0 and goes in after the others, since 5 is above their 0; tiles 2 and 3
    // each move down one slot.
    b->reorderChild(b->getChildByTag(1), 5);
    EXPECT_EQ(tags(b), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(indices(b), (std::vector<uint32_t>{0, 1, 2}));
    frame();
    EXPECT_EQ(tipInSlot(b, 0), Vec2(20, 0));
    EXPECT_EQ(tipInSlot(b, 2), Vec2(10, 0));
    EXPECT_EQ(b->getChildByTag(1)->getZOrder(), 5);
}

TEST_F(TileTest, HiddenTilesCoverNothingAndComeBackWithColourAndFlips) {
    TileBatchNode* b = batch();
    m_scene->addChild(b);
    Tile* t = tileAt(64, 20);
    b->addChild(t);
    frame();
    // The diamond is 96 wide and 48 high with its lower tip at the position, so the centre of a
    // tile at (64, 20) is (64, 20 + 24). Its box starts at (64 - 48, 20) = (16, 20), which puts
    // (20, 24) inside the box but outside the diamond.
    EXPECT_TRUE(floorAt(64, 44)) << "centre of the diamond";
    EXPECT_FALSE(floorAt(20, 24)) << "lower-left corner of its box lies outside the diamond";

    t->setVisible(false);
    // Colour and flip are changed while the tile is hidden, to check that they are kept and not
    // lost with the collapsed vertices.
    t->setColor(ve::Color3B(0, 255, 0));
    t->setFlipY(true);
    frame();
    EXPECT_FALSE(floorAt(64, 44)) << "hidden";
    // A hidden tile keeps its slot, but all nine vertices fall on one point. Triangles without
    // area draw nothing, and the other tiles' indices need not change.
    for (int i = 0; i < Tile::kVertexCount; ++i) {
        EXPECT_EQ(b->getBuffer()[i].x, 0) << "vertex " << i;
        EXPECT_EQ(b->getBuffer()[i].y, 0) << "vertex " << i;
    }

    t->setVisible(true);
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(64, 44), {0, 100, 0, 255}))
        << "shown again, tinted green as set while hidden (green times the floor's (200, 100, 50))";
    // The flip turns template y 0 into 48, so the vertex lands at 20 + 48 = 68.
    EXPECT_EQ(tipInSlot(b, 0), Vec2(64, 68)) << "flipped in y: template vertex 1 is now the upper tip";
}

TEST_F(TileTest, FlipsApplyOnceAndFlippingBackRestoresTheTemplate) {
    Tile* t = tileAt(0, 0);
    // Template x of the nine vertices, and the same mirrored at x = 96.
    const float templateX[] = {48, 48, 0, 48, 48, 96, 48, 96, 48};
    const float templateY[] = {0, 48, 24, 24, 0, 24, 24, 24, 48};
    t->setFlipX(true);
    // The second call must not mirror again: setFlipX sets a state and does not toggle. Toggling
    // would bring vertex 2 back from x = 96 to x = 0.
    t->setFlipX(true);
    for (int i = 0; i < Tile::kVertexCount; ++i) EXPECT_EQ(t->getVertices()[i].x, 96 - templateX[i]) << i;
    t->setFlipX(false);
    t->setFlipY(true);
    for (int i = 0; i < Tile::kVertexCount; ++i) {
        EXPECT_EQ(t->getVertices()[i].x, templateX[i]) << i;
        EXPECT_EQ(t->getVertices()[i].y, 48 - templateY[i]) << i;
    }
}

TEST_F(TileTest, ABatchedTileLiesWhereTheSameTileDrawnByItselfLies) {
    // Rotated, scaled unevenly and skewed: the batch must place the vertices as the node does.
    auto pose = [](Tile* t) {
        t->setPosition(60, 30);
        t->setRotation(20);
        t->setScaleX(0.8f);
        t->setScaleY(1.3f);
        t->setSkewX(10);
    };
    Tile* alone = tileAt(0, 0);
    pose(alone);
    m_scene->addChild(alone);
    frame();
    const std::vector<uint8_t> selfDrawn = readAll();
    // Removed before the batch is drawn, so the second picture holds the batched tile alone.
    alone->removeFromParent();

    TileBatchNode* b = batch();
    Tile* batched = tileAt(0, 0);
    pose(batched);
    b->addChild(batched);
    m_scene->addChild(b);
    frame();
    const std::vector<uint8_t> fromBatch = readAll();

    int differing = 0, covered = 0;
    // Four bytes to a pixel, of which only red is compared. Unclipped, the tile would cover about
    // 96 * 48 / 2 * 0.8 * 1.3 = 2396 pixels; the lower bound of 1000 keeps two blank pictures from
    // passing as equal.
    for (size_t i = 0; i < selfDrawn.size(); i += 4) {
        if (selfDrawn[i] == kFloor.r) ++covered;
        if (selfDrawn[i] != fromBatch[i]) ++differing;
    }
    EXPECT_GT(covered, 1000) << "the tile shows";
    EXPECT_LT(differing, 40) << "only edge pixels may round differently";
}

TEST_F(TileTest, EachBatchIsOneDrawCallAndUploadsOnlyWhenChanged) {
    TileBatchNode* floor = batch();
    TileBatchNode* empty = batch();
    TileBatchNode* hidden = batch();
    for (int i = 0; i < 20; ++i) floor->addChild(tileAt(10.f + 4 * i, 10));
    hidden->addChild(tileAt(64, 64));
    hidden->setVisible(false);
    m_scene->addChild(floor);
    m_scene->addChild(empty);
    m_scene->addChild(hidden);

    // Reset right before the frame, so the count covers this one draw of the scene.
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 2u) << "one for the floor, one of 0 vertices for the empty batch";
    EXPECT_EQ(floor->getUploadCount(), 1u);
    EXPECT_EQ(empty->getUploadCount(), 1u) << "a batch is dirty from its creation";
    EXPECT_EQ(hidden->getUploadCount(), 0u) << "a hidden batch draws nothing";

    frame();
    EXPECT_EQ(floor->getUploadCount(), 1u) << "nothing changed";
    // Any single change will do: the buffer object is replaced as a whole, not slot by slot.
    static_cast<Tile*>(floor->getChildren()[7])->setOpacity(128);
    frame();
    EXPECT_EQ(floor->getUploadCount(), 2u) << "one tile changed: one upload of the whole buffer";

    // Marks hidden batches too, but uploading happens while drawing, so the hidden one just stays
    // dirty.
    TileBatchNode::setAllVBODirty();
    frame();
    EXPECT_EQ(floor->getUploadCount(), 3u);
    EXPECT_EQ(empty->getUploadCount(), 2u);
    EXPECT_TRUE(hidden->isDirty()) << "uploads at its next draw";
}

// A draw visits only the tiles that changed; a changed tile that left for another batch, or
// left and was freed, before the draw is written where it now belongs and nowhere else.
TEST_F(TileTest, ADrawVisitsOnlyTheTilesThatChanged) {
    TileBatchNode* a = batch();
    TileBatchNode* b = batch();
    m_scene->addChild(a);
    m_scene->addChild(b);
    for (int i = 0; i < 10; ++i) a->addChild(tileAt(10.f * i, 0, i));
    b->addChild(tileAt(0, 0, 100));
    EXPECT_EQ(a->getChangedCount(), 10u) << "new tiles are written at the first draw";
    frame();
    EXPECT_EQ(a->getChangedCount(), 0u);

    // Three changed tiles take three roads: tile 1 stays, tile 3 moves to the other batch and tile
    // 5 is dropped for good. All three are on a's list of changed tiles before two of them leave.
    auto* mover = static_cast<Tile*>(a->getChildByTag(3));
    auto* freed = static_cast<Tile*>(a->getChildByTag(5));
    static_cast<Tile*>(a->getChildByTag(1))->setPosition(11, 7);
    mover->setPosition(200, 9);
    freed->setRotation(30);
    mover->setPosition(201, 9);  // changed twice: listed once
    EXPECT_EQ(a->getChangedCount(), 3u);
    // Keeps the mover alive between removeChild and addChild.
    ve::RefPtr<Tile> kept(mover);
    a->removeChild(mover, true);
    a->removeChild(freed, true);  // nothing holds it but the list of changed tiles
    b->addChild(mover);
    frame();
    EXPECT_EQ(a->getChangedCount(), 0u);
    EXPECT_EQ(b->getChangedCount(), 0u);
    // Ten less the two that left. Tiles 0, 1 and 2 keep slots 0 to 2, and tile 4 takes slot 3.
    ASSERT_EQ(a->getCount(), 8u);
    EXPECT_EQ(tipInSlot(a, 1), Vec2(11, 7));
    EXPECT_EQ(tipInSlot(a, 3), Vec2(40, 0)) << "tile 4, moved down into the mover's slot, as it was";
    ASSERT_EQ(b->getCount(), 2u);
    EXPECT_EQ(tipInSlot(b, mover->getAtlasIndex()), Vec2(201, 9));
}

TEST_F(TileTest, AfterANewContextEveryBatchUploadsAgainAndLooksTheSame) {
    TileBatchNode* left = batch();
    TileBatchNode* right = batch();
    left->addChild(tileAt(40, 10));
    right->addChild(tileAt(90, 60));
    m_scene->addChild(left);
    m_scene->addChild(right);
    frame();
    const struct {
        int x, y;
        bool floor;
        const char* what;
    } samples[] = {
        {40, 34, true, "left tile's centre"},
        {90, 84, true, "right tile's centre"},
        {40, 90, false, "above the left tile"},
        {90, 20, false, "below the right tile"},
    };
    for (const auto& s : samples) ASSERT_EQ(floorAt(s.x, s.y), s.floor) << s.what << " before";

    loseContext();
    // No batch is made between the loss and the next frame, so no old buffer name can be given out
    // a second time; that collision would turn buffer objects off for every batch.
    GameSurfaceCreated();  // the application's rebuild after a lost context
    EXPECT_TRUE(left->isDirty());
    EXPECT_TRUE(right->isDirty());
    frame();
    EXPECT_EQ(left->getUploadCount(), 2u);
    EXPECT_EQ(right->getUploadCount(), 2u);
    for (const auto& s : samples) EXPECT_EQ(floorAt(s.x, s.y), s.floor) << s.what << " after";
    EXPECT_FALSE(TileBatchNode::isVBODisabled()) << "the old batches took their names into the new context";
}

TEST_F(TileTest, APictureThatDoesNotLoadGivesNoTileAndNoBatch) {
    EXPECT_EQ(Tile::tileWithFile("missing.png"), nullptr);
    EXPECT_EQ(TileBatchNode::batchNodeWithFile("missing.png"), nullptr);
    TileBatchNode* b = batch();
    // Capturing starts after the two failed loads, so anything they log stays out of the exact
    // comparison below.
    vorn::test::LogCapture log;
    b->addChild(ve::Node::create());
    EXPECT_EQ(b->getChildrenCount(), 0u) << "only tiles";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"TileBatchNode: only tiles can be added"}));
}

}  // namespace
