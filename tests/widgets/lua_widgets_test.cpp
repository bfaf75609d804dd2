// The widgets from real scripts through their bindings: drawn, touched through the touch
// layer (the dispatcher, a proxy), animated by actions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/input/accelerometer.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "tests/support/script_runner.h"
#include "tests/widgets/widget_fixture.h"
#include "touch/dialog_helper.h"
#include "touch/script_hooks.h"
#include "touch/vorn_touch_dispatcher.h"
#include "widgets/lua_widgets.h"

using vorn::test::colorNear;
using vorn::test::Texel;

namespace {

// The game's script engine (installed, so the touch layer's functions run there too) with
// the widget bindings, the test's scene as the global "scene" and a note/heard pair.
class LuaWidgetsTest : public vorn::test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        RegisterWidgetBindings();
        ve::ScriptEngineManager::getInstance()->setScriptEngine(std::make_unique<ve::ScriptEngine>());
        m_engine = ve::ScriptEngineManager::getInstance()->getScriptEngine();
        ve::lua::pushObject(m_engine->getLuaState(), m_scene);
        lua_setglobal(m_engine->getLuaState(), "scene");
        run(R"(
            got = {}
            function note(s) got[#got + 1] = s end
            function heard() local s = table.concat(got, ',') got = {} return s end
        )");
        frame();  // the scene is on the stage
    }
    void TearDown() override {
        ve::ScriptEngineManager::destroyInstance();  // the script's values let go first
        DialogHelper::cleanUp();
        VornTouchDispatcher::purgeSharedDispatcher();
        setTouchScriptHooks(TouchScriptHooks());
        ve::AudioEngine::end();
        WidgetTest::TearDown();
    }

    void run(const std::string& chunk) { ASSERT_TRUE(vorn::test::runScript(*m_engine, chunk)); }
    std::string eval(const std::string& expression) { return vorn::test::evalScript(*m_engine, expression); }
    std::string errorOf(const std::string& chunk) { return vorn::test::scriptErrorOf(*m_engine, chunk); }

    // A tap at world (x, y) through the engine's dispatcher (view pixels, y down).
    void tap(int id, float x, float y) {
        float vy = kHeight - y;
        ve::TouchDispatcher::getInstance()->handleTouchesBegin(&id, &x, &vy, 1);
        ve::TouchDispatcher::getInstance()->handleTouchesEnd(&id, &x, &vy, 1);
    }

    ve::ScriptEngine* m_engine = nullptr;
};

// A button 40 x 40 at (20, 20) with tag 9 among plain touch nodes of a root.
constexpr const char* kButtonScreen = R"(
    root = TouchNode:touchNode()
    root:setContentSize(128, 128)
    scene:addChild(root)
    root:addChild(TouchNode:touchNode())
    button = Button:itemFromFilePath('idle.png', 'pressed.png')
    button:setPosition(20, 20)
    button:setContentSize(40, 40)
    button:setTag(9)
    button:setIsEnabled(true)
    button:setSfxForSelection('tap.ogg')
    button:registerClickHandler(function(tag) note('click ' .. tag) end)
    button:registerSelectedHandler(function(pressed) note('selected ' .. tostring(pressed)) end)
    root:addChild(button)
    root:addChild(TouchNode:touchNode())
)";

TEST_F(LuaWidgetsTest, ButtonServesTheTouchLayer) {
    addSolidPng("idle.png", 8, 8, kRed);
    addSolidPng("pressed.png", 8, 8, kGreen);
    run(kButtonScreen);
    run(R"(
        proxy = VornTouchProxy:proxyWithSubject(button)
        proxy:registerScriptListener(function(what) note('proxy ' .. what) end)
        VornTouchDispatcher:sharedDispatcher():addHandler(proxy)
    )");
    EXPECT_EQ(eval("proxy:getSubject() == button"), "true") << "the button is accepted as a handler";
    tap(1, 40, 40);
    EXPECT_EQ(eval("heard()"), "selected true,selected false,click 9,proxy 0");
    tap(2, 100, 100);
    EXPECT_EQ(eval("heard()"), "");

    // Registered itself, and inside the root: the root forwards to it past the plain nodes.
    for (const char* handler : {"button", "root", "button.__VornTouchHandler__"}) {
        SCOPED_TRACE(handler);
        run(std::string("VornTouchDispatcher:sharedDispatcher():removeAllHandlers()\n"
                        "VornTouchDispatcher:sharedDispatcher():addHandler(") +
            handler + ")");
        tap(3, 59, 59);
        EXPECT_EQ(eval("heard()"), "selected true,selected false,click 9");
    }

    // Pressed, it shows its pressed image (plain sprites keep their size: 8 x 8 at the corner).
    run("button:selected()");
    frame();
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(24, 24), kGreen));
    run("button:unselected()");
    frame();
    EXPECT_TRUE(vorn::test::rgbNear(pixelAt(24, 24), kRed));
    EXPECT_EQ(eval("heard()"), "selected true,selected false");
}

