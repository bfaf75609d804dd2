// The engine classes bound beside their classes: actions, sprites, layers, the texture cache
// and the audio engine, driven from real scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/director.h"
#include "engine/app/scheduler.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/recording_audio_backend.h"
#include "engine/files/file_utils.h"
#include "engine/files/user_settings.h"
#include "engine/nodes/node.h"
#include "engine/nodes/sprite.h"
#include "engine/script/binding.h"
#include "engine/textures/texture_cache.h"
#include "lua_fixture.h"
#include "tests/support/temp_dir.h"

using ::testing::HasSubstr;
using ve::Node;
using vorn::test::LuaTest;

namespace {

// Runs small Lua chunks against the engine classes bound to scripts, then checks the outcome from
// C++ on the native objects or from Lua through eval, which hands back a value as text. Chunks
// store their objects in Lua globals so that later evals and global() can find them by name. Time
// moves only when a test calls frames(), which steps the director's scheduler by hand. The texture
// cache, the audio engine and the user settings are process-wide singletons, so the tests that use
// them destroy or end them, both to check what a script sees afterwards and to leave no state to
// the next test.
class EngineBindingTest : public LuaTest {
protected:
    // Steps the scheduler n times by a thirtieth of a second, so action times depend on the count
    // alone and not on the wall clock: 15 frames make half a second, 30 a whole one.
    void frames(int n) {
        for (int i = 0; i < n; ++i) ve::Director::getInstance()->getScheduler()->update(1.0f / 30);
    }
    // A Lua expression and the text eval must give for it; numbers and booleans are compared as
    // text too, such as "12" or "false".
    struct Expectation {
        const char* expression;
        const char* expected;
    };
};

// Covers both ways to pass members, as separate arguments and as one table, and both ways to pass
// a position, as a table and as two numbers.
TEST_F(EngineBindingTest, ActionsBuiltInScriptsRunAtTheirTimes) {
    run(R"(
        n = Node:create()
        n:runAction(Sequence:create(MoveTo:create(1, {x = 90, y = 30}), Hide:create()))
        m = Node:create()
        m:runAction(Spawn:create({MoveBy:create(0.5, 10, 0), ScaleTo:create(1, 3, 2)}))
        k = Node:create()
        k:setVisible(false)
        local show = Show:create()
        show:setDisabled(true)
        k:runAction(Sequence:create({DelayTime:create(0.1), show}))
    )");
    Node* n = global("n");
    Node* m = global("m");
    Node* k = global("k");
    // The nodes have no parent and belong to no scene, so the test enters them by hand, and pairs
    // that with onExit at the end.
    for (Node* node : {n, m, k}) node->onEnter();

    // Halfway through the one-second actions: the move from 0,0 to 90,30 stands at 45,15, and the
    // scale from 1 to 3 and 2 stands at 2 and 1.5. The half-second MoveBy has just covered its
    // whole 10, and the 0.1 second delay before the disabled Show is long over, so k would be
    // visible if that Show had acted.
    frames(15);  // half a second
    EXPECT_NEAR(n->getPosition().x, 45, 0.01);
    EXPECT_NEAR(n->getPosition().y, 15, 0.01);
    EXPECT_TRUE(n->isVisible()) << "the Hide comes after the move";
    EXPECT_NEAR(m->getPosition().x, 10, 0.01) << "the shorter member is done";
    EXPECT_NEAR(m->getScaleX(), 2, 0.01);
    EXPECT_NEAR(m->getScaleY(), 1.5, 0.01);
    EXPECT_FALSE(k->isVisible()) << "a disabled Show does nothing";

    // One frame more than the remaining 15, making 31 in all, so rounding in the sum of thirtieths
    // can't leave a one-second action just short of its end. The Hide, which takes no time, also
    // gets its turn.
    frames(16);
    EXPECT_NEAR(n->getPosition().x, 90, 0.001);
    EXPECT_NEAR(n->getPosition().y, 30, 0.001);
    EXPECT_FALSE(n->isVisible());
    EXPECT_NEAR(m->getScaleX(), 3, 0.001);
    // Finished actions must leave their node; the sum is 0 only if neither n nor m still has one
    // running.
    EXPECT_EQ(eval("n:numberOfRunningActions() + m:numberOfRunningActions()"), "0");
    for (Node* node : {n, m, k}) node->onExit();
}

// Each row is a single Lua expression, since eval takes no statements; a row that needs a setter
// first wraps its steps in a function called on the spot. Where the class of a result matters,
// match('^%a+') cuts the leading letters, the class name, from its tostring text.
TEST_F(EngineBindingTest, ActionParametersCopiesAndReverses) {
    struct Case {
        const char* expression;
        const char* value;
    };
    // Values worth tracing: a fade to 300 is held at 255; a ScaleTo given one factor uses it for
    // both axes; reversing a MoveBy negates its delta, while a reversed ScaleTo keeps its end
    // scale. A sequence lasts the sum of its members, 0 + 2 + 0.5 = 2.5, a spawn as long as its
    // longest, 3 of 2 and 3. With no members, both create calls answer nil instead of raising.
    const Case cases[] = {
        {"MoveTo:create(1, 3, 4):getEndPosition().y", "4"},
        {"(function() local a = MoveTo:create(1, {x = 1, y = 2}) a:setEndPosition({x = 7, y = 8})"
         " return a:copy():getEndPosition().x end)()",
         "7"},
        {"MoveBy:create(1, {x = 5, y = -2}):reverse():getDelta().x", "-5"},
        {"ScaleTo:create(1, 2):getEndScaleY()", "2"},
        {"ScaleTo:create(1, 2, 5):reverse():getEndScaleY()", "5"},
        {"(function() local a = ScaleTo:create(1, 2) a:setEndScaleX(4) return a:getEndScaleX() end)()", "4"},
        {"SkewTo:create(1, 10, 20):getEndSkewY()", "20"},
        {"RotateTo:create(1, 270):getEndAngle()", "270"},
        {"FadeTo:create(1, 300):getEndOpacity()", "255"},
        {"Blink:create(1, 4):getTimes()", "4"},
        {"(function() local s = Show:create() s:setDisabled(true) return s:copy():isDisabled() end)()", "true"},
        {"tostring(Show:create():reverse()):match('^%a+')", "Hide"},
        {"tostring(EaseIn:create(MoveBy:create(1, 1, 1), 2):reverse()):match('^%a+')", "EaseOut"},
        {"EaseOut:create(MoveBy:create(1, 1, 1), 3):getRate()", "3"},
        {"tostring(EaseIn:create(DelayTime:create(2), 2):getInnerAction()):match('^%a+')", "DelayTime"},
        {"tostring(RepeatForever:create(RotateTo:create(1, 90)):reverse():getInnerAction()):match('^%a+')", "RotateTo"},
        {"tostring(Sequence:create(Hide:create(), Show:create()):copy()):match('^%a+')", "Sequence"},
        {"Sequence:create(Hide:create(), DelayTime:create(2), MoveBy:create(0.5, 0, 0)):getDuration()", "2.5"},
        {"Spawn:create({DelayTime:create(2), DelayTime:create(3)}):getDuration()", "3"},
        {"Sequence:create({MoveBy:create(1.5, 0, 0)}):getDuration()", "1.5"},
        {"Sequence:create({})", "nil"},
        {"Spawn:create()", "nil"},
    };
    // The expression is streamed into the failure message because a loop over rows would otherwise
    // not tell which one failed.
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

// Pins the exact wording of argument errors, which has to name the position, the class and
// function, the type wanted and the type received.
TEST_F(EngineBindingTest, WrongArgumentTypesRaiseTypedErrors) {
    struct Case {
        const char* chunk;
        const char* message;
    };
    // Positions don't count the class table before a colon: in Sprite:create('a.png', 4) the
    // number is #2, and AudioEngine.playBackgroundMusic called with a dot numbers its arguments
    // the same way. An object method called with a dot has its object as #1, hence the Hide
    // refused by Show.setDisabled. A bad member of a table is reported as argument #1 together
    // with its index in the table.
    const Case cases[] = {
        {"Sprite:createWithTexture('a.png')",
         "bad argument #1 to 'Sprite.createWithTexture' (Texture2D expected, got string)"},
        {"Sprite:create():setColor(255)", "bad argument #1 to 'Sprite.setColor' (colour table expected, got number)"},
        {"Sprite:create('a.png', 4)", "bad argument #2 to 'Sprite.create' (rectangle table expected, got number)"},
        {"LayerColor:create(5)", "bad argument #1 to 'LayerColor.create' (colour table expected, got number)"},
        {"LayerColor:create({r = 1}, 'wide', 2)",
         "bad argument #2 to 'LayerColor.create' (number expected, got string)"},
        {"RenderTexture:create(8, 8, 9)",
         "bad argument #3 to 'RenderTexture.create' (pixel format expected, got number)"},
        {"MoveTo:create(1, 'east')", "bad argument #2 to 'MoveTo.create' (number expected, got string)"},
        {"Sequence:create(Hide:create(), 5)",
         "bad argument #2 to 'Sequence.create' (FiniteTimeAction expected, got number)"},
        {"Spawn:create({Hide:create(), Node:create()})",
         "bad argument #1 to 'Spawn.create' (FiniteTimeAction expected at index 2, got Node)"},
        {"Sequence:create(RepeatForever:create(DelayTime:create(1)))",
         "bad argument #1 to 'Sequence.create' (FiniteTimeAction expected, got RepeatForever)"},
        {"RepeatForever:create(Hide:create())",
         "bad argument #1 to 'RepeatForever.create' (ActionInterval expected, got Hide)"},
        {"Show.setDisabled(Hide:create(), true)", "bad argument #1 to 'Show.setDisabled' (Show expected, got Hide)"},
        {"TextureCache:getInstance():addImageAsync('a.png', 5)",
         "bad argument #2 to 'TextureCache.addImageAsync' (function expected, got number)"},
        {"AudioEngine:playEffect()", "bad argument #1 to 'AudioEngine.playEffect' (string expected, got no value)"},
        {"AudioEngine.playBackgroundMusic('a.ogg', 'yes')",
         "bad argument #2 to 'AudioEngine.playBackgroundMusic' (boolean expected, got string)"},
    };
    // Only a part of the message is compared, as the error text may also carry the position in the
    // chunk.
    for (const Case& c : cases) EXPECT_THAT(errorOf(c.chunk), HasSubstr(c.message)) << c.chunk;
    EXPECT_EQ(m_engine->handlerCount(), 0) << "a refused callback is not referenced";
    // The addImageAsync row calls getInstance before it fails, so a cache exists by now and must
    // not outlive the test.
    ve::TextureCache::destroyInstance();
}

// A child fetched from its parent must be the Lua value the script already holds, not a second
// wrapper, and must have the methods of its own class although getChildren deals in nodes.
TEST_F(EngineBindingTest, ChildrenComeBackAsTheSameValuesOfTheirOwnClass) {
    run(R"(
        parent = Node:create()
        s = Sprite:create()
        s:setColor({r = 10, g = 20, b = 30})
        s:setOpacity(400)
        s:setBlendFunc({src = 0x0302})
        layer = LayerColor:create({r = 1, g = 2, b = 3, a = 4}, {width = 30, height = 40})
        parent:addChild(s)
        parent:addChild(layer)
    )");
    // A sprite made natively comes out as a Sprite as well.
    Node* parent = global("parent");
    // Added after the two script-made children, so it is number 3 in the Lua table, which counts
    // from 1.
    parent->addChild(ve::Sprite::create());
    EXPECT_EQ(eval("parent:getChildren()[1] == s"), "true");
    // rawequal ignores any __eq metamethod, so it holds only for the very same Lua value, where ==
    // could also be true for two wrappers of one object.
    EXPECT_EQ(eval("rawequal(parent:getChildren()[2], layer)"), "true");
    EXPECT_EQ(eval("tostring(parent:getChildren()[3]):match('^%a+')"), "Sprite");
    EXPECT_EQ(eval("parent:getChildren()[3]:getOpacity()"), "255");
    EXPECT_EQ(eval("s:getColor().g"), "20");
    EXPECT_EQ(eval("s:getOpacity()"), "255") << "opacity is clamped like channels";
    // 770 is 0x0302, the factor the script set, printed in decimal.
    EXPECT_EQ(eval("s:getBlendFunc().src"), "770");
    EXPECT_EQ(eval("s:getBlendFunc().dst"), "771") << "a missing factor keeps the default's";
    // The fourth channel of the creation colour, a = 4, becomes the layer's opacity.
    EXPECT_EQ(eval("layer:getOpacity()"), "4");
    EXPECT_EQ(eval("layer:getContentSize().height"), "40");
    // Width changes alone, and -3 is held at 0, the lower end of the range whose upper end the
    // sprite tested with 400.
    run("layer:changeWidth(12) layer:setOpacity(-3)");
    EXPECT_EQ(eval("layer:getContentSize().width"), "12");
    EXPECT_EQ(eval("layer:getOpacity()"), "0");
}

TEST_F(EngineBindingTest, SingletonValuesReachTheInstanceOfTheMoment) {
    // A value kept from a destroyed cache must not reach the freed object.
    run("cache = TextureCache:sharedTextureCache()");
    EXPECT_EQ(eval("rawequal(cache, TextureCache:getInstance())"), "true");
    ve::TextureCache::destroyInstance();
    EXPECT_EQ(eval("cache:textureForKey('none.png')"), "nil");
    // The lookup through the kept value may have brought a new cache to life, so the instance is
    // destroyed once more.
    ve::TextureCache::destroyInstance();
}

TEST_F(EngineBindingTest, AudioFunctionsReachTheBackend) {
    // The test keeps its own share of the backend, so the recorded requests stay readable whatever
    // the engine does with its share.
    auto backend = std::make_shared<ve::RecordingAudioBackend>();
    ve::AudioEngine::getInstance()->setBackend(backend);
    // Drops whatever attaching the backend may have recorded, leaving just the requests the script
    // causes.
    backend->clearRequests();
    // The playing flag is taken in the middle of the chunk, since the music is paused and stopped
    // before the chunk ends. Calls with a colon and with a dot are mixed on purpose, as both must
    // pass the same arguments.
    run(R"(
        AudioEngine:preloadBackgroundMusic('bgm.ogg')
        AudioEngine:playBackgroundMusic('bgm.ogg', true)
        playing = AudioEngine:isBackgroundMusicPlaying()
        AudioEngine.pauseBackgroundMusic()
        AudioEngine.setBackgroundMusicVolume(2)
        AudioEngine.setEffectsVolume(0.25)
        id = AudioEngine:playEffect('hit.wav')
        AudioEngine:stopEffect(id)
        AudioEngine:stopBackgroundMusic()
    )");
    EXPECT_EQ(eval("playing"), "true");
    // The script asked for 2, and volumes end at 1; 0.25 lies in the range and comes back
    // unchanged.
    EXPECT_EQ(eval("AudioEngine:getBackgroundMusicVolume()"), "1");
    EXPECT_EQ(eval("AudioEngine:getEffectsVolume()"), "0.25");
    std::vector<std::string> ops;
    for (const ve::AudioRequest& r : backend->requests()) ops.push_back(r.op);
    // A superset check accepts further requests, such as any made for the volumes, and ignores
    // order.
    EXPECT_THAT(ops, ::testing::IsSupersetOf(
                         {"preloadMusic", "playMusic", "pauseMusic", "playEffect", "stopEffect", "stopMusic"}));
    for (const ve::AudioRequest& r : backend->requests()) {
        if (r.op == "playMusic") {
            EXPECT_TRUE(r.loop);
        } else if (r.op == "playEffect") {
            EXPECT_FALSE(r.loop);
            // The id the script received must be the one the backend saw, or stopEffect(id) would
            // address another sound.
            EXPECT_EQ(eval("id"), std::to_string(r.id));
        }
    }
    ve::AudioEngine::end();
    EXPECT_EQ(eval("AudioEngine:isBackgroundMusicPlaying()"), "false") << "a fresh engine after the end";
    // The query just before ran after the first end() and was answered by a new engine, which has
    // to be ended as well.
    ve::AudioEngine::end();
}

}  // namespace

namespace {

TEST_F(EngineBindingTest, UserSettingsFromScripts) {
    // Settings go to a temporary directory, and the path is set before the script first asks for
    // the instance, so the user's own writable path is not touched.
    vorn::test::TempDir writable;
    ve::FileUtils::getInstance()->setWritablePath(writable.path());
    run(R"(
        local s = UserSettings:getInstance()
        s:setBoolForKey('music', false)
        UserSettings.setIntegerForKey('best', 12.9)
        UserSettings:setNumberForKey('volume', 0.5)
        UserSettings:setStringForKey('name', 'ada\0lovelace')
        flushed = UserSettings:flush()
    )");
    // Dropping the instance forces the reads below to come from what flush() wrote rather than
    // from memory. The Lua global flushed survives, as it belongs to the script state.
    ve::UserSettings::destroyInstance();  // the next run
    // 12.9 was stored through the integer setter and returns as 12, its fraction cut. The name
    // holds a zero byte and is compared inside Lua, so a text cut at that byte would give false.
    // Order matters in the last rows: removeKey changes the settings, so it has to follow the rows
    // that read the name.
    const Expectation read[] = {
        {"flushed", "true"},
        {"UserSettings:getBoolForKey('music', true)", "false"},
        {"UserSettings:getIntegerForKey('best')", "12"},
        {"UserSettings:getNumberForKey('volume')", "0.5"},
        {"UserSettings:getStringForKey('name') == 'ada\\0lovelace'", "true"},
        {"UserSettings:getStringForKey('missing', 'fallback')", "fallback"},
        {"UserSettings:getIntegerForKey('missing')", "0"},
        {"UserSettings:getBoolForKey('missing')", "false"},
        {"UserSettings:getStringForKey('missing')", ""},
        {"UserSettings:hasKey('name')", "true"},
        {"(function() UserSettings:removeKey('name') return UserSettings:hasKey('name') end)()", "false"},
    };
    for (const Expectation& e : read) EXPECT_EQ(eval(e.expression), e.expected) << e.expression;
    // Booleans are not taken by truth here: the number 1 is refused although Lua counts it as
    // true.
    EXPECT_THAT(errorOf("UserSettings:setBoolForKey('music', 1)"),
                HasSubstr("bad argument #2 to 'UserSettings.setBoolForKey' (boolean expected, got number)"));
    EXPECT_THAT(errorOf("UserSettings:getIntegerForKey({})"),
                HasSubstr("bad argument #1 to 'UserSettings.getIntegerForKey' (string expected, got table)"));
}

}  // namespace
