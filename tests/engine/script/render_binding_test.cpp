// Sprites, batches, colour layers, render textures and the texture cache driven from scripts,
// drawn with real GL and read back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/touch_dispatcher.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/support/script_runner.h"

namespace {

using vorn::test::colorNear;
using vorn::test::rgbNear;

// Joins a script engine to the render fixture. Scripts find the fixture's scene under the global
// name scene, and what they add to it is drawn by frame and read back with pixelAt.
class LuaRenderTest : public vorn::test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_engine = std::make_unique<ve::ScriptEngine>();
        // m_scene comes from the base SetUp, so the engine can only be given the scene after that
        // call.
        ve::lua::pushObject(m_engine->getLuaState(), m_scene);
        lua_setglobal(m_engine->getLuaState(), "scene");
    }
    void TearDown() override {
        m_engine.reset();  // the script's values let go before the cache and the context go
        RenderTest::TearDown();
    }

    void run(const std::string& chunk) { ASSERT_TRUE(vorn::test::runScript(*m_engine, chunk)); }
    std::string eval(const std::string& expression) { return vorn::test::evalScript(*m_engine, expression); }

    std::unique_ptr<ve::ScriptEngine> m_engine;
};

TEST_F(LuaRenderTest, SceneBuiltByAScriptDraws) {
    addQuadrants();
    // The pieces are laid out apart from each other so that each sampled pixel belongs to one of
    // them, except the veil, which lies over the red layer on purpose. Rectangles count y from the
    // top of the picture, while node positions count it from the bottom. Since end is a reserved
    // word in Lua, that method has to be reached through an index with a string.
    run(R"(
        local red = LayerColor:create({r = 255, g = 0, b = 0, a = 255}, 40, 40)
        scene:addChild(red)
        local veil = LayerColor:create({r = 0, g = 255, b = 0, a = 128}, {width = 20, height = 20})
        scene:addChild(veil)

        local plain = Sprite:create('quadrants.png')
        plain:setAnchorPoint({x = 0, y = 0})
        plain:setPosition(48, 0)
        scene:addChild(plain)

        local flipped = Sprite:create('quadrants.png')
        flipped:setAnchorPoint({x = 0, y = 0})
        flipped:setPosition(48, 20)
        flipped:setFlipX(true)
        scene:addChild(flipped)

        -- The bottom-right (white) quadrant, tinted yellow, twice as large.
        local corner = Sprite:createWithTexture(plain:getTexture(), {x = 8, y = 8, width = 8, height = 8})
        corner:setColor({r = 255, g = 255, b = 0})
        corner:setAnchorPoint({x = 0, y = 0})
        corner:setPosition(80, 0)
        corner:setScale(2)
        scene:addChild(corner)

        local batch = SpriteBatchNode:create('quadrants.png')
        local function piece(rect, x)
            local s = Sprite:createWithTexture(batch:getTexture(), rect)
            s:setAnchorPoint({x = 0, y = 0})
            s:setPosition(x, 60)
            s:setScale(2)
            batch:addChild(s)
            return s
        end
        piece({x = 0, y = 0, width = 8, height = 8}, 10)   -- red
        piece({x = 8, y = 0, width = 8, height = 8}, 30)   -- green
        piece({x = 0, y = 0, width = 8, height = 8}, 50):setVisible(false)
        scene:addChild(batch)

        cleared = RenderTexture:create(16, 16)
        cleared:setPosition(100, 100)
        cleared:clear(0, 0, 1, 1)
        scene:addChild(cleared)
        painted = RenderTexture:create(16, 16)
        painted:setPosition(100, 70)
        painted:beginWithClear(1, 1, 0, 1)
        painted:endDrawing()
        scene:addChild(painted)
        keyword = RenderTexture:create(16, 16)
        keyword:setPosition(100, 40)
        keyword:begin()
        keyword['end'](keyword)
        scene:addChild(keyword)
    )");
    frame();
    EXPECT_TRUE(rgbNear(pixelAt(30, 30), kRed));
    // An alpha of 128 leaves 127/255 of the red and adds 128/255 of the green, so about (127, 128,
    // 0); the tolerance of 3 allows for rounding.
    EXPECT_TRUE(rgbNear(pixelAt(10, 10), ve::Color4B(127, 128, 0, 255), 3)) << "half-transparent green over red";
    // The sprite starts at (48, 0) and is 16 pixels wide and high, so an offset of (4, 12) is its
    // top-left quadrant and (12, 4) its bottom-right one.
    EXPECT_TRUE(rgbNear(pixelAt(48 + 4, 12), kRed));
    EXPECT_TRUE(rgbNear(pixelAt(48 + 12, 4), kWhite));
    EXPECT_TRUE(rgbNear(pixelAt(48 + 4, 20 + 12), kGreen)) << "flipped: the right half on the left";
    // The 8 pixel corner is drawn at twice its size from (80, 0), so (88, 8) is its middle. White
    // multiplied by the tint gives the pure tint colour.
    EXPECT_TRUE(rgbNear(pixelAt(88, 8), ve::Color4B(255, 255, 0, 255)));
    // The batch pieces are 16 pixels wide and start at x 10, 30 and 50, all at y 60; each sample
    // lies 4 pixels inside its piece.
    EXPECT_TRUE(rgbNear(pixelAt(14, 64), kRed));
    EXPECT_TRUE(rgbNear(pixelAt(34, 64), kGreen));
    EXPECT_TRUE(rgbNear(pixelAt(54, 64), kBlack)) << "an invisible sprite of the batch is left out";
    EXPECT_TRUE(rgbNear(pixelAt(108, 108), kBlue));
    EXPECT_TRUE(rgbNear(pixelAt(108, 78), ve::Color4B(255, 255, 0, 255)));
    // The pattern keeps the leading letters of the printed value, which are the class name.
    EXPECT_EQ(eval("tostring(cleared:getSprite()):match('^%a+')"), "Sprite");
    EXPECT_EQ(eval("rawequal(cleared:getSprite():getParent(), cleared)"), "true");
}

