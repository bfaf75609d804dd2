// The widgets from real scripts through their bindings: drawn, touched through the touch
// layer (the dispatcher, a proxy), animated by actions.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/input/accelerometer.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"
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
        m_engine = vorn::test::installGameScriptEngine(m_scene);
        run(vorn::test::kNoteAndHeard);
        frame();  // the scene is on the stage
    }
    void TearDown() override {
        ve::ScriptEngineManager::destroyInstance();  // the script's values let go first
        DialogHelper::cleanUp();
        VornTouchDispatcher::purgeSharedDispatcher();
        // Default hooks replace the installed ones, so that the touch layer keeps nothing of the
        // engine destroyed above when the next test starts.
        setTouchScriptHooks(TouchScriptHooks());
        ve::AudioEngine::end();
        WidgetTest::TearDown();
    }

    // ASSERT_TRUE leaves only this function, so after a failed chunk the test itself goes on and
    // later checks may fail too.
    void run(const std::string& chunk) { ASSERT_TRUE(vorn::test::runScript(*m_engine, chunk)); }
    // Results come back as text, so tests compare with "nil", "true" or "40". Reading heard() also
    // empties the notes, so each check sees only what came since the one before.
    std::string eval(const std::string& expression) { return vorn::test::evalScript(*m_engine, expression); }
    std::string errorOf(const std::string& chunk) { return vorn::test::scriptErrorOf(*m_engine, chunk); }

    // A tap at world (x, y) through the engine's dispatcher (view pixels, y down).
    void tap(int id, float x, float y) {
        // The dispatcher counts y from the top, so world y 40 goes in as 128 - 40 = 88. The
        // addresses of id, x and vy stand for arrays of one finger.
        float vy = kHeight - y;
        ve::TouchDispatcher::getInstance()->handleTouchesBegin(&id, &x, &vy, 1);
        ve::TouchDispatcher::getInstance()->handleTouchesEnd(&id, &x, &vy, 1);
    }

    // Set by SetUp and never deleted here; it must not be used once TearDown has destroyed the
    // engine manager.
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
    // The button covers 20..60 both ways. The press selects it; the release deselects it, clicks,
    // and only then tells the proxy's listener.
    tap(1, 40, 40);
    EXPECT_EQ(eval("heard()"), "selected true,selected false,click 9,proxy 0");
    tap(2, 100, 100);
    EXPECT_EQ(eval("heard()"), "");

    // Registered itself, and inside the root: the root forwards to it past the plain nodes.
    for (const char* handler : {"button", "root", "button.__VornTouchHandler__"}) {
        SCOPED_TRACE(handler);
        // The handlers of the step before are removed first, or the tap could still reach the
        // button by the old route.
        run(std::string("VornTouchDispatcher:sharedDispatcher():removeAllHandlers()\n"
                        "VornTouchDispatcher:sharedDispatcher():addHandler(") +
            handler + ")");
        tap(3, 59, 59);
        EXPECT_EQ(eval("heard()"), "selected true,selected false,click 9");
    }

    // Pressed, it shows its pressed image (plain sprites keep their size: 8 x 8 at the corner).
    run("button:selected()");
    // The screen changes only with a drawn frame, so one is drawn before the pixel is read. (24,
    // 24) is the middle of the 8 x 8 image at 20..28.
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
    // A function's own note comes before the note of the call's result, which is made after the
    // call returns: touchEnded gives "selected false,click 9" and then "true". The next two clicks
    // come from activate and executeClickHandler; activate on the disabled button adds none, and
    // the sound's name stays readable.
    EXPECT_EQ(eval("heard()"),
              "false,selected true,true,true,true,selected false,click 9,true,click 9,click 9,false,tap.ogg");

    run("button:unregisterClickHandler() button:unregisterSelectedHandler()");
    EXPECT_EQ(eval("button:touchBegan(Touch:create(3, 40, 88))"), "false") << "no function: no claim";
    EXPECT_EQ(m_engine->handlerCount(), 0);
}

