// The effect delegate: curves that move the scripts' nodes, layers that serve them, reloads
// that keep or drop them, and removal.
#include <gtest/gtest.h>

#include "engine/nodes/sprite.h"
#include "tests/vfx/vfx_fixture.h"

using ve::Vec2;
using vorn::test::effectFile;
using vorn::test::Key;
using vorn::test::layer;
namespace plist = vorn::test::plist;

namespace {

// Layer entries that turn a layer into a bare curve: it builds no node and waits until a node is
// added under this name.
plist::Entries curveFor(const std::string& name) {
    return {{"curveOnly", plist::integer(1)}, {"servedNodeName", plist::str(name)}};
}

// At 10 FPS: (0, 0) at 0 s, (30, -10) 1.5 times larger at 1 s, (60, 0) at half size at 2 s.
const std::vector<Key> kCurve = {Key{0, 0, 0}, Key{10, 30, -10, 1.5f, 1.5f}, Key{20, 60, 0, 0.5f, 0.5f}};

// hero.plist and ghost.plist hold the same curve under different names, so a reload from one to
// the other shows whether nodes are matched by name.
class VfxDelegateTest : public vorn::test::VfxTest {
protected:
    void SetUp() override {
        VfxTest::SetUp();
        addPicture("fx/images/dot.png", 4, 4, kRed);
        addFile("fx/hero.plist", effectFile(10, {layer("", kCurve, curveFor("hero"))}));
        addFile("fx/ghost.plist", effectFile(10, {layer("", kCurve, curveFor("ghost"))}));
    }
    // Loads without playing. Tests add their named nodes first and call play() afterwards, so the
    // run starts with the curves already bound.
    VfxDelegate* load(const std::string& name) {
        VfxDelegate* d = VfxDelegate::vfxDelegateWithFile(name);
        EXPECT_NE(d, nullptr);
        m_scene->addChild(d);
        return d;
    }
    // The pose is set before the node is handed to the delegate, because binding takes the node's
    // place and scale at that moment as the base of the curve. Both axes get the same scale, as
    // expectPoses compares each of them with one number.
    ve::Node* scriptNode(Vec2 position, float scale, bool visible = true) {
        ve::Node* n = ve::Sprite::create("fx/images/dot.png");
        n->setPosition(position);
        n->setScale(scale);
        n->setVisible(visible);
        return n;
    }
    struct Pose {
        float at;  // seconds since play
        Vec2 position;
        float scale;
    };
    // Plays on from pose to pose, so the times must ascend and be multiples of the 0.05 s frame;
    // otherwise t and the time really played drift apart. A pose at 0 plays no frame and checks
    // what play() itself has set.
    void expectPoses(ve::Node* node, const std::vector<Pose>& poses) {
        float t = 0;
        for (const Pose& p : poses) {
            playFor(p.at - t);
            t = p.at;
            EXPECT_NEAR(node->getPosition().x, p.position.x, 0.05f) << "at " << p.at;
            EXPECT_NEAR(node->getPosition().y, p.position.y, 0.05f) << "at " << p.at;
            EXPECT_NEAR(node->getScaleX(), p.scale, 1e-3) << "at " << p.at;
            EXPECT_NEAR(node->getScaleY(), p.scale, 1e-3) << "at " << p.at;
        }
    }
};

// Positions are added to the node's own and scales multiplied by it. With the node at (100, 50)
// and scale 2, the key frame (30, -10) at 1.5 gives (130, 40) at 3, and the last one, (60, 0) at
// 0.5, gives (160, 50) at 1.
TEST_F(VfxDelegateTest, CurveMovesANodeFromItsOwnPlaceAndScale) {
    VfxDelegate* d = load("fx/hero.plist");
    EXPECT_EQ(d->getChildrenCount(), 0u) << "a curve has no node of its own";
    EXPECT_EQ(d->getWaitingCurveCount(), 1u);
    ve::Node* hero = scriptNode(Vec2(100, 50), 2);
    d->addChild(hero, "hero");
    EXPECT_EQ(hero->getParent(), d);
    EXPECT_EQ(d->getWaitingCurveCount(), 0u) << "the binding took the curve";
    d->play();
    expectPoses(hero, {
                          {0.0f, {100, 50}, 2},     // the first key frame's place is replaced
                          {0.5f, {115, 45}, 2.5f},  // half way to (30, -10) + (100, 50)
                          {1.0f, {130, 40}, 3},
                          {2.0f, {160, 50}, 1},
                          {2.5f, {160, 50}, 1},  // a single run rests
                      });
    EXPECT_TRUE(hero->isVisible());
    EXPECT_EQ(d->getParent(), m_scene) << "a delegate never removes itself";
}

// A played layer is normally shown at its first key frame, but a node that was hidden when bound
// must not be.
TEST_F(VfxDelegateTest, AnInvisibleNodeStaysHidden) {
    VfxDelegate* d = load("fx/hero.plist");
    ve::Node* hero = scriptNode(Vec2(10, 10), 1, false);
    d->addChild(hero, "hero");
    d->play();
    // These are steps, not times: the checks fall at 0.05 s, 1.05 s and 2.05 s, which is just
    // after the start, in the second tween and after the end.
    for (float t : {0.05f, 1.0f, 1.0f}) {
        playFor(t);
        EXPECT_FALSE(hero->isVisible());
    }
    EXPECT_NEAR(hero->getPosition().x, 70, 0.05f) << "it still moves";
}

// A name the file has no curve for is still counted as a request. The node stays where it is until
// a file with that name is loaded; then the curve starts from its place: (5, 5) + (30, -10) = (35,
// -5).
TEST_F(VfxDelegateTest, NamesWithoutCurvesAreRememberedForReloads) {
    VfxDelegate* d = load("fx/hero.plist");
    ve::Node* ghost = scriptNode(Vec2(5, 5), 1);
    d->addChild(ghost, "ghost");
    EXPECT_EQ(ghost->getParent(), d) << "just a child";
    EXPECT_EQ(d->getBoundRequestCount(), 1u);
    d->play();
    playFor(1.0f);
    EXPECT_EQ(ghost->getPosition(), Vec2(5, 5));

    ASSERT_TRUE(d->initWithFile("fx/ghost.plist", 0));
    EXPECT_EQ(ghost->getParent(), d) << "mode 0 keeps the script nodes";
    EXPECT_EQ(d->getWaitingCurveCount(), 0u) << "and binds them to the new curves";
    d->play();
    expectPoses(ghost, {{1.0f, {35, -5}, 1.5f}});
}

// Mode 1 removes the script nodes and forgets their names, so the reloaded curve waits for a node
// again. Modes 0 and 2 keep both and bind them anew.
TEST_F(VfxDelegateTest, ReloadsInModeZeroAndOne) {
    struct Case {
        int mode;
        bool kept;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.mode);
        VfxDelegate* d = load("fx/hero.plist");
        ve::Node* hero = scriptNode(Vec2(100, 50), 2);
        d->addChild(hero, "hero");
        ASSERT_TRUE(d->initWithFile("fx/hero.plist", c.mode));
        EXPECT_EQ(hero->getParent() == d, c.kept);
        EXPECT_EQ(d->getBoundRequestCount(), c.kept ? 1u : 0u);
        EXPECT_EQ(d->getWaitingCurveCount(), c.kept ? 0u : 1u) << "re-bound, or waiting for a node";
        if (c.kept) {
            d->play();
            // Re-based on where the node was when re-bound: (100, 50) scaled 2.
            expectPoses(hero, {{1.0f, {130, 40}, 3}});
        }
        // Each pass loads its own delegate, so the old one is taken out of the scene before the
        // next mode.
        d->removeFromParent();
    }
}

