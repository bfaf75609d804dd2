// Animation nodes stepped by the scripts' clock, and the set-properties action.
#include <gtest/gtest.h>

#include "engine/actions/action_ease.h"
#include "engine/actions/action_interval.h"
#include "engine/nodes/sprite.h"
#include "tests/vfx/vfx_fixture.h"
#include "vfx/ani_node.h"
#include "vfx/set_props_action.h"

using ve::Vec2;
namespace plist = vorn::test::plist;
using vorn::test::LogCapture;

namespace {

// The fixed alpha of 0.2 would give an opacity of 51 if it were applied, and the transformation
// point (0.5, 0) comes back as the sprite's anchor, so a test can tell which of the two is read.
std::string source(const std::string& name, const std::string& sprite, float x, float y) {
    return plist::dict({{"name", plist::str(name)},
                        {"sprite", plist::str(sprite)},
                        {"x", plist::real(x)},
                        {"y", plist::real(y)},
                        {"scaleX", plist::real(1)},
                        {"scaleY", plist::real(1)},
                        {"transformationPointX", plist::real(0.5)},
                        {"transformationPointY", plist::real(0)},
                        {"alpha", plist::real(0.2)}});
}

// src is the finished text of a source dict, not a name. Entries in extra land beside source and
// keyframes, which is where repeatForever belongs, not inside a key frame.
std::string aniLayer(const std::string& src, const std::vector<plist::Entries>& keys, plist::Entries extra = {}) {
    std::vector<std::string> frames;
    for (const auto& k : keys) frames.push_back(plist::dict(k));
    plist::Entries e = {{"source", src}, {"keyframes", plist::array(frames)}};
    e.insert(e.end(), extra.begin(), extra.end());
    return plist::dict(e);
}

// Animation files are XML whose document element is not read: only the first array counts.
std::string aniFile(const std::vector<std::string>& layers) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<animation version=\"2\"><meta a=\"b\"/>" +
           plist::array(layers) + "</animation>";
}

class AniNodeTest : public vorn::test::VfxTest {
protected:
    void SetUp() override {
        VfxTest::SetUp();
        addPicture("dot.png", 4, 4, kRed);
    }
    // Each call puts new content under the same name and reads it at once, so a test can load
    // several animations in turn. The node goes into m_scene; the loops below take it out again
    // before the next case.
    AniNode* load(const std::vector<std::string>& layers) {
        addFile("walk.xml", aniFile(layers));
        AniNode* n = AniNode::aniNodeFromFile("walk.xml");
        m_scene->addChild(n);
        return n;
    }
};

TEST_F(AniNodeTest, MissingCoordinatesCarryOver) {
    AniNode* n = load(
        {aniLayer(source("walker", "dot.png", 10, 20), {{{"duration", plist::real(1)}, {"x", plist::real(50)}},
                                                        {{"duration", plist::real(1)}, {"y", plist::real(80)}},
                                                        {{"duration", plist::real(1)}, {"scaleX", plist::real(2)}},
                                                        {{"duration", plist::real(1)}, {"scaleY", plist::real(3)}}})});
    ASSERT_EQ(n->getChildrenCount(), 1u);
    ve::Node* s = n->getChildren()[0];
    // The samples build on one another, since every dt moves the same node on: the rows are read
    // at 0, 1, 2, 3, 4 and 9 seconds. Reordering them changes the expected poses.
    struct Sample {
        float dt;
        Vec2 position;
        float scaleX, scaleY;
        const char* what;
    };
    const Sample samples[] = {
        {0, {10, 20}, 1, 1, "the start pose, before any step"},
        {1, {50, 20}, 1, 1, "x only: y stays 20"},
        {1, {50, 80}, 1, 1, "y only: x stays 50"},
        {1, {50, 80}, 2, 1, "scaleX only"},
        {1, {50, 80}, 2, 3, "scaleY only: scaleX stays 2"},
        {5, {50, 80}, 2, 3, "no repeat: it stops at the last key frame"},
    };
    for (const Sample& c : samples) {
        n->step(c.dt);
        EXPECT_NEAR(s->getPosition().x, c.position.x, 1e-3) << c.what;
        EXPECT_NEAR(s->getPosition().y, c.position.y, 1e-3) << c.what;
        EXPECT_NEAR(s->getScaleX(), c.scaleX, 1e-3) << c.what;
        EXPECT_NEAR(s->getScaleY(), c.scaleY, 1e-3) << c.what;
    }
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0)) << "from the transformation point";
    EXPECT_EQ(static_cast<ve::Sprite*>(s)->getOpacity(), 255) << "the source alpha is not used";
    frame(5);
    EXPECT_NEAR(s->getPosition().x, 50, 1e-3) << "nothing but step() moves it";
}