TEST_F(LuaRenderTest, TexturesAndTheCacheFromScripts) {
    // 20 by 12 pixels with four bytes each; neither side is a power of two, which forces the
    // padding checked below.
    std::vector<uint8_t> px(20 * 12 * 4, 200);
    addPng("odd.png", 20, 12, px);
    run(R"(
        cache = TextureCache:getInstance()
        odd = cache:addImage('odd.png')
        missing = cache:addImage('missing.png')
    )");
    EXPECT_EQ(eval("missing"), "nil");
    EXPECT_EQ(eval("odd:getContentSize().width"), "20");
    EXPECT_EQ(eval("odd:getContentSize().height"), "12");
    EXPECT_EQ(eval("odd:getPixelsWide()"), "32") << "padded to powers of two";
    EXPECT_EQ(eval("odd:getPixelsHigh()"), "16");
    // The picture fills 20 of the 32 texture columns: 20 / 32 = 0.625.
    EXPECT_EQ(eval("odd:getMaxS()"), "0.625");
    EXPECT_EQ(eval("odd:getPixelFormat() == kPixelFormatRGBA8888"), "true");
    EXPECT_EQ(eval("cache:textureForKey('odd.png') == odd"), "true");
    run("odd:setAliasTexParameters() odd:setAntiAliasTexParameters()");
    run("cache:removeTextureForKey('odd.png')");
    EXPECT_EQ(eval("cache:textureForKey('odd.png')"), "nil");
    // Removing the key takes the texture out of the cache only; the Lua global odd still refers to
    // it, so it must stay usable.
    EXPECT_EQ(eval("odd:getPixelsWide()"), "32") << "the script's value keeps its texture";
}