TEST_F(VfxDelegateTest, RemovingABoundNodeStopsItAndForgetsTheName) {
    VfxDelegate* d = load("fx/hero.plist");
    ve::Node* hero = scriptNode(Vec2(100, 50), 2);
    // The test's own reference keeps the node alive after removeChild, as its position is read
    // later; release() at the end gives it back.
    hero->retain();
    d->addChild(hero, "hero");
    d->play();
    playFor(0.5f);
    d->removeChild(hero, true);
    EXPECT_EQ(d->getBoundRequestCount(), 0u);
    const Vec2 where = hero->getPosition();
    playFor(0.5f);
    EXPECT_EQ(hero->getPosition(), where) << "no longer animated";
    // Mode 0 would bind a remembered name again, so the curve still waiting afterwards shows that
    // the removal dropped the request too.
    ASSERT_TRUE(d->initWithFile("fx/hero.plist", 0));
    EXPECT_EQ(d->getWaitingCurveCount(), 1u) << "nothing to re-bind";
    hero->release();
}

// The file has one curve for "hero" and the first node takes it. The second is an ordinary child
// that keeps its place, yet its request is remembered as well, hence two requests.
TEST_F(VfxDelegateTest, ASecondNodeOfTheSameNameFindsNoCurve) {
    VfxDelegate* d = load("fx/hero.plist");
    ve::Node* first = scriptNode(Vec2(0, 0), 1);
    ve::Node* second = scriptNode(Vec2(7, 7), 1);
    d->addChild(first, "hero");
    d->addChild(second, "hero");
    d->play();
    playFor(1.0f);
    EXPECT_NEAR(first->getPosition().x, 30, 0.05f);
    EXPECT_EQ(second->getPosition(), Vec2(7, 7));
    EXPECT_EQ(d->getBoundRequestCount(), 2u);
}

