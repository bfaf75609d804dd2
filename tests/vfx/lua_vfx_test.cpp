// The effect classes from real scripts: loop handlers with tags, auto-removal after the
// handler, delegates binding script nodes, animation nodes on the scripts' clock, glow and mask.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/script_engine.h"
#include "tests/support/script_runner.h"
#include "tests/vfx/vfx_fixture.h"
#include "touch/script_hooks.h"
#include "vfx/lua_vfx.h"

using vorn::test::effectFile;
using vorn::test::Key;
using vorn::test::layer;
namespace plist = vorn::test::plist;

namespace {

// Fixture for tests that act through Lua and read results back as text. Globals set by one chunk
// (fx, box, hero) stay visible to later run() and eval() calls, so a test builds its nodes once
// and questions them afterwards. note() collects lines; heard() returns them joined by commas and
// starts afresh, so each check sees only what was noted since the last one.
class LuaVfxTest : public vorn::test::VfxTest {
protected:
    void SetUp() override {
        // The base set-up has to run first: the engine is installed on m_scene, and the pictures
        // and files go into the test's package.
        VfxTest::SetUp();
        RegisterVfxBindings();
        m_engine = vorn::test::installGameScriptEngine(m_scene);
        run(vorn::test::kNoteAndHeard);
        addPicture("fx/images/dot.png", 4, 4, kRed);
        // One second at 10 FPS.
        addFile("fx/blink.plist", effectFile(10, {layer("dot.png", {Key{0}, Key{10, 20}})}));
        frame();
    }
    void TearDown() override {
        // The engine and the touch hooks go before the base tear-down, which purges the effect
        // caches and then ends the render test.
        ve::ScriptEngineManager::destroyInstance();
        setTouchScriptHooks(TouchScriptHooks());
        VfxTest::TearDown();
    }
    // ASSERT_TRUE returns from run() only, not from the calling test. A failing chunk marks the
    // test as failed, but the test's next lines still execute.
    void run(const std::string& chunk) { ASSERT_TRUE(vorn::test::runScript(*m_engine, chunk)); }
    std::string eval(const std::string& expression) { return vorn::test::evalScript(*m_engine, expression); }
    // Gives the script's error text, so a test that expects an error compares the result with the
    // empty string.
    std::string errorOf(const std::string& chunk) { return vorn::test::scriptErrorOf(*m_engine, chunk); }

