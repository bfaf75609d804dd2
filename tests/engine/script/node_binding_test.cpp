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
    static StepAction* create(int steps) {
        auto* a = new StepAction();
        a->m_left = steps;
        a->autorelease();
        return a;
    }
    void step(float) override { --m_left; }
    bool isDone() const override { return m_left <= 0; }
    StepAction* copy() const override { return create(m_left); }
    StepAction* reverse() const override { return create(m_left); }
    int m_left = 0;
};

class NodeBindingTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        ve::lua::Class<StepAction, ve::FiniteTimeAction>(L, "StepAction").staticFunction<&StepAction::create>("create");
    }

    Node* global(const char* name) {
        lua_getglobal(L, name);
        Node* n = ve::lua::toObject<Node>(L, -1);
        lua_pop(L, 1);
        return n;
    }
    void frame(float dt) { ve::Director::getInstance()->getScheduler()->update(dt); }
};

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
        local p = n:getPosition()
        assert(p.x == 10 and p.y == 20)
        assert(n:getPositionX() == 10 and n:getPositionY() == 20)
        local a = n:getAnchorPointInPoints()
        assert(a.x == 50 and a.y == 12.5)
        local s = n:getContentSize()
        assert(s.width == 100 and s.height == 50)
        assert(n:getScaleX() == 2 and n:getScaleY() == 3 and n:getRotation() == 45)
        assert(n:getSkewX() == 5 and n:getSkewY() == 6 and n:getVertexZ() == 7)
        assert(n:isVisible() == false and n:getTag() == 11)
        n:setPosition({x = 3, y = 4})
        n:setContentSize({width = 8, height = 9})
        n:setPositionX(30) n:setScale(1.5)
    )");
    Node* n = global("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getPosition(), ve::Vec2(30, 4));
    EXPECT_EQ(n->getContentSize(), ve::Size(8, 9));
    EXPECT_EQ(n->getAnchorPoint(), ve::Vec2(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(n->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(n->getScaleY(), 1.5f);
    EXPECT_FLOAT_EQ(n->getRotation(), 45);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->getTag(), 11);
}

TEST_F(NodeBindingTest, HierarchyTagsAndZOrder) {
    run(R"(
        root = Node:create()
        a, b, c = Node:create(), Node:create(), Node:create()
        root:addChild(a, 1, 10)
        root:addChild(b, -1)
        root:addChild(c)
        local kids = root:getChildren()
        assert(#kids == 3 and kids[1] == b and kids[2] == c and kids[3] == a)
        assert(root:getChildrenCount() == 3)
        assert(root:getChildByTag(10) == a and a:getZOrder() == 1 and a:getParent() == root)
        assert(root:getChildByTag(99) == nil)
        root:reorderChild(b, 5)
        assert(root:getChildren()[3] == b)
        a:removeFromParent()
        assert(a:getParent() == nil and root:getChildrenCount() == 2)
        c:setTag(3) root:removeChildByTag(3)
        root:removeChild(b, false)
        assert(root:getChildrenCount() == 0)
        root:addChild(a) root:addChild(b) root:removeAllChildren()
        assert(#root:getChildren() == 0)
        assert(kNodeTagInvalid == -1)
    )");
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
        assert(child:isRelativeSize() and child:isDocked())
        local s = child:getContentSize()
        assert(s.width == 100 and s.height == 25)
        local p = child:getPosition()
        assert(p.x == 190 and p.y == 100)
        parent:setContentSize(400, 100)
        assert(child:getContentSize().width == 200 and child:getPosition().x == 390)
        local f = child:getRelativeSizeFractions()
        assert(f.width == 0.5 and f.height == 0.25)
        child:clearRelativeSize() child:clearDock()
        assert(not child:isRelativeSize() and not child:isDocked())
    )");
}

TEST_F(NodeBindingTest, SpaceConversionsAndBoundingBox) {
    run(R"(
        parent = Node:create() parent:setPosition(100, 50)
        child = Node:create() child:setPosition(10, 10) child:setContentSize(20, 10)
        parent:addChild(child)
        local w = child:convertToWorldSpace({x = 0, y = 0})
        assert(w.x == 110 and w.y == 60)
        local l = child:convertToNodeSpace({x = 115, y = 65})
        assert(l.x == 5 and l.y == 5)
        child:setAnchorPoint({x = 0.5, y = 0.5})
        local ar = child:convertToNodeSpaceAR({x = 110, y = 60})
        assert(ar.x == 0 and ar.y == 0)
        local bb = child:boundingBox()
        assert(bb.x == 0 and bb.y == 5 and bb.width == 20 and bb.height == 10)
    )");
}

TEST_F(NodeBindingTest, ScheduledScriptUpdateRunsEachFrameAndDropsItsHandler) {
    run(R"(
        ticks = {}
        n = Node:create()
        n:scheduleUpdate(function(dt) ticks[#ticks + 1] = dt end)
    )");
    Node* n = global("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(m_engine->handlerCount(), 1);
    frame(0.5f);
    EXPECT_EQ(eval("#ticks"), "0") << "off the stage nothing runs";
    n->onEnter();
    frame(0.5f);
    frame(0.25f);
    EXPECT_EQ(eval("#ticks .. ' ' .. ticks[1] .. ' ' .. ticks[2]"), "2 0.5 0.25");

    run("n:scheduleUpdate(function() replaced = true end)");
    EXPECT_EQ(m_engine->handlerCount(), 1) << "the replaced handler is dropped";
    frame(0.1f);
    EXPECT_EQ(eval("replaced"), "true");
    EXPECT_EQ(eval("#ticks"), "2");

    run("n:unscheduleUpdate()");
    EXPECT_EQ(m_engine->handlerCount(), 0);
    run("n:scheduleUpdate(function() end)");
    n->onExit();
    n->cleanup();  // what leaving the stage for good does
    EXPECT_EQ(m_engine->handlerCount(), 0);
}

TEST_F(NodeBindingTest, RunActionTakesActionValues) {
    run(R"(
        n = Node:create()
        a = StepAction:create(2)
        assert(n:runAction(a) == a)
        a:setTag(7)
        assert(n:getActionByTag(7) == a and a:getTag() == 7)
        assert(a:getTarget() == n and a:getOriginalTarget() == n)
        assert(n:numberOfRunningActions() == 1 and not a:isDone())
        a:setDuration(1.5) assert(a:getDuration() == 1.5)
        assert(tostring(a:reverse()):sub(1, 11) == 'StepAction:')
        b = StepAction:create(100)
        n:runAction(b)
    )");
    Node* n = global("n");
    n->onEnter();
    frame(0.1f);
    frame(0.1f);
    EXPECT_EQ(eval("n:numberOfRunningActions()"), "1") << "the finished action left";
    run("n:stopAction(b) assert(n:numberOfRunningActions() == 0)");
    run("n:runAction(StepAction:create(5)) n:runAction(StepAction:create(5)) n:stopAllActions()"
        " assert(n:numberOfRunningActions() == 0)");
    n->onExit();
}

TEST_F(NodeBindingTest, DirectorFromScripts) {
    ve::Director* director = ve::Director::getInstance();
    director->setDefaultViewSize(ve::Size(1280, 720));
    run(R"(
        d = Director:getInstance()
        assert(d == Director:sharedDirector())
        local s = d:getWinSize()
        assert(s.width == 1280 and s.height == 720)
        assert(VornDisplayMode_OnlyHD == 2 and VornDisplayMode_OnlySD == 1 and VornDisplayMode_Scaled == 0)
        d:setDisplayMode(VornDisplayMode_Scaled)
        assert(d:getDisplayMode() == 0 and d:getContentScaleFactor() == 2)
        d:setDisplayMode(VornDisplayMode_OnlyHD)
        assert(d:getRunningScene() == nil and d:getTotalFrames() == 0)
        d:pause() assert(d:isPaused()) d:resume() assert(not d:isPaused())
        scene = Scene:create()
        d:runWithScene(scene)
    )");
    EXPECT_EQ(director->getDisplayMode(), ve::kDisplayModeOnlyHD);
    lua_getglobal(L, "scene");
    EXPECT_EQ(director->getNextScene(), ve::lua::toObject<ve::Scene>(L, -1));
    lua_pop(L, 1);
}

TEST_F(NodeBindingTest, FileUtilsFromScripts) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "vorn-files-XXXXXX").string();
    fs::path root = mkdtemp(tmpl.data());
    std::ofstream(root / "hello.txt") << "hi there";
    ve::FileUtils* files = ve::FileUtils::getInstance();
    ASSERT_TRUE(files->setPackagePath(root.string()));
    files->setWritablePath("/tmp/vorn-writable");
    files->setPopupNotify(false);
    run(R"(
        f = FileUtils:getInstance()
        assert(f == FileUtils:sharedFileUtils())
        assert(f:getWritablePath() == '/tmp/vorn-writable/')
        assert(f:isFileExist('hello.txt') and not f:isFileExist('nope.txt'))
        assert(f:getStringFromFile('hello.txt') == 'hi there')
        assert(f:getStringFromFile('nope.txt') == nil)
    )");
    fs::remove_all(root);
}

}  // namespace
