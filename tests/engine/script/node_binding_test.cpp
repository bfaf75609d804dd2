/*
 * Drives nodes, actions, the director and file access from Lua and checks the results both through
 * script getters and on the C++ objects. Tests build their objects as Lua globals with run, read
 * them back as text with eval, and fetch the C++ node with global where a call such as onEnter has
 * to be made by hand. Time passes only when a test calls frame, which updates the director's
 * scheduler directly without drawing. A node must have been entered before its updates and actions
 * move forward.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/actions/action.h"
#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/files/file_utils.h"
#include "engine/nodes/node.h"
#include "engine/nodes/scene.h"
#include "engine/script/binding.h"
#include "lua_fixture.h"

using ve::Node;
using vorn::test::LuaTest;

namespace {

// Finishes after a number of steps; stands in for the concrete actions.
struct StepAction : ve::FiniteTimeAction {
    // The new action is autoreleased, so the caller owns no reference and whoever keeps the action
    // must retain it.
    static StepAction* create(int steps) {
        auto* a = new StepAction();
        a->m_left = steps;
        a->autorelease();
        return a;
    }
    void step(float) override { --m_left; }
    bool isDone() const override { return m_left <= 0; }
    // Copies start with the steps still left, not with the original number.
    StepAction* copy() const override { return create(m_left); }
    StepAction* reverse() const override { return create(m_left); }
    int m_left = 0;
};

class NodeBindingTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        // Registration works on the Lua state, so it has to follow the base SetUp; afterwards
        // scripts can write StepAction:create(2). Naming FiniteTimeAction as the base gives the
        // Lua class inherited methods such as setDuration.
        ve::lua::Class<StepAction, ve::FiniteTimeAction>(L, "StepAction").staticFunction<&StepAction::create>("create");
    }

    void frame(float dt) { ve::Director::getInstance()->getScheduler()->update(dt); }

    // A Lua expression and the text of its value.
    struct Expectation {
        const char* expression;
        const char* expected;
    };
    // The array is taken by reference so that its length N is deduced and the loop covers the
    // whole table without a count from the caller.
    template <size_t N>
    void expectAll(const Expectation (&expectations)[N]) {
        for (const Expectation& e : expectations) EXPECT_EQ(eval(e.expression), e.expected) << e.expression;
    }
};

// Sets each property from Lua with a different value, so a getter bound to the wrong property
// would return a recognisably wrong number.
TEST_F(NodeBindingTest, TransformPropertiesReachTheNode) {
    run(R"(
        n = Node:create()
        n:setContentSize(100, 50)
        n:setAnchorPoint({x = 0.5, y = 0.25})
        n:setPosition(10, 20)
        n:setScaleX(2) n:setScaleY(3)
        n:setRotation(45)
        n:setSkewX(5) n:setSkewY(6)
        n:setVertexZ(7)
        n:setVisible(false)
        n:setTag(11)
    )");
    // The anchor in points is the anchor fraction times the content size: 0.5 * 100 = 50 and 0.25
    // * 50 = 12.5.
    const Expectation getters[] = {
        {"n:getPosition().x", "10"},
        {"n:getPosition().y", "20"},
        {"n:getPositionX()", "10"},
        {"n:getPositionY()", "20"},
        {"n:getAnchorPointInPoints().x", "50"},
        {"n:getAnchorPointInPoints().y", "12.5"},
        {"n:getContentSize().width", "100"},
        {"n:getContentSize().height", "50"},
        {"n:getScaleX()", "2"},
        {"n:getScaleY()", "3"},
        {"n:getRotation()", "45"},
        {"n:getSkewX()", "5"},
        {"n:getSkewY()", "6"},
        {"n:getVertexZ()", "7"},
        {"n:isVisible()", "false"},
        {"n:getTag()", "11"},
    };
    expectAll(getters);

    // The setters that took two numbers before now take a table, so both argument forms are
    // covered.
    run(R"(
        n:setPosition({x = 3, y = 4})
        n:setContentSize({width = 8, height = 9})
        n:setPositionX(30) n:setScale(1.5)
    )");
    Node* n = global("n");
    ASSERT_NE(n, nullptr);
    // setPositionX changes x alone, so the 3 from the table becomes 30 and the 4 stays.
    EXPECT_EQ(n->getPosition(), ve::Vec2(30, 4));
    EXPECT_EQ(n->getContentSize(), ve::Size(8, 9));
    EXPECT_EQ(n->getAnchorPoint(), ve::Vec2(0.5f, 0.25f));
    // The single setScale replaces both of the earlier factors, 2 and 3.
    EXPECT_FLOAT_EQ(n->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(n->getScaleY(), 1.5f);
    EXPECT_FLOAT_EQ(n->getRotation(), 45);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->getTag(), 11);
}

// The names table is keyed by the Lua values of the nodes. order can find a name only if
// getChildren hands back the very value the script already holds; a fresh wrapper would show up as
// '?'.
TEST_F(NodeBindingTest, HierarchyTagsAndZOrder) {
    // order(parent): the children's names in drawing order.
    run(R"(
        root = Node:create()
        a, b, c = Node:create(), Node:create(), Node:create()
        names = {[root] = 'root', [a] = 'a', [b] = 'b', [c] = 'c'}
        function order(parent)
            local t = {}
            for i, child in ipairs(parent:getChildren()) do t[i] = names[child] or '?' end
            return table.concat(t, ' ')
        end
        root:addChild(a, 1, 10)
        root:addChild(b, -1)
        root:addChild(c)
    )");
    // b at -1 comes first and a at 1 last; c, added without an order, falls between them.
    const Expectation added[] = {
        {"order(root)", "b c a"},  {"root:getChildrenCount()", "3"}, {"names[root:getChildByTag(10)]", "a"},
        {"a:getZOrder()", "1"},    {"names[a:getParent()]", "root"}, {"root:getChildByTag(99)", "nil"},
        {"kNodeTagInvalid", "-1"},
    };
    expectAll(added);

    // Moving b from -1 to 5 puts it behind a, whose order is 1, without removing it from the
    // parent.
    run("root:reorderChild(b, 5)");
    EXPECT_EQ(eval("order(root)"), "c a b");
    run("a:removeFromParent()");
    EXPECT_EQ(eval("a:getParent()"), "nil");
    EXPECT_EQ(eval("order(root)"), "c b");
    run("c:setTag(3) root:removeChildByTag(3)");
    EXPECT_EQ(eval("order(root)"), "b");
    run("root:removeChild(b, false)");
    EXPECT_EQ(eval("root:getChildrenCount()"), "0");
    // a and b were removed earlier but are still held by script globals, so they can be added
    // again.
    run("root:addChild(a) root:addChild(b) root:removeAllChildren()");
    EXPECT_EQ(eval("#root:getChildren()"), "0");
}

TEST_F(NodeBindingTest, RelativeSizeAndDockFollowTheParent) {
    run(R"(
        parent = Node:create()
        parent:setContentSize(200, 100)
        child = Node:create()
        child:setRelativeSize({width = 0.5, height = 0.25})
        child:setDockPoint({x = 1, y = 1})
        child:setDockOffset({x = -10, y = 0})
        parent:addChild(child)
    )");
    // The size is the fraction of the parent's: 0.5 * 200 = 100 and 0.25 * 100 = 25. The position
    // is the dock point in the parent plus the offset: 1 * 200 - 10 = 190 and 1 * 100 + 0 = 100.
    // Both were set before the child had a parent, so they must be worked out when it is added.
    const Expectation docked[] = {
        {"child:isRelativeSize()", "true"},
        {"child:isDocked()", "true"},
        {"child:getContentSize().width", "100"},
        {"child:getContentSize().height", "25"},
        {"child:getPosition().x", "190"},
        {"child:getPosition().y", "100"},
        {"child:getRelativeSizeFractions().width", "0.5"},
        {"child:getRelativeSizeFractions().height", "0.25"},
    };
    expectAll(docked);

    // Resizing the parent alone must update the child: 0.5 * 400 = 200 for the width and 400 - 10
    // = 390 for x.
    run("parent:setContentSize(400, 100)");
    EXPECT_EQ(eval("child:getContentSize().width"), "200");
    EXPECT_EQ(eval("child:getPosition().x"), "390");

    run("child:clearRelativeSize() child:clearDock()");
    EXPECT_EQ(eval("child:isRelativeSize()"), "false");
    EXPECT_EQ(eval("child:isDocked()"), "false");
}

TEST_F(NodeBindingTest, SpaceConversionsAndBoundingBox) {
    run(R"(
        parent = Node:create() parent:setPosition(100, 50)
        child = Node:create() child:setPosition(10, 10) child:setContentSize(20, 10)
        parent:addChild(child)
    )");
    // With the anchor still at the corner, the child's origin lies at the sum of both positions:
    // 100 + 10 = 110 and 50 + 10 = 60. The way back subtracts the same, so 115 becomes 5.
    EXPECT_EQ(eval("child:convertToWorldSpace({x = 0, y = 0}).x"), "110");
    EXPECT_EQ(eval("child:convertToWorldSpace({x = 0, y = 0}).y"), "60");
    EXPECT_EQ(eval("child:convertToNodeSpace({x = 115, y = 65}).x"), "5");
    EXPECT_EQ(eval("child:convertToNodeSpace({x = 115, y = 65}).y"), "5");

    run("child:setAnchorPoint({x = 0.5, y = 0.5})");
    // The anchor is now the middle of the 20 by 10 child, and world point (110, 60) is where it
    // sits, so the anchor-relative result is zero. The bounding box is in the parent's space and
    // starts half a size before the position: 10 - 10 = 0 and 10 - 5 = 5.
    const Expectation anchored[] = {
        {"child:convertToNodeSpaceAR({x = 110, y = 60}).x", "0"},
        {"child:convertToNodeSpaceAR({x = 110, y = 60}).y", "0"},
        {"child:boundingBox().x", "0"},
        {"child:boundingBox().y", "5"},
        {"child:boundingBox().width", "20"},
        {"child:boundingBox().height", "10"},
    };
    expectAll(anchored);
}

TEST_F(NodeBindingTest, ScheduledScriptUpdateRunsEachFrameAndDropsItsHandler) {
    run(R"(
        ticks = {}
        n = Node:create()
        n:scheduleUpdate(function(dt) ticks[#ticks + 1] = dt end)
    )");
    Node* n = global("n");
    ASSERT_NE(n, nullptr);
    // The engine counts the Lua function as soon as it is scheduled, even though the node has not
    // been entered yet.
    EXPECT_EQ(m_engine->handlerCount(), 1);
    frame(0.5f);
    EXPECT_EQ(eval("#ticks"), "0") << "off the stage nothing runs";
    // Called by hand in place of a running scene; from here on the node's update takes part in
    // frames.
    n->onEnter();
    frame(0.5f);
    frame(0.25f);
    EXPECT_EQ(eval("#ticks"), "2");
    // 0.5 and 0.25 are exact in binary, so they survive the step from float to Lua number and
    // print without stray digits.
    EXPECT_EQ(eval("ticks[1]"), "0.5");
    EXPECT_EQ(eval("ticks[2]"), "0.25");

    run("n:scheduleUpdate(function() replaced = true end)");
    EXPECT_EQ(m_engine->handlerCount(), 1) << "the replaced handler is dropped";
    frame(0.1f);
    EXPECT_EQ(eval("replaced"), "true");
    EXPECT_EQ(eval("#ticks"), "2");

    run("n:unscheduleUpdate()");
    EXPECT_EQ(m_engine->handlerCount(), 0);
    // Registers a new function so that the cleanup below has one to drop; the count was already
    // zero after unscheduling.
    run("n:scheduleUpdate(function() end)");
    n->onExit();
    n->cleanup();  // what leaving the stage for good does
    EXPECT_EQ(m_engine->handlerCount(), 0);
}

// Each rawequal bypasses an equality metamethod, so these checks demand the same Lua value for the
// same C++ object and not merely an equal one.
TEST_F(NodeBindingTest, RunActionTakesActionValues) {
    run(R"(
        n = Node:create()
        a = StepAction:create(2)
        ran = n:runAction(a)
        a:setTag(7)
    )");
    // The tag was set after runAction, and the node still finds the action by it, so the node runs
    // this object and not a copy. The reversed action prints with its class name, whose 10 letters
    // and the colon make up the 11 characters compared.
    const Expectation running[] = {
        {"rawequal(ran, a)", "true"},
        {"rawequal(n:getActionByTag(7), a)", "true"},
        {"a:getTag()", "7"},
        {"rawequal(a:getTarget(), n)", "true"},
        {"rawequal(a:getOriginalTarget(), n)", "true"},
        {"n:numberOfRunningActions()", "1"},
        {"a:isDone()", "false"},
        {"tostring(a:reverse()):sub(1, 11)", "StepAction:"},
    };
    expectAll(running);
    run("a:setDuration(1.5)");
    EXPECT_EQ(eval("a:getDuration()"), "1.5");

    // b has far more steps than the frames below use up, so it is still running when a, with its
    // two steps, is finished.
    run("b = StepAction:create(100) n:runAction(b)");
    Node* n = global("n");
    // Actions were accepted before the node was entered but do not advance until now, which is why
    // a still had both of its steps.
    n->onEnter();
    frame(0.1f);
    frame(0.1f);
    EXPECT_EQ(eval("n:numberOfRunningActions()"), "1") << "the finished action left";
    run("n:stopAction(b)");
    EXPECT_EQ(eval("n:numberOfRunningActions()"), "0");
    run("n:runAction(StepAction:create(5)) n:runAction(StepAction:create(5))");
    EXPECT_EQ(eval("n:numberOfRunningActions()"), "2");
    run("n:stopAllActions()");
    EXPECT_EQ(eval("n:numberOfRunningActions()"), "0");
    n->onExit();
}

TEST_F(NodeBindingTest, DirectorFromScripts) {
    ve::Director* director = ve::Director::getInstance();
    // Set before the script reads the window size, which is expected to be exactly this.
    director->setDefaultViewSize(ve::Size(1280, 720));
    run("d = Director:getInstance()");
    const Expectation fresh[] = {
        {"rawequal(d, Director:sharedDirector())", "true"},
        {"d:getWinSize().width", "1280"},
        {"d:getWinSize().height", "720"},
        {"VornDisplayMode_OnlyHD", "2"},
        {"VornDisplayMode_OnlySD", "1"},
        {"VornDisplayMode_Scaled", "0"},
        {"d:getRunningScene()", "nil"},
        {"d:getTotalFrames()", "0"},
    };
    expectAll(fresh);

    // The display mode changes the scale factor that scripts see: in scaled mode it reads 2 with
    // this view size.
    run("d:setDisplayMode(VornDisplayMode_Scaled)");
    EXPECT_EQ(eval("d:getDisplayMode()"), "0");
    EXPECT_EQ(eval("d:getContentScaleFactor()"), "2");
    run("d:setDisplayMode(VornDisplayMode_OnlyHD)");
    EXPECT_EQ(director->getDisplayMode(), ve::kDisplayModeOnlyHD);

    run("d:pause()");
    EXPECT_EQ(eval("d:isPaused()"), "true");
    run("d:resume()");
    EXPECT_EQ(eval("d:isPaused()"), "false");

    run("scene = Scene:create() d:runWithScene(scene)");
    // global returns a plain ve::Node pointer, so the scene is read from the Lua stack with its
    // own type, and the pop restores the stack. No frame has run yet, which is why the scene is
    // looked up as the next one.
    lua_getglobal(L, "scene");
    EXPECT_EQ(director->getNextScene(), ve::lua::toObject<ve::Scene>(L, -1));
    lua_pop(L, 1);
}

TEST_F(NodeBindingTest, FileUtilsFromScripts) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place, so it needs a writable string and the path
    // must be taken from its result.
    std::string tmpl = (fs::temp_directory_path() / "vorn-files-XXXXXX").string();
    fs::path root = mkdtemp(tmpl.data());
    std::ofstream(root / "hello.txt") << "hi there";
    ve::FileUtils* files = ve::FileUtils::getInstance();
    ASSERT_TRUE(files->setPackagePath(root.string()));
    // Given without a trailing slash; the getter is expected to return it with one, so scripts can
    // append a file name directly.
    files->setWritablePath("/tmp/vorn-writable");
    files->setPopupNotify(false);
    run("f = FileUtils:getInstance()");
    // A missing file reads as nil, not as an empty string, so scripts can tell it from an empty
    // file.
    const Expectation answers[] = {
        {"rawequal(f, FileUtils:sharedFileUtils())", "true"},
        {"f:getWritablePath()", "/tmp/vorn-writable/"},
        {"f:isFileExist('hello.txt')", "true"},
        {"f:isFileExist('nope.txt')", "false"},
        {"f:getStringFromFile('hello.txt')", "hi there"},
        {"f:getStringFromFile('nope.txt')", "nil"},
    };
    expectAll(answers);
    fs::remove_all(root);
}

}  // namespace