TEST_F(LuaWidgetsTest, ScriptsDriveAButtonsTouchPhasesAndState) {
    addSolidPng("idle.png", 8, 8, kRed);
    run(kButtonScreen);
    run(R"(
        inside = Touch:create(1, 40, 88)   -- view pixels: world (40, 40)
        outside = Touch:create(2, 100, 10)
        note(tostring(button:touchBegan(outside)))
        note(tostring(button:touchBegan(inside)))
        note(tostring(button:getIsSelected()))
        note(tostring(button:touchMoved(inside)))
        note(tostring(button:touchEnded(inside)))
        button:activate()
        button:executeClickHandler()
        button:setIsEnabled(false)
        button:activate()
        note(tostring(button:getIsEnabled()))
        note(button:getSfxForSelection())
    )");
    EXPECT_EQ(eval("heard()"),
              "false,selected true,true,true,true,selected false,click 9,true,click 9,click 9,false,tap.ogg");

    run("button:unregisterClickHandler() button:unregisterSelectedHandler()");
    EXPECT_EQ(eval("button:touchBegan(Touch:create(3, 40, 88))"), "false") << "no function: no claim";
    EXPECT_EQ(m_engine->handlerCount(), 0);
}

TEST_F(LuaWidgetsTest, ButtonFactoryArguments) {
    addSolidPng("idle.png", 8, 8, kRed);
    EXPECT_EQ(eval("Button:itemFromFilePath('missing.png')"), "nil");
    EXPECT_EQ(eval("Button.itemFromFilePath(nil)"), "nil");
    EXPECT_EQ(eval("tostring(Button.itemFromFilePath('idle.png')):match('^Button')"), "Button");
    EXPECT_EQ(eval("Button:itemFromFilePath('idle.png'):getIsEnabled()"), "false");
    EXPECT_EQ(eval("Button:itemFromFilePath('idle.png'):initFromFilePath('missing.png')"), "false");
    EXPECT_NE(errorOf("Button:itemFromFilePath({})")
                  .find("bad argument #1 to 'Button.itemFromFilePath' (string expected, got table)"),
              std::string::npos);
    EXPECT_NE(errorOf("Button:itemFromFilePath('idle.png'):registerClickHandler(5)")
                  .find("bad argument #2 to 'Button.registerClickHandler' (function expected, got number)"),
              std::string::npos);
}

TEST_F(LuaWidgetsTest, NineSliceSpriteAndItsParts) {
    addCoordinatePng("nine.png", 30, 30);
    run(R"(
        nine = Scale9Sprite:spriteWithFile('nine.png', 10, 10, 10, 10)
        nine:setPosition(10, 40)
        nine:setContentSize({width = 100, height = 40})
        scene:addChild(nine)
        tiles = Scale9Sprite:spriteWithFile('nine.png', 10, 10, 10, 10, false)
        tiles:setPosition(10, 0)
        tiles:setContentSize(35, 30)
        scene:addChild(tiles)
    )");
    frame();
    EXPECT_EQ(texelAt(10 + 50, 40 + 20), Texel({15, 14})) << "stretched centre";
    EXPECT_EQ(texelAt(10 + 22, 15), Texel({12, 14})) << "repeated centre";

    run("nine.__RGBAProtocol__:setOpacity(128)");
    EXPECT_EQ(eval("nine:getOpacity()"), "128");
    frame();
    EXPECT_NEAR(pixelAt(10 + 50, 40 + 20).b, 64, 3);
    EXPECT_EQ(eval("nine:getBlendFunc().src + nine.__BlendProtocol__:getBlendFunc().dst"), "0");
    run("nine:setBlendFunc({src = 1, dst = 1}) nine.__RGBAProtocol__:setColor({r = 255, g = 0, b = 0})");
    EXPECT_EQ(eval("nine:getBlendFunc().src"), "0") << "blend and colour are inert";
    EXPECT_EQ(eval("nine.__RGBAProtocol__:getColor().g"), "255");
    EXPECT_EQ(eval("Scale9Sprite:spriteWithFile('missing.png', 1, 1, 1, 1)"), "nil");
}