TEST_F(AniNodeTest, EasingRates) {
    struct Case {
        double easing;
        bool in;  // ease in (else out, or none)
        float rate;
    };
    // The expected rate is twice the size of the easing value, and a negative sign means ease in:
    // -1.5 gives ease in at rate 3, while 2 gives rate 4 without ease in. At 0.5 the rate is 1 and
    // an ease action is still expected.
    const Case cases[] = {{-1.5, true, 3}, {0.5, false, 1}, {-0.25, true, 0.5f}, {2, false, 4}};
    for (const Case& c : cases) {
        AniNode* n = load(
            {aniLayer(source("a", "dot.png", 0, 0),
                      {{{"duration", plist::real(1)}, {"x", plist::real(10)}, {"easing", plist::real(c.easing)}}})});
        // The action is found under the source's name. With a single key frame the sequence's
        // second part is that frame's run itself, so its ease can be examined directly.
        auto* sequence = dynamic_cast<ve::Sequence*>(n->getActionByName("a"));
        ASSERT_NE(sequence, nullptr);
        auto* ease = dynamic_cast<ve::EaseRateAction*>(sequence->getSecond());
        ASSERT_NE(ease, nullptr) << c.easing;
        EXPECT_EQ(dynamic_cast<ve::EaseIn*>(ease) != nullptr, c.in) << c.easing;
        EXPECT_FLOAT_EQ(ease->getRate(), c.rate) << c.easing;
        n->removeFromParent();
    }
    AniNode* linear =
        load({aniLayer(source("a", "dot.png", 0, 0), {{{"duration", plist::real(1)}, {"x", plist::real(10)}}})});
    auto* sequence = dynamic_cast<ve::Sequence*>(linear->getActionByName("a"));
    EXPECT_EQ(dynamic_cast<ve::ActionEase*>(sequence->getSecond()), nullptr) << "no easing: linear";
    linear->step(0.25f);
    EXPECT_NEAR(linear->getChildren()[0]->getPosition().x, 2.5f, 1e-3);
}

TEST_F(AniNodeTest, LayersWithoutPicturesAndWithTheSameName) {
    AniNode* n =
        load({aniLayer(source("a", "dot.png", 0, 0), {{{"duration", plist::real(1)}, {"x", plist::real(10)}}}),
              aniLayer(source("empty", "", 0, 0), {{{"duration", plist::real(1)}, {"x", plist::real(10)}}}),
              aniLayer(source("a", "dot.png", 5, 5), {{{"duration", plist::real(1)}, {"x", plist::real(99)}}})});
    // Three layers give two actions, as actions go by name and both layers called a share one
    // entry, while each layer with a picture gets a sprite of its own.
    EXPECT_EQ(n->getActionCount(), 2u) << "a and empty";
    EXPECT_NE(n->getActionByName("empty"), nullptr) << "an action without a sprite";
    ASSERT_EQ(n->getChildrenCount(), 2u) << "both sprites of a, none for empty";
    n->step(1);
    EXPECT_NEAR(n->getChildren()[0]->getPosition().x, 10, 1e-3) << "the first a is stepped";
    // The layer's source asks for (5, 5), yet the sprite is still at (0, 0): the start pose is set
    // when the action is stepped, not when the sprite is created.
    EXPECT_EQ(n->getChildren()[1]->getPosition(), Vec2(0, 0)) << "the second a's action is never stepped";
}

