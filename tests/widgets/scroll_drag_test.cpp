// Scroll layers and draggable nodes: what their script functions hear for touches fed through
// the engine's touch dispatcher, and what the widgets inside them get.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/widgets/widget_fixture.h"
#include "widgets/button.h"
#include "widgets/draggable.h"
#include "widgets/scroll_layer.h"

using ve::Size;
using ve::Vec2;
using vorn::test::Catcher;
using Phase = vorn::test::ScriptedWidgetTest::Phase;

namespace {

// A scroll layer over the whole 128 x 128 window with a button 40 x 40 at (20, 20) in its
// contents; behind it a catcher registered first. The scroll function notes "touch E" for
// one argument and "scroll E V" for two; the button notes "selected ..." and "click 9".
class ScrollTest : public vorn::test::ScriptedWidgetTest {
protected:
    // The catcher covers the whole window and is registered before any layer. Layers added later
    // are asked first, so its count rises only when a layer lets a touch pass.
    void SetUp() override {
        ScriptedWidgetTest::SetUp();
        addSolidPng("idle.png", 8, 8, kRed);
        run(R"(
            function onScroll(e, v) if v == nil then note('touch ' .. e) else note('scroll ' .. e .. ' ' .. v) end end
            function onClick(tag) note('click ' .. tag) end
            function onSelected(pressed) note('selected ' .. tostring(pressed)) end
        )");
        m_behind = Catcher::create();
        m_behind->setContentSize(Size(kWidth, kHeight));
        VornTouchDispatcher::sharedDispatcher()->addHandler(m_behind);
    }

public:
    // Builds a layer with one button and registers it for touches. m_button then points to the
    // newest button only, and the caller has to unregister the layer before making another.
    ScrollLayer* makeLayer(bool vertical) {
        ScrollLayer* layer = ScrollLayer::nodeWithScroll(vertical);
        layer->setContentSize(Size(kWidth, kHeight));
        layer->registerScrollHandler(function("onScroll"));
        m_button = Button::itemFromFilePath("idle.png", nullptr, nullptr);
        m_button->setPosition(Vec2(20, 20));
        m_button->setContentSize(Size(40, 40));
        m_button->setTag(9);
        m_button->setIsEnabled(true);
        m_button->registerClickHandler(function("onClick"));
        m_button->registerSelectedHandler(function("onSelected"));
        // The button goes into the contents node and is not registered with the dispatcher itself.
        // It hears of touches only through the layer, which is how a starting scroll can take the
        // touch away from it.
        layer->getContentsNode()->addChild(m_button);
        m_scene->addChild(layer);
        VornTouchDispatcher::sharedDispatcher()->addHandler(layer);
        return layer;
    }