TEST_F(LuaRenderTest, AsyncLoadCallsTheScriptBack) {
    addQuadrants("async.png");
    vorn::test::LogCapture quiet;  // the missing file is logged
    run(R"(
        calls = {}
        TextureCache:getInstance():addImageAsync('async.png', function(t) calls[#calls + 1] = t end)
        TextureCache:getInstance():addImageAsync('missing.png', function(t) missingCalled = true missing = t end)
        TextureCache:getInstance():addImageAsync('async.png')  -- no function: loads all the same
    )");
    // Three loads were requested but only two brought a function along.
    EXPECT_EQ(m_engine->handlerCount(), 2);
    // Loads finish over an unknown number of frames, so the loop polls with a pause of 2 ms and
    // gives up after 2000 rounds. Until both functions have run the expression gives false or nil,
    // never "true".
    for (int i = 0; i < 2000 && eval("#calls == 1 and missingCalled") != "true"; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(eval("#calls == 1 and missingCalled"), "true");
    EXPECT_EQ(eval("calls[1] == TextureCache:getInstance():textureForKey('async.png')"), "true");
    EXPECT_EQ(eval("calls[1]:getPixelsWide()"), "16");
    // Assigning nil to a global looks the same as never assigning it, so missingCalled is what
    // proves that the function ran.
    EXPECT_EQ(eval("missing"), "nil");
    EXPECT_EQ(m_engine->handlerCount(), 0) << "each function is let go once it has been called";

    run(R"(
        s = Sprite:createWithTexture(calls[1])
        s:setAnchorPoint({x = 0, y = 0})
        scene:addChild(s)
    )");
    frame();
    // The point (4, 12) lies in the top-left quadrant of the picture, so the loaded pixels have
    // really reached the texture.
    EXPECT_TRUE(colorNear(pixelAt(4, 12), kRed));
}

TEST_F(LuaRenderTest, TextLabelsAndFieldsFromScripts) {
    run(R"(
        title = TextLabel:create('Shop', 'DejaVu Sans Mono', 20)
        boxed = TextLabel:create('ab', {width = 100, height = 30}, kTextAlignmentRight, 'DejaVu Sans Mono', 20)
        scene:addChild(boxed)
        name = TextField:create('<name>', {width = 100, height = 30}, kTextAlignmentLeft, '', 16)
        name:setInputType(kTextFieldInputSecret)
        name:setString('pw')
    )");
    // The font is monospaced: four letters at 12 pixels make 48, and the two letters of the next
    // label make 24.
    EXPECT_EQ(eval("title:getContentSize().width .. 'x' .. title:getContentSize().height"), "48x24");
    // This is the size of the text itself, not of the box 100 pixels wide it was created with.
    EXPECT_EQ(eval("boxed:getTextSize().width"), "24");
    EXPECT_EQ(eval("boxed:getHorizontalAlignment() == kTextAlignmentRight"), "true");
    // A secret field shows one asterisk per character, while the typed text stays available
    // separately.
    EXPECT_EQ(eval("name:getString() .. ' ' .. name:getInputText() .. ' ' .. name:getCharCount()"), "** pw 2");
    // Called with a dot because it is a static function with no object or class as its first
    // argument.
    EXPECT_EQ(eval("TextLabel.fontHeight('', 20)"), "24");
    EXPECT_EQ(eval("TextLabel:create():getString()"), "");
    // The dots join the numbers without separators, so "012" pins all three values at once.
    EXPECT_EQ(eval("kTextAlignmentLeft .. kTextAlignmentCenter .. kTextAlignmentRight"), "012");
    // The class passed by the colon call is not counted, so 'left' is argument 3, where the
    // alignment number belongs.
    EXPECT_EQ(vorn::test::scriptErrorOf(*m_engine, "TextLabel:create('x', {}, 'left')"),
              "eval:1: bad argument #3 to 'TextLabel.create' (number expected, got string)");
}

// A layer's script function takes the touches it claims at their beginning, in world points.
TEST_F(LuaRenderTest, ALayerTakesTheTouchesItsFunctionClaims) {
    // The function returns true only for x below 64, so the tests can pick a claimed or an
    // unclaimed touch by where it begins.
    run(R"(
        got = {}
        layer = Layer:create()
        layer:registerTouchHandler(function(phase, x, y)
          got[#got + 1] = phase .. ' ' .. x .. ' ' .. y
          return x < 64
        end)
        scene:addChild(layer)
    )");
    frame();  // the scene is on the stage
    // Takes points with y up, as the script sees them, and converts y for the dispatcher, which
    // expects it to grow downwards. The script must therefore report the same y that the test
    // passed in.
    auto touch = [](int id, const char* phase, float x, float y) {
        ve::TouchDispatcher* d = ve::TouchDispatcher::getInstance();
        float vy = kHeight - y;  // view pixels, y down
        if (std::string(phase) == "began") d->handleTouchesBegin(&id, &x, &vy, 1);
        if (std::string(phase) == "moved") d->handleTouchesMove(&id, &x, &vy, 1);
        if (std::string(phase) == "ended") d->handleTouchesEnd(&id, &x, &vy, 1);
    };
    // Returns what the script heard and starts a new list, so each check sees only the touches
    // since the last one. The handler looks got up as a global on every call and so writes to the
    // new table.
    auto heard = [this] {
        std::string s = eval("table.concat(got, ',')");
        run("got = {}");
        return s;
    };
    touch(1, "began", 10, 20);
    // The move goes to x = 100, where a new touch would be refused; the claim made at the
    // beginning is what counts.
    touch(1, "moved", 100, 30);
    touch(1, "ended", 100, 30);
    EXPECT_EQ(heard(), "began 10 20,moved 100 30,ended 100 30") << "claimed: the later phases follow anywhere";
    touch(2, "began", 100, 20);
    touch(2, "ended", 100, 20);
    EXPECT_EQ(heard(), "began 100 20") << "not claimed: nothing more";

    run("layer:setTouchEnabled(false)");
    touch(3, "began", 10, 20);
    EXPECT_EQ(heard(), "");
    EXPECT_EQ(eval("layer:isTouchEnabled()"), "false");
    // Touches are enabled again before the layer is removed, so that its absence from the scene is
    // the only reason for the silence.
    run("layer:setTouchEnabled(true) layer:removeFromParent()");
    touch(4, "began", 10, 20);
    EXPECT_EQ(heard(), "") << "off the stage";
    // The layer is back in the scene with touches enabled, so now only the missing function
    // explains that nothing is heard.
    run("scene:addChild(layer) layer:unregisterTouchHandler()");
    touch(5, "began", 10, 20);
    EXPECT_EQ(heard(), "");
}

}  // namespace