    ve::ScriptEngine* m_engine = nullptr;
};

// Each run of blink.plist lasts 10 frames / 10 FPS = 1 s. A looping effect calls its handler at
// the end of each run with the node's tag, and taking the handler away stops the calls but not the
// loop.
TEST_F(LuaVfxTest, LoopHandlersGetTheTagEveryRun) {
    run(R"(
        fx = VornVfx:vfxWithFile('fx/blink.plist', true, false)
        fx:setTag(7)
        fx:setRepeatForever()
        fx:registerLoopHandler(function(tag) note('loop ' .. tag) end)
        scene:addChild(fx)
    )");
    // Passes the ends at 1 s and 2 s, with one 0.05 s frame to spare, hence two notes.
    playFor(2.05f);
    EXPECT_EQ(eval("heard()"), "loop 7,loop 7");
    run("fx:unregisterLoopHandler()");
    // Goes on to 3.05 s, so a third run ends here with no handler to hear it.
    playFor(1.0f);
    EXPECT_EQ(eval("heard()"), "");
    EXPECT_EQ(eval("fx:getParent() == scene"), "true");
}

// The handler can still use the parent, because the effect leaves it only after the handler
// returns. The factory is called with a dot here and with a colon elsewhere; both forms have to
// work.
TEST_F(LuaVfxTest, AutoRemovalComesAfterTheHandler) {
    run(R"(
        fx = VornVfx.vfxWithFile('fx/blink.plist', true, true)
        fx:registerLoopHandler(function(tag) note('end, attached: ' .. tostring(fx:getParent() ~= nil)) end)
        scene:addChild(fx)
    )");
    playFor(1.05f);
    EXPECT_EQ(eval("heard()"), "end, attached: true");
    EXPECT_EQ(eval("fx:getParent()"), "nil");
    EXPECT_EQ(eval("VornVfx:vfxWithFile('fx/none.plist')"), "nil");
    // The script's variable still reaches a usable node after the removal, and the node can load a
    // file again.
    EXPECT_EQ(eval("fx:initWithFile('fx/blink.plist')"), "true");
}

// Runs the same file as an effect node and as an action on a plain colour box. For the tint it is
// enough that setColor accepts a table with r, g and b.
TEST_F(LuaVfxTest, TintsAndActionFiles) {
    run(R"(
        fx = VornVfx:vfxWithFile('fx/blink.plist', true)
        fx:setColor({r = 10, g = 20, b = 30})
        box = LayerColor:create({r = 255, g = 255, b = 255, a = 255}, 8, 8)
        scene:addChild(box)
        box:runAction(VornVfxActionManager:sharedManager():actionWithFile('fx/blink.plist'))
    )");
    playFor(0.5f);
    // Half way through the 1 s run x is half of 20, so 10. Adding 0.5 and flooring takes out the
    // rounding error of the summed frames before the text comparison.
    EXPECT_EQ(eval("math.floor(box:getPositionX() + 0.5)"), "10");
    EXPECT_EQ(eval("VornVfxActionManager.sharedManager():actionWithFile('fx/none.plist')"), "nil");
    run("VornVfxActionManager:purgeSharedManager()");
}

// A string as second argument of addChild binds the node to the curve with that servedNodeName,
// while numbers keep their plain meaning of z-order and tag.
TEST_F(LuaVfxTest, DelegatesMoveNamedScriptNodes) {
    addFile("fx/curve.plist",
            effectFile(10, {layer("", {Key{0}, Key{10, 20, 0, 2, 2}},
                                  {{"curveOnly", plist::integer(1)}, {"servedNodeName", plist::str("hero")}})}));
    run(R"(
        d = VfxDelegate:vfxDelegateWithFile('fx/curve.plist')
        scene:addChild(d)
        hero = Node:create()
        hero:setPosition(30, 40)
        d:addChild(hero, 'hero')
        other = Node:create()
        d:addChild(other, 2, 5)
        d:play()
    )");
    playFor(1.05f);
    // The curve is added to the node's own pose: x 30 + 20 = 50, y 40 + 0 = 40, scale 1 x 2 = 2.
    EXPECT_EQ(eval("hero:getPositionX() .. ',' .. hero:getPositionY() .. ',' .. hero:getScaleX()"), "50,40,2");
    EXPECT_EQ(eval("other:getZOrder() .. ',' .. other:getTag()"), "2,5") << "the plain forms are Node's";
    EXPECT_EQ(eval("d:initWithFile('fx/curve.plist', 1)"), "true");
    EXPECT_EQ(eval("hero:getParent()"), "nil") << "mode 1 removes the script nodes";
    EXPECT_NE(eval("d.__VornTouchHandler__"), "nil");
}

// An AniNode advances only when the script calls step(), never by rendered frames. The file is a
// one-sprite array whose single key frame takes 2 s to reach x = 40.
TEST_F(LuaVfxTest, AnimationNodesStepOnTheScriptsClock) {
    addFile("walk.xml",
            "<doc>" +
                plist::array({plist::dict({{"source", plist::dict({{"name", plist::str("w")},
                                                                   {"sprite", plist::str("fx/images/dot.png")},
                                                                   {"scaleX", plist::real(1)},
                                                                   {"scaleY", plist::real(1)}})},
                                           {"keyframes", plist::array({plist::dict({{"duration", plist::real(2)},
                                                                                    {"x", plist::real(40)}})})}})}) +
                "</doc>");
    run(R"(
        a = AniNode:aniNodeFromFile('walk.xml')
        scene:addChild(a)
        sprite = a:getChildren()[1]
        a:step(0.5)
        empty = AniNode:new()
        local other = AniNode.new_local()
        other:initAniNodeFromFile('walk.xml')
        scene:addChild(other)
        other:delete()
    )");
    // 0.5 s of the 2 s key frame is a quarter of the way: 40 x 0.25 = 10.
    EXPECT_EQ(eval("sprite:getPositionX()"), "10");
    EXPECT_EQ(eval("empty:getChildrenCount()"), "0");
    frame(1);
    EXPECT_EQ(eval("sprite:getPositionX()"), "10") << "frames do not move it";
    EXPECT_EQ(eval("scene:getChildrenCount()"), "1") << "delete took the other node out";
    // This brings the total to 2.5 s, past the 2 s key frame, and the sprite stops at 40 instead
    // of overshooting.
    run("a:step(2)");
    EXPECT_EQ(eval("sprite:getPositionX()"), "40");
    EXPECT_EQ(eval("SetPropsAction:action({x = 1, y = 2}, 0, 1, 1, {x = 0, y = 0}, 0, 0, 255) ~= nil"), "true");
}

// A glow is as wide as its node plus the radius on both sides: 4 + 2 x 6 = 16 for the 4 pixel
// square. A node without size gives nil, whereas passing nil for the node raises a script error.
TEST_F(LuaVfxTest, GlowAndMask) {
    run(R"(
        square = Sprite:create('fx/images/dot.png')
        scene:addChild(square)
        masked = Mask:maskedSprite(square, Sprite:create('fx/images/dot.png'), true)
        glow = Glow:glowWithSize(square, 6)
        square:addChild(glow, -1)
    )");
    EXPECT_EQ(eval("masked:getContentSize().width"), "4");
    EXPECT_EQ(eval("Glow:glowWithSize(Node:create(), 6)"), "nil");
    EXPECT_EQ(eval("glow:getContentSize().width"), "16");
    EXPECT_EQ(eval("Glow:glowWithSize(square, 0):getContentSize().width"), "16") << "the glow child counts";
    // The glow has to leave the square before it is rendered again, since attached children are
    // measured too. Alone, the square gives 4 + 2 x 2 = 8.
    run("glow:removeFromParent()");
    EXPECT_EQ(eval("glow:initWithSize(square, 2, true)"), "true");
    EXPECT_EQ(eval("glow:getContentSize().width"), "8") << "rendered again";
    EXPECT_NE(errorOf("Glow:glowWithSize(nil, 6)"), "");
    frame();
}

}  // namespace