    Catcher* m_behind = nullptr;
    Button* m_button = nullptr;
};

using ScrollStep = std::function<void(ScrollTest&, ScrollLayer*)>;
// Packs one touch into a step. The layer argument is unused here; it is there so that touches and
// changes to the layer fit into the same list.
ScrollStep at(Phase phase, Vec2 p) {
    return [phase, p](ScrollTest& t, ScrollLayer*) { t.touch(phase, p); };
}
ScrollStep began(Vec2 p) { return at(Phase::Began, p); }
ScrollStep moved(Vec2 p) { return at(Phase::Moved, p); }
ScrollStep ended(Vec2 p) { return at(Phase::Ended, p); }
ScrollStep cancelled(Vec2 p) { return at(Phase::Cancelled, p); }

// One scenario: the steps run in order on a new layer, heard is the script's notes joined by
// commas, and caughtBehind is how many touch starts reached the catcher.
struct ScrollCase {
    const char* name;
    bool vertical;
    std::vector<ScrollStep> steps;
    std::string heard;
    int caughtBehind;
};

TEST_F(ScrollTest, Scenarios) {
    const Vec2 start(40, 40);
    // These three are steps too and stand before the first touch in their rows, so the layer is
    // already changed when the touch begins.
    auto inertia = [](ScrollTest&, ScrollLayer* l) { l->setUpdateByInertia(true); };
    auto disable = [](ScrollTest&, ScrollLayer* l) { l->setIsEnabled(false); };
    auto smallRect = [](ScrollTest&, ScrollLayer* l) { l->setScrollRect(0, 0, 30, 30); };
    // The move that reaches 5 points only starts the scroll and reports no distance. From 40, the
    // move to 45 gives "scroll 0 0", then 47 gives 2 and 44 gives -3, each measured from the touch
    // before it. In inertia mode there is no such threshold, so the first move from 40 to 41
    // already reports 1.
    const ScrollCase cases[] = {
        {"a tap clicks the button inside",
         false,
         {began(start), ended(start)},
         "touch 4,selected true,touch 5,selected false,click 9",
         0},
        {"4.9 points along the axis are not a scroll",
         false,
         {began(start), moved({44.9f, 40}), ended({44.9f, 40})},
         "touch 4,selected true,touch 5,selected false,click 9",
         0},
        {"exactly 5 points start a scroll and take the touch from the button",
         false,
         {began(start), moved({45, 40}), moved({47, 40}), moved({44, 40}), ended({44, 40})},
         "touch 4,selected true,selected false,scroll 0 0,scroll 1 2,scroll 1 -3,touch 5,scroll 2 0",
         0},
        {"a vertical swipe never scrolls a horizontal layer",
         false,
         {began(start), moved({40, 50}), moved({42, 120}), ended({42, 120})},
         "touch 4,selected true,selected false,touch 5",
         0},
        {"a vertical layer: a finger going up the screen gives negative deltas",
         true,
         {began(start), moved({40, 46}), moved({40, 50}), ended({40, 50})},
         "touch 4,selected true,selected false,scroll 0 0,scroll 1 -4,touch 5,scroll 2 0",
         0},
        {"a cancelled scroll ends without a touch end",
         false,
         {began(start), moved({50, 40}), cancelled({50, 40})},
         "touch 4,selected true,selected false,scroll 0 0,scroll 2 0",
         0},
        {"inertia mode scrolls at once and the button never sees the touch",
         false,
         {inertia, began(start), moved({41, 40}), ended({41, 40})},
         "touch 4,scroll 0 0,scroll 1 1,touch 5,scroll 2 0",
         0},
        {"disabled, the layer still takes the touch but hides its children",
         false,
         {disable, began(start), ended(start)},
         "touch 4,touch 5",
         0},
        {"outside the scroll rectangle the touch goes on", false, {smallRect, began(start), ended(start)}, "", 1},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The catcher lives through all the rows, so its count has to start over for each.
        m_behind->began = 0;
        ScrollLayer* layer = makeLayer(c.vertical);
        for (const ScrollStep& step : c.steps) step(*this, layer);
        // Each row expects its own notes only, so reading them must also leave the list empty for
        // the next row.
        EXPECT_EQ(eval("heard()"), c.heard);
        EXPECT_EQ(m_behind->began, c.caughtBehind);
        EXPECT_FALSE(layer->getIsScrolling());
        // A layer left registered could still take touches meant for later rows, above all in the
        // last one, where the touch has to pass the new layer and reach the catcher.
        VornTouchDispatcher::sharedDispatcher()->removeHandler(layer);
        layer->removeFromParent();
    }
}

TEST_F(ScrollTest, TheContentsNodeKeepsTheLayersSizeAndTheFunctionGoesWithTheStage) {
    ScrollLayer* layer = makeLayer(false);
    EXPECT_EQ(layer->getContentsNode()->getContentSize(), Size(kWidth, kHeight));
    layer->setContentSize(Size(100, 50));
    EXPECT_EQ(layer->getContentsNode()->getContentSize(), Size(100, 50));
    layer->setIsScrolling(false);
    EXPECT_EQ(eval("heard()"), "scroll 2 0") << "told even when the state does not change";
    // The number is read before the layer leaves the stage, because the getter returns 0
    // afterwards and the check of the script engine needs the old one.
    const int function = layer->getScrollHandler();
    layer->removeFromParent();
    EXPECT_EQ(layer->getScrollHandler(), 0);
    EXPECT_FALSE(m_engine->pushHandler(function)) << "dropped from the script engine";
}

// --- draggable ---

// A draggable 20 x 20 node inside a parent at (64, 64), scaled and rotated per case.
class DragTest : public vorn::test::ScriptedWidgetTest {
protected:
    void SetUp() override {
        ScriptedWidgetTest::SetUp();
        // Three decimals keep small rounding errors of the rotated conversions out of the text
        // comparison.
        run(R"(function onDrag(e, dx, dy) note(string.format('drag %d %.3f %.3f', e, dx, dy)) end)");
        m_behind = Catcher::create();
        m_behind->setContentSize(Size(kWidth, kHeight));
        VornTouchDispatcher::sharedDispatcher()->addHandler(m_behind);
        m_parent = ve::Node::create();
        m_parent->setPosition(Vec2(64, 64));
        m_scene->addChild(m_parent);
        m_piece = Draggable::draggable();
        // Without a position of its own the piece covers 0..20 in its parent, which is window
        // 64..84 on both axes until a test scales or turns the parent.
        m_piece->setContentSize(Size(20, 20));
        m_piece->registerDragHandler(function("onDrag"));
        m_parent->addChild(m_piece);
        VornTouchDispatcher::sharedDispatcher()->addHandler(m_piece);
    }