TEST_F(LuaWidgetsTest, GaugeAnimatedByActions) {
    addSolidPng("bar.png", 10, 10, kGreen);
    run(R"(
        gauge = Gauge:gaugeWithFile('bar.png', 4, 4, 2, 2, true)
        gauge:setPosition(10, 50)
        gauge:setContentSize(100, 20)
        scene:addChild(gauge)
        gauge:setPercentage(100)
        gauge:runAction(ActionGaugeTo:actionWithDuration(1, 80))
    )");
    frame(0.5f);
    EXPECT_EQ(eval("gauge:getPercentage()"), "40") << "a full gauge starts again from 0";
    frame(0.5f);
    EXPECT_EQ(eval("gauge:getPercentage()"), "80");
    run("gauge:runAction(ActionGaugeFromTo.actionWithDuration(1, 0, 100):reverse())");
    frame(0.25f);
    EXPECT_EQ(eval("gauge:getPercentage()"), "75");
    EXPECT_TRUE(colorNear(pixelAt(10 + 74, 60), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(10 + 76, 60), kBlack));
    EXPECT_EQ(eval("gauge:initWithFile('missing.png', 1, 1, 1, 1)"), "false");
    EXPECT_EQ(eval("Gauge:gaugeWithFile('missing.png', 1, 1, 1, 1)"), "nil");
}

TEST_F(LuaWidgetsTest, StretchedSpriteFromAScript) {
    addQuadrants();
    run(R"(
        s = StretchedSprite:spriteWithFile('quadrants.png', {width = 64, height = 32})
        s:setPosition(64, 64)
        s:setFlipX(true)
        scene:addChild(s)
    )");
    frame();
    EXPECT_TRUE(colorNear(pixelAt(40, 74), kGreen)) << "mirrored";
    EXPECT_TRUE(colorNear(pixelAt(88, 54), kBlue));
    EXPECT_EQ(eval("s:isFlipX() and not s:isFlipY()"), "true");
    EXPECT_EQ(eval("s:getQuad().tr.x .. ' ' .. s:getQuad().tr.u .. ' ' .. s:getQuad().tl.u"), "64 0 1");
    EXPECT_EQ(eval("s:getIsOpacityModifyRGB() and s:getBlendFunc().src"), "1");
    run("s:setOpacity(51) s:setIsOpacityModifyRGB(false) s:updateColor()");
    EXPECT_EQ(eval("s:getQuad().bl.r .. ' ' .. s:getQuad().bl.a .. ' ' .. s:getColor().r"), "255 51 255");
    EXPECT_EQ(eval("s:getTexture() ~= nil"), "true");
    run("s:setTexture(nil)");
    EXPECT_EQ(eval("s:getTexture()"), "nil");
    EXPECT_EQ(eval("StretchedSprite:spriteWithFile('missing.png')"), "nil");
}

TEST_F(LuaWidgetsTest, ATileFloorFromAScript) {
    addSolidPng("floor.png", 64, 64, kGreen);
    run(R"(
        floor = TileBatchNode:batchNodeWithFile('floor.png')
        scene:addChild(floor)
        for i = 1, 3 do
          local t = Tile:tileWithFile('floor.png')
          t:setPosition(16 + 48 * (i - 1), 10)
          t:setTag(i)
          floor:addChild(t, i == 3 and -1 or 0)
        end
        floor:getChildByTag(2):setColor({r = 0, g = 0, b = 255})
    )");
    frame();
    EXPECT_EQ(eval("floor:getCount() .. ' ' .. floor:getCapacity()"), "3 4");
    EXPECT_EQ(eval("floor:getChildByTag(3):getAtlasIndex()"), "0") << "lower z first";
    EXPECT_EQ(eval("floor:getChildByTag(1):getAtlasIndex()"), "1");
    EXPECT_TRUE(colorNear(pixelAt(16, 34), kGreen)) << "tile 1";
    EXPECT_TRUE(colorNear(pixelAt(64, 34), kBlack)) << "tile 2: green picture tinted blue";
    run("floor:reorderChild(floor:getChildByTag(3), 5) floor:removeChildAtIndex(0)");
    EXPECT_EQ(eval("floor:getChildrenCount() .. ' ' .. floor:getChildByTag(3):getAtlasIndex()"), "2 1");
    EXPECT_EQ(eval("Tile:tileWithFile('missing.png')"), "nil");
    EXPECT_EQ(eval("TileBatchNode:batchNodeWithFile('missing.png')"), "nil");
    EXPECT_EQ(eval("tostring(Tile:create()):match('^Tile')"), "Tile");
}