TEST_F(AniNodeTest, RepeatForeverAndFade) {
    struct Case {
        std::string repeat;
        bool loops;
    };
    // True, the integer 1 and the string "1" all arrive as the text "1", because ArrayMaker keeps
    // values as strings. That text turns repeating on, while "yes" does not.
    const Case cases[] = {{plist::boolean(true), true},
                          {plist::str("1"), true},
                          {plist::integer(1), true},
                          {plist::str("yes"), false},
                          {plist::boolean(false), false}};
    for (const Case& c : cases) {
        AniNode* n =
            load({aniLayer(source("a", "dot.png", 0, 0),
                           {{{"duration", plist::real(1)}, {"x", plist::real(10)}, {"alpha", plist::real(0.5)}}},
                           {{"repeatForever", c.repeat}})});
        auto* dot = static_cast<ve::Sprite*>(n->getChildren()[0]);
        n->step(0.5f);
        EXPECT_EQ(dot->getOpacity(), 191) << "255 to 127 (0.5 x 255 as an integer), half way";
        n->step(1.0f);
        // After 1.5 seconds a looping run is half a second into its second pass from 0 to 10,
        // hence 5; a single run has stopped at 10.
        EXPECT_NEAR(dot->getPosition().x, c.loops ? 5 : 10, 1e-3) << c.repeat;
        n->removeFromParent();
    }
}

TEST_F(AniNodeTest, FilesOutsideTheFormatGiveEmptyNodes) {
    LogCapture quiet;
    addFile("broken.xml", "<array><dict><key>source</key>");
    addFile("noarray.xml", plist::document(plist::dict({{"a", plist::str("b")}})));
    // One file breaks off inside a dict, one is well formed but has no array, and one was never
    // added. The result must still be a node, not null, on which step can be called.
    for (const char* name : {"broken.xml", "noarray.xml", "missing.xml"}) {
        AniNode* n = AniNode::aniNodeFromFile(name);
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->getChildrenCount(), 0u) << name;
        EXPECT_EQ(n->getActionCount(), 0u) << name;
        n->step(1);
    }
    // A layer without "source" or with a picture that does not load still plays.
    AniNode* n = load({plist::dict({{"keyframes", plist::array({plist::dict({{"duration", plist::real(-3)}})})}}),
                       aniLayer(source("b", "gone.png", 1, 2), {{{"duration", plist::real(1e-30)}}},
                                {{"repeatForever", plist::str("1")}})});
    // Both layers count: the one with no source and a duration of -3, and the one whose picture is
    // missing.
    EXPECT_EQ(n->getActionCount(), 2u);
    // Played run by run, 1000 seconds of 1e-30 second passes would take 1e33 of them and the test
    // would never return; getting past this line is the check.
    n->step(1000);  // a tiny repeated run costs a bounded number of runs
}

TEST_F(AniNodeTest, SetPropsActionSetsThePoseAndOpacityWhereThereIsOne) {
    struct Case {
        ve::Node* target;
        bool hasOpacity;
    };
    const Case cases[] = {{ve::Node::create(), false}, {ve::Sprite::create("dot.png"), true}};
    for (const Case& c : cases) {
        // Each argument has a value of its own, so a mix-up of two shows: position, rotation, x
        // and y scale, anchor, x and y skew, then opacity. startWithTarget alone must apply them,
        // as no update follows.
        SetPropsAction* a = SetPropsAction::action(Vec2(3, 4), 30, 2, 0.5f, Vec2(0.25f, 1), 10, -20, 77);
        a->startWithTarget(c.target);
        EXPECT_EQ(c.target->getPosition(), Vec2(3, 4));
        EXPECT_FLOAT_EQ(c.target->getRotation(), 30);
        EXPECT_FLOAT_EQ(c.target->getScaleX(), 2);
        EXPECT_FLOAT_EQ(c.target->getScaleY(), 0.5f);
        EXPECT_EQ(c.target->getAnchorPoint(), Vec2(0.25f, 1));
        EXPECT_FLOAT_EQ(c.target->getSkewX(), 10);
        EXPECT_FLOAT_EQ(c.target->getSkewY(), -20);
        if (c.hasOpacity) {
            EXPECT_EQ(static_cast<ve::Sprite*>(c.target)->getOpacity(), 77);
        }
        SetPropsAction* copy = a->copy();
        EXPECT_EQ(copy->getPosition(), Vec2(3, 4));
        EXPECT_EQ(copy->getOpacity(), 77);
    }
    SetPropsAction::action(Vec2(), 0, 1, 1, Vec2(), 0, 0, 0)->startWithTarget(nullptr);  // no target: nothing
}

}  // namespace