    // What the script of a drag handler does: the deltas move the node.
    void followTheDeltas() {
        // Redefining the Lua global does not change a function value taken earlier, so the new
        // function is looked up and registered again below.
        run(R"(function onDrag(e, dx, dy) if e == 1 then  -- moved
                 local p = piece:getPosition() piece:setPosition(p.x + dx, p.y + dy) end end)");
        // Puts the node on the Lua stack; lua_setglobal then pops it and stores it under the name
        // the script uses.
        ve::lua::pushObject(m_engine->getLuaState(), m_piece);
        lua_setglobal(m_engine->getLuaState(), "piece");
        m_piece->registerDragHandler(function("onDrag"));
    }

    Catcher* m_behind = nullptr;
    ve::Node* m_parent = nullptr;
    Draggable* m_piece = nullptr;
};

TEST_F(DragTest, StartsDisabledThenReportsTheDrag) {
    touch(Phase::Began, {70, 70});
    touch(Phase::Ended, {70, 70});
    EXPECT_EQ(m_behind->began, 1) << "a new draggable ignores touches";
    EXPECT_FALSE(m_piece->getIsEnabled());

    m_piece->setIsEnabled(true);
    touch(Phase::Began, {70, 70});
    touch(Phase::Moved, {73, 66});
    touch(Phase::Ended, {73, 66});
    // A second drag, this time cancelled: the script gets event 2 just as for a normal end.
    touch(Phase::Began, {70, 70});
    touch(Phase::Cancelled, {70, 70});
    // The deltas are 73 - 70 = 3 and 66 - 70 = -4. Start and end carry zeros, and the touches made
    // while the piece was disabled left no note.
    EXPECT_EQ(eval("heard()"),
              "drag 0 0.000 0.000,drag 1 3.000 -4.000,drag 2 0.000 0.000,drag 0 0.000 0.000,drag 2 0.000 0.000");
    EXPECT_EQ(m_behind->began, 1);
    touch(Phase::Began, {100, 100});
    EXPECT_EQ(m_behind->began, 2) << "outside its rectangle it takes nothing";
}

TEST_F(DragTest, DeltasAreInTheParentsSpace) {
    m_piece->setIsEnabled(true);
    m_parent->setScale(2);
    m_parent->setRotation(90);
    // The node covers parent points (0..20, 0..20): turned 90 degrees clockwise and doubled,
    // world x 64..104, y 24..64. A world move of (+10, 0) is a parent move of (0, +5).
    touch(Phase::Began, {70, 40});
    touch(Phase::Moved, {80, 40});
    touch(Phase::Ended, {80, 40});
    // After the clockwise quarter turn the parent's y axis points along world x, and its scale of
    // 2 halves the 10 points to 5.
    EXPECT_EQ(eval("heard()"), "drag 0 0.000 0.000,drag 1 0.000 5.000,drag 2 0.000 0.000");
}

TEST_F(DragTest, FollowingTheDeltasKeepsTheNodeUnderTheFinger) {
    m_piece->setIsEnabled(true);
    // With 30 degrees and a scale of 1.5 both axes mix, so a delta in world or node space would
    // move the piece away from the finger.
    m_parent->setScale(1.5f);
    m_parent->setRotation(30);
    followTheDeltas();
    const Vec2 local(10, 10);  // the middle of the piece
    touch(Phase::Began, m_piece->convertToWorldSpace(local));
    // Three moves in a row, with the node itself moving in between: each delta must count from the
    // last touch, or the error would grow with every move.
    for (Vec2 finger : {Vec2(75, 58), Vec2(90, 40), Vec2(60, 30)}) {
        touch(Phase::Moved, finger);
        const Vec2 under = m_piece->convertToWorldSpace(local);
        EXPECT_NEAR(under.x, finger.x, 0.01) << "the grabbed point stays under the finger";
        EXPECT_NEAR(under.y, finger.y, 0.01);
    }
    touch(Phase::Ended, {60, 30});
}

}  // namespace