TEST_F(LuaWidgetsTest, HitTestSpritesAndStageFollowFromAScript) {
    addSolidPng("solid.png", 20, 20, kRed);
    run(R"(
        s = SpriteWithHitTest:spriteWithFile('solid.png')
        s:setPosition(40, 40)   -- anchor in the middle: pixels 30..50
        scene:addChild(s)
        marker = Node:create()
        scene:addChild(marker)
        marker:runAction(StageFollow:actionWithTarget(s, {x = 0, y = 15}, true))
    )");
    EXPECT_EQ(eval("s:hitTest({x = 40, y = 40})"), "true");
    EXPECT_EQ(eval("s:hitTest({x = 60, y = 40})"), "false");
    EXPECT_EQ(eval("marker:getPositionX() .. ' ' .. marker:getPositionY()"), "40 55");
    run("s:setVisible(false)");
    frame();
    EXPECT_EQ(eval("marker:isVisible()"), "false");
    EXPECT_EQ(eval("SpriteWithHitTest:spriteWithFile('missing.png')"), "nil");
    EXPECT_NE(errorOf("StageFollow:actionWithTarget(1, {x = 0, y = 0})")
                  .find("bad argument #1 to 'StageFollow.actionWithTarget' (Node expected, got number)"),
              std::string::npos);
}

// Registering again replaces the function and lets the first go; the delegate stays one.
TEST_F(LuaWidgetsTest, AccelerometerAndKeypadFunctionsAreReplacedAndLetGo) {
    auto accelerate = [](double x, double y, double z, double t) {
        ve::Acceleration a;
        a.x = x, a.y = y, a.z = z, a.timestamp = t;
        ve::AccelerometerDispatcher::getInstance()->didAccelerate(a);
    };
    auto key = [](ve::KeypadKey k) { return ve::KeypadDispatcher::getInstance()->dispatchKeypad(k); };
    EXPECT_FALSE(key(ve::KeypadKey::Back)) << "nothing registered: no delegate";
    accelerate(1, 2, 3, 4);
    EXPECT_EQ(eval("heard()"), "");

    run(R"(
        VornAccel:registerAccelHandler(function(x, y, z, t) note('first ' .. x) end)
        VornAccel.registerAccelHandler(function(x, y, z, t) note(x .. ' ' .. y .. ' ' .. z .. ' ' .. t) end)
        VornKeypad:registerKeypadHandler(function(kind) note('first ' .. kind) end)
        VornKeypad.registerKeypadHandler(function(kind) note('key ' .. kind) end)
    )");
    EXPECT_EQ(m_engine->handlerCount(), 2) << "the first functions were let go";
    accelerate(0.5, -1, 0.25, 12.5);
    EXPECT_TRUE(key(ve::KeypadKey::Back));
    EXPECT_TRUE(key(ve::KeypadKey::Menu));
    EXPECT_EQ(eval("heard()"), "0.5 -1 0.25 12.5,key 1,key 2");
    EXPECT_EQ(eval("kTypeBackClicked .. ' ' .. kTypeMenuClicked"), "1 2");

    run("VornAccel:unregisterAccelHandler() VornKeypad:unregisterKeypadHandler()");
    EXPECT_EQ(m_engine->handlerCount(), 0);
    EXPECT_FALSE(ve::AccelerometerDispatcher::getInstance()->hasAnyDelegate());
    EXPECT_FALSE(key(ve::KeypadKey::Back));
    accelerate(1, 2, 3, 4);
    EXPECT_EQ(eval("heard()"), "");
    EXPECT_NE(errorOf("VornKeypad:registerKeypadHandler(3)")
                  .find("bad argument #1 to 'VornKeypad.registerKeypadHandler' (function expected, got number)"),
              std::string::npos);
}

}  // namespace