TEST_F(LuaWidgetsTest, ButtonFactoryArguments) {
    addSolidPng("idle.png", 8, 8, kRed);
    EXPECT_EQ(eval("Button:itemFromFilePath('missing.png')"), "nil");
    // Called with a dot there is no class in front, and nil must still count as the path. The
    // factory accepts both call styles.
    EXPECT_EQ(eval("Button.itemFromFilePath(nil)"), "nil");
    EXPECT_EQ(eval("tostring(Button.itemFromFilePath('idle.png')):match('^Button')"), "Button");
    // A new button is disabled, which is why kButtonScreen calls setIsEnabled(true).
    EXPECT_EQ(eval("Button:itemFromFilePath('idle.png'):getIsEnabled()"), "false");
    EXPECT_EQ(eval("Button:itemFromFilePath('idle.png'):initFromFilePath('missing.png')"), "false");
    // The argument number leaves out the class or object before the colon: the table is the second
    // value Lua passes, yet it is reported as #1.
    EXPECT_NE(errorOf("Button:itemFromFilePath({})")
                  .find("bad argument #1 to 'Button.itemFromFilePath' (string expected, got table)"),
              std::string::npos);
    EXPECT_NE(errorOf("Button:itemFromFilePath('idle.png'):registerClickHandler(5)")
                  .find("bad argument #1 to 'Button.registerClickHandler' (function expected, got number)"),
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
    // The borders take 10 pixels on each side, so the centre's 10 texels span 80 pixels: pixel 50
    // is 40 into it, giving texel 10 + 40 / 8 = 15. Texel rows count from the top of the 30, so
    // row 15 from the bottom is row 14.
    EXPECT_EQ(texelAt(10 + 50, 40 + 20), Texel({15, 14})) << "stretched centre";
    // In the sprite 35 wide the centre is 15 wide and its 10 texels repeat: pixel 22 is 12 into
    // it, 12 mod 10 = 2, texel 10 + 2 = 12.
    EXPECT_EQ(texelAt(10 + 22, 15), Texel({12, 14})) << "repeated centre";

    run("nine.__RGBAProtocol__:setOpacity(128)");
    EXPECT_EQ(eval("nine:getOpacity()"), "128");
    frame();
    // Opacity 128 of 255 leaves about half of the picture's blue over the black scene; the
    // tolerance of 3 takes up rounding.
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
    // Half a second into 0 to 80 is 40; starting from the 100 it showed, the gauge would read 90.
    frame(0.5f);
    EXPECT_EQ(eval("gauge:getPercentage()"), "40") << "a full gauge starts again from 0";
    frame(0.5f);
    EXPECT_EQ(eval("gauge:getPercentage()"), "80");
    // Reversed, 0 to 100 runs from 100 down to 0, so a quarter of a second leaves 75 and the bar
    // ends at 10 + 75 = 85. The pixels on either side, 84 and 86, are checked, not the edge
    // itself.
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
    // The size 64 x 32 is centred on (64, 64), so the sprite covers 32..96 by 48..80. (40, 74)
    // lies in its upper left quarter and (88, 54) in its lower right, each showing what the
    // picture has on the other side.
    frame();
    EXPECT_TRUE(colorNear(pixelAt(40, 74), kGreen)) << "mirrored";
    EXPECT_TRUE(colorNear(pixelAt(88, 54), kBlue));
    EXPECT_EQ(eval("s:isFlipX() and not s:isFlipY()"), "true");
    // The flip swaps the texture coordinates and not the corners: the right corner keeps x = 64,
    // the stretched width, and gets u = 0, while the left one gets u = 1.
    EXPECT_EQ(eval("s:getQuad().tr.x .. ' ' .. s:getQuad().tr.u .. ' ' .. s:getQuad().tl.u"), "64 0 1");
    EXPECT_EQ(eval("s:getIsOpacityModifyRGB() and s:getBlendFunc().src"), "1");
    // With the modify flag off the opacity goes into alpha alone and red stays 255; multiplied by
    // 51 / 255 it would read 51.
    run("s:setOpacity(51) s:setIsOpacityModifyRGB(false) s:updateColor()");
    EXPECT_EQ(eval("s:getQuad().bl.r .. ' ' .. s:getQuad().bl.a .. ' ' .. s:getColor().r"), "255 51 255");
    EXPECT_EQ(eval("s:getTexture() ~= nil"), "true");
    run("s:setTexture(nil)");
    EXPECT_EQ(eval("s:getTexture()"), "nil");
    EXPECT_EQ(eval("StretchedSprite:spriteWithFile('missing.png')"), "nil");
}

TEST_F(LuaWidgetsTest, ScrollListDragAndTextFromAScript) {
    addSolidPng("idle.png", 8, 8, kRed);
    run(R"(
        list = ScrollLayer:nodeWithScroll(true)
        list:setContentSize(128, 128)
        list:registerScrollHandler(function(e, v) note(v and ('scroll ' .. e .. ' ' .. v) or ('touch ' .. e)) end)
        item = Button:itemFromFilePath('idle.png')
        item:setContentSize(40, 40)
        item:setPosition(20, 20)
        item:setIsEnabled(true)
        item:registerClickHandler(function(tag) note('click') end)
        list:getContentsNode():addChild(item)
        scene:addChild(list)
        VornTouchDispatcher:sharedDispatcher():addHandler(list)
        piece = Draggable:draggable()
        note(tostring(piece:getIsEnabled()))
        title = StylishLabelTTF:labelWithString('Shop', 'DejaVu Sans Mono', 20)
        title:addStroke(2, {r = 0, g = 0, b = 0})
        name = EditText:textFieldWithPlaceHolder(nil, {width = 100, height = 30}, kTextAlignmentLeft, '', 16, true)
        name:registerTextHandler(function(e) note('text ' .. e) end)
        name:setString('Kim')
        name:setString(nil)
    )");
    // The only note is the Draggable's disabled state: setString on the field, called after its
    // text function was registered, adds none.
    EXPECT_EQ(eval("heard()"), "false");
    // The item lies in the list's contents at 20..60, so one tap serves both: the list reports
    // began and ended, and the click follows last. The finger does not move, so no scroll event
    // comes.
    tap(1, 40, 40);
    EXPECT_EQ(eval("heard()"), "touch 4,touch 5,click");
    EXPECT_EQ(eval("kScrollBegan .. kScrollMoved .. kScrollEnded .. kScrollStopInertia .. kTouchBegan .. kTouchEnded"),
              "012345");
    EXPECT_EQ(eval("kDragBegan .. kDragMoved .. kDragEnded"), "012");
    EXPECT_EQ(eval("kBeforeTextChange .. kTextChanged .. kKeyboardAttached .. kKeyboardDetached"), "0123");
    EXPECT_EQ(eval("title:getContentSize().width .. ' ' .. title:getString()"), "48 Shop");
    EXPECT_EQ(eval("name:getInputText() .. ' ' .. name:getCharCount()"), "Kim 3") << "nil changes nothing";
    EXPECT_EQ(eval("heard()"), "") << "text set from code is not reported";
    EXPECT_EQ(eval("name.__VornTouchHandler__ ~= nil and ClipLayer:node():getOrigin().x"), "0");
    // Unlike setString, attaching the keyboard is reported, as event 2, kKeyboardAttached. The
    // field is detached again at the end of the test.
    run("name:attachWithKeyboard()");
    EXPECT_EQ(eval("heard()"), "text 2");
    EXPECT_EQ(eval("DialogHelper.isDispatchEnabled()"), "true");
    EXPECT_NE(errorOf("list:registerScrollHandler('f')")
                  .find("bad argument #1 to 'ScrollLayer.registerScrollHandler' (function expected, got string)"),
              std::string::npos);
    run("name:detachWithKeyboard()");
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
    // Tile 3 is added last but with z -1, so it gets the first place in the atlas, ahead of tiles
    // 1 and 2 with z 0.
    EXPECT_EQ(eval("floor:getChildByTag(3):getAtlasIndex()"), "0") << "lower z first";
    EXPECT_EQ(eval("floor:getChildByTag(1):getAtlasIndex()"), "1");
    EXPECT_TRUE(colorNear(pixelAt(16, 34), kGreen)) << "tile 1";
    // The tint multiplies channel by channel: green (0, 255, 0) by blue (0, 0, 255) leaves
    // nothing.
    EXPECT_TRUE(colorNear(pixelAt(64, 34), kBlack)) << "tile 2: green picture tinted blue";
    // At z 5 tile 3 moves behind the other two; removing one of those moves it down to index 1,
    // which shows that the indices close up.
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
    // The action places the marker as soon as it is started, before a frame runs: 40 + 15 = 55.
    // Hiding it along with the sprite takes the next frame.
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
    // The result says whether a delegate took the key, so the test can tell an unregistered keypad
    // from one that is merely silent.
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
    // Four registrations leave one function for each device. They are made once with a colon and
    // once with a dot, and both forms must reach the same slot.
    EXPECT_EQ(m_engine->handlerCount(), 2) << "the first functions were let go";
    accelerate(0.5, -1, 0.25, 12.5);
    EXPECT_TRUE(key(ve::KeypadKey::Back));
    EXPECT_TRUE(key(ve::KeypadKey::Menu));
    EXPECT_EQ(eval("heard()"), "0.5 -1 0.25 12.5,key 1,key 2");
    EXPECT_EQ(eval("kTypeBackClicked .. ' ' .. kTypeMenuClicked"), "1 2");

    run("VornAccel:unregisterAccelHandler() VornKeypad:unregisterKeypadHandler()");
    EXPECT_EQ(m_engine->handlerCount(), 0);
    // Unregistering takes the delegate out of the dispatcher too, rather than leaving one with no
    // function to call.
    EXPECT_FALSE(ve::AccelerometerDispatcher::getInstance()->hasAnyDelegate());
    EXPECT_FALSE(key(ve::KeypadKey::Back));
    accelerate(1, 2, 3, 4);
    EXPECT_EQ(eval("heard()"), "");
    EXPECT_NE(errorOf("VornKeypad:registerKeypadHandler(3)")
                  .find("bad argument #1 to 'VornKeypad.registerKeypadHandler' (function expected, got number)"),
              std::string::npos);
}

}  // namespace