// When the layer has a picture, the picture is animated in place of the bound node. It starts from
// the node's pose, so x goes from 20 to 20 + 10 = 30 and the scale from 3 to 3 x 2 = 6.
TEST_F(VfxDelegateTest, ALayerWithAPictureServesANode) {
    addFile(
        "fx/served.plist",
        effectFile(10, {layer("dot.png", {Key{0}, Key{10, 10, 0, 2, 2}}, {{"servedNodeName", plist::str("button")}})}));
    VfxDelegate* d = load("fx/served.plist");
    ASSERT_EQ(d->getChildrenCount(), 1u);
    ve::Node* picture = d->getLayerNode(0);
    ve::Node* button = ve::Node::create();
    button->setPosition(Vec2(20, 30));
    button->setAnchorPoint(Vec2(0, 1));
    button->setScale(3);
    button->setDockPoint(Vec2(0.5f, 0.5f));
    button->setDockOffset(Vec2(4, 4));
    // The size must be set before the button is added, because docking is worked out from it: 0.5
    // x 100 + 4 = 54 on both axes.
    d->setContentSize(ve::Size(100, 100));
    d->addChild(button, "button");
    EXPECT_EQ(picture->getAnchorPoint(), Vec2(0, 1)) << "the picture takes over the node's anchor";
    EXPECT_TRUE(picture->isDocked());
    EXPECT_EQ(picture->getDockOffset(), Vec2(4, 4));
    const Vec2 docked = button->getPosition();  // (54, 54): docking placed it when added
    d->play();
    // The base is the place the button had before docking moved it, (20, 30) and not (54, 54).
    expectPoses(picture, {{0.0f, {20, 30}, 3}, {1.0f, {30, 30}, 6}});
    EXPECT_EQ(button->getPosition(), docked) << "the node itself is not moved";
    EXPECT_EQ(d->getTarget(), d) << "the delegate is its own touch handler's target";
}

// More than the children has to go: layers, remembered names and waiting curves are counted too.
// The last frame checks that updating and drawing still work with nothing left.
TEST_F(VfxDelegateTest, RemovingAllChildrenEmptiesEverything) {
    VfxDelegate* d = load("fx/hero.plist");
    d->addChild(scriptNode(Vec2(1, 1), 1), "hero");
    d->addChild(ve::Node::create());
    d->removeAllChildren();
    EXPECT_EQ(d->getChildrenCount(), 0u);
    EXPECT_EQ(d->getLayerCount(), 0u);
    EXPECT_EQ(d->getBoundRequestCount(), 0u);
    EXPECT_EQ(d->getWaitingCurveCount(), 0u);
    frame();
}

}  // namespace