namespace {

// A fresh layer over the whole scene, noting what its function hears; `claims` is
// its answer to a beginning touch.
constexpr const char* kFreshLayer = R"(
    if layer then layer:removeFromParent() end
    DialogHelper.cleanUp()
    claims = true
    layer = Layer:create()
    layer:registerTouchHandler(function(phase, x, y, t)
        note('layer ' .. phase .. ' ' .. t.node.x .. ',' .. t.node.y)
        return claims
    end)
    scene:addChild(layer)
)";

// The layer listens in the one dispatcher that the touch layer and the dialogs use, so its
// priority orders it against them.
TEST_F(LuaWidgetsTest, ALayerTakesItsTurnAgainstButtonsAndDialogs) {
    addSolidPng("idle.png", 8, 8, kRed);
    run(kButtonScreen);
    run(R"(
        VornTouchDispatcher:sharedDispatcher():addHandler(root)
        dialog = TouchNode:touchNode()
        dialog:setContentSize(10, 10)
        scene:addChild(dialog)
    )");
    struct Case {
        const char* name;
        const char* setup;
        float x, y;
        const char* heard;
    };
    // The button is asked before the layer by default, so the layer hears only what the button
    // leaves. -2147483648 is the smallest int, and a smaller number is asked earlier. The taps at
    // (40, 40), on the button, and (100, 100), beside it, tell the two apart. The dialog is only
    // 10 x 10, so both taps miss it: opened with 1 it stops them all the same, opened with 0 it
    // does not.
    const Case cases[] = {
        {"a tap on the button is the button's", "", 40, 40, "selected true,selected false,click 9"},
        {"a tap beside it reaches the layer", "", 100, 100, "layer began 100,100,layer ended 100,100"},
        {"a layer that does not claim hears only the beginning", "claims = false", 100, 100, "layer began 100,100"},
        {"at the most urgent priority, registered last, the layer is asked first",
         "layer:setTouchPriority(-2147483648)", 40, 40, "layer began 40,40,layer ended 40,40"},
        {"without swallowing the button gets the layer's touch as well",
         "layer:setTouchPriority(-2147483648) layer:setSwallowsTouches(false)", 40, 40,
         "layer began 40,40,selected true,layer ended 40,40,selected false,click 9"},
        {"a modal dialog stops every touch before the layer", "DialogHelper.onOpen(dialog, 1)", 100, 100, ""},
        {"also before a layer at the most urgent priority",
         "layer:setTouchPriority(-2147483648) DialogHelper.onOpen(dialog, 1)", 40, 40, ""},
        {"a plain dialog that does not take it lets it through", "DialogHelper.onOpen(dialog, 0)", 100, 100,
         "layer began 100,100,layer ended 100,100"},
        {"a disabled layer hears nothing", "layer:setTouchEnabled(false)", 100, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets a new layer, since the setups change its priority, swallowing and
        // enabled state. The chunk also closes the dialog of the round before and sets claims back
        // to true, so it must run before the setup, which it would otherwise undo.
        run(kFreshLayer);
        run(c.setup);
        tap(1, c.x, c.y);
        EXPECT_EQ(eval("heard()"), c.heard);
    }
    run("DialogHelper.cleanUp()");
}

// Positions in view pixels, world points (also the function's x and y) and the layer's own
// space, under a parent that is moved, scaled and turned.
TEST_F(LuaWidgetsTest, ALayerReportsTouchPositionsInEverySpace) {
    run(R"(
        parent = Node:create()
        parent:setPosition(64, 64)
        parent:setScale(2)
        parent:setRotation(90)
        scene:addChild(parent)
        layer = Layer:create()
        parent:addChild(layer)
        layer:registerTouchHandler(function(phase, x, y, t)
            seen, seenX, seenY = t, x, y
            return true
        end)
    )");
    // From the parent's (64, 64) the tap is (16, 6) away; halved that is (8, 3), and undoing the
    // turn gives (-3, 8). The view's y is 128 - 70 = 58.
    tap(5, 80, 70);
    // Turned a quarter clockwise and doubled: world (64, 64) + 2 * (y, -x) for a point (x, y)
    // of the layer, so world (80, 70) is the layer's (-3, 8).
    const std::pair<const char*, const char*> expected[] = {
        {"seen.id", "5"},
        {"seen.view.x", "80"},
        {"seen.view.y", "58"},
        {"seen.world.x", "80"},
        {"seen.world.y", "70"},
        {"string.format('%.3f', seen.node.x)", "-3.000"},
        {"string.format('%.3f', seen.node.y)", "8.000"},
        {"seen.touch:getId()", "5"},
        {"seenX", "80"},
        {"seenY", "70"},
    };
    for (const auto& [expression, value] : expected) EXPECT_EQ(eval(expression), value) << expression;
}

TEST_F(LuaWidgetsTest, ALayerAllAtOnceGetsTheFingersOfAPhaseTogether) {
    addSolidPng("idle.png", 8, 8, kRed);
    run(kButtonScreen);
    run(R"(
        VornTouchDispatcher:sharedDispatcher():addHandler(root)
        layer = Layer:create()
        layer:setTouchMode(kTouchesAllAtOnce)
        layer:registerTouchHandler(function(phase, touches)
            local ids = {}
            for i, t in ipairs(touches) do ids[i] = t.id .. '@' .. t.node.x end
            note(phase .. ' ' .. table.concat(ids, ' '))
        end)
        scene:addChild(layer)
    )");
    EXPECT_EQ(eval("layer:getTouchMode() == kTouchesAllAtOnce"), "true");
    // Three fingers at once, one of them on the button: the button keeps that one.
    int ids[] = {1, 2, 3};
    float xs[] = {100, 40, 110}, ys[] = {28, 88, 28};  // view pixels: world y 100, 40, 100
    // The button takes finger 2 at world (40, 40), so the layer gets fingers 1 and 3 in a single
    // call.
    ve::TouchDispatcher::getInstance()->handleTouchesBegin(ids, xs, ys, 3);
    // The pointers are moved on by 2 so that the call carries finger 3 alone; fingers 1 and 2 stay
    // down.
    ve::TouchDispatcher::getInstance()->handleTouchesEnd(ids + 2, xs + 2, ys + 2, 1);
    // A cancelled finger deselects the button without a click, and the layer hears of finger 1
    // only.
    ve::TouchDispatcher::getInstance()->handleTouchesCancel(ids, xs, ys, 2);
    // Each finger is offered to the targeted listeners first; the layer then gets the rest.
    EXPECT_EQ(eval("heard()"), "selected true,began 1@100 3@110,ended 3@110,selected false,cancelled 1@100");
}

TEST_F(LuaWidgetsTest, ALayerListensOnlyOnTheStageAndDropsItsFunctionAtCleanup) {
    run(kFreshLayer);
    const int handlers = m_engine->handlerCount();
    run("layer:removeFromParent(false)");  // off the stage, kept
    tap(1, 100, 100);
    EXPECT_EQ(eval("heard()"), "");
    // Removed without cleanup, the layer kept its function, so putting it back is enough to hear
    // touches again.
    run("scene:addChild(layer)");
    tap(1, 100, 100);
    EXPECT_EQ(eval("heard()"), "layer began 100,100,layer ended 100,100");
    // The default cleans up and drops the function, though the global variable still keeps the
    // layer itself alive for the lines below.
    run("layer:removeFromParent() collectgarbage()");  // and cleaned up
    EXPECT_EQ(m_engine->handlerCount(), handlers - 1);
    EXPECT_EQ(eval("layer:hasTouchHandler()"), "false");
    run("scene:addChild(layer)");
    tap(1, 100, 100);
    EXPECT_EQ(eval("heard()"), "");
    // 2 is a number, so the type fits; it is refused because it is neither of the two modes.
    EXPECT_NE(errorOf("layer:setTouchMode(2)")
                  .find("bad argument #1 to 'Layer.setTouchMode' (kTouchesOneByOne or kTouchesAllAtOnce "
                        "expected, got number)"),
              std::string::npos);
}

}  // namespace
