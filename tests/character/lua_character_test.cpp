// The character classes from real scripts through the real bindings, drawn with real GL:
// layer lists from strings, characters built from parts made here, motions advanced by the
// director, hit tests, run-time pictures from script tables, identity and argument errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "boot/game_app.h"
#include "character/character_node.h"
#include "character/character_system.h"
#include "character/lua_character.h"
#include "engine/script/script_engine.h"
#include "engine/textures/texture_cache.h"
#include "tests/character/character_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/script_runner.h"

using namespace chartest;
using ::testing::HasSubstr;
using ve::Color4B;
using ve::Vec2;

namespace {

const Color4B kBlack{0, 0, 0, 255};

// The dressed character of the fixture (writeDressedParts); the shadow x -50 .. 50, y -15 .. 15
// behind it.
class LuaCharacterTest : public CharacterGLTest {
protected:
    // Writes the parts, motions and picture first, then starts a script engine whose first chunk
    // already needs the bindings and both text globals. Each test gets its own engine, so no
    // script global passes from one test to the next.
    void SetUp() override {
        CharacterGLTest::SetUp();
        writeDressedParts(package());
        // Belongs to layer 2 like the dressed body, so setParts(2, 'body_blue') swaps one for the
        // other and the colour tells which of them is in the atlas.
        writePart(package(), "body_blue", 2, {{{kBody, 65, 60, 20, 40, 0, 0}, kBlue}});
        // 48 frames: the body steps 30 to the right for the second half.
        MotionDescription step = repeatedFrames(48, {record("body"), record("head")});
        // Index 0 is the body's record, as body was listed first; the head at index 1 stays still.
        for (int i = 24; i < 48; ++i)
            step.frames[static_cast<size_t>(i)][0] = record("body", Matrix::affine(1, 0, 0, 1, 30, 0));
        writeMotion(package(), "step", step);
        // 24 equal frames, so any step of time rebuilds the quads.
        writeMotion(package(), "pictures",
                    repeatedFrames(24, {record("photo"), record("badge", Matrix::affine(1, 0, 0, 1, 30, 0))}));
        // The quadrants are red and green on top, blue and white below, so a single pixel can tell
        // a wrong crop, a mirrored picture or a turned one.
        ASSERT_TRUE(
            vorn::test::writeFile(package().path() + "pic.png", vorn::test::encodeRgbaPng(16, 16, quadrants())));

        RegisterCharacterBindings();
        m_engine = std::make_unique<ve::ScriptEngine>();
        setGlobal("layerText", kLayerText);
        setGlobal("adhocText", kAdhocText);
        // Leaves sys, scene and dressed as globals for the tests. In dressed the parts come before
        // createAtlas, because new parts show only once the atlas has been made from them.
        run(R"(
            sys = VornCharacterSystem:sharedSystem()
            assert(sys:loadLayerListBuffer(layerText))
            scene = Scene:create()
            Director:getInstance():runWithScene(scene)
            -- A dressed character in the scene, atlas made.
            function dressed(x, y, motion)
              local c = VornCharacter:character({x = x, y = y})
              c:setParts(1, 'arms')
              c:setParts(2, 'body')
              c:setParts(3, 'head')
              assert(c:createAtlas())
              c:setMotion(motion)
              scene:addChild(c)
              return c
            end
        )");
    }
    void TearDown() override {
        m_engine.reset();  // the script's values let go first
        CharacterGLTest::TearDown();
    }

    // ASSERT_TRUE returns from this helper only: a failed chunk marks the test as failed, but the
    // lines after the call to run still execute.
    void run(const std::string& chunk) { ASSERT_TRUE(vorn::test::runScript(*m_engine, chunk)); }
    // Gives the value as text, so results are compared with strings such as "true" or "-1". It
    // takes an expression; statements have to be wrapped in a function that is called on the spot.
    std::string eval(const std::string& expression) { return vorn::test::evalScript(*m_engine, expression); }
    // Passes the length along, since the texts may hold NUL bytes and compressed data can hold any
    // byte.
    void setGlobal(const char* name, const std::string& bytes) {
        lua_State* L = m_engine->getLuaState();
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }
    Color4B pixel(Vec2 at) const { return pixelAt(static_cast<int>(at.x), static_cast<int>(at.y)); }

    std::unique_ptr<ve::ScriptEngine> m_engine;
};

std::string zlibStream(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    EXPECT_EQ(
        compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()),
        Z_OK);
    out.resize(size);
    return out;
}

TEST_F(LuaCharacterTest, LayerListsLoadFromStringsWithTheirLengthsClamped) {
    setGlobal("text", std::string("a\0b\nc\nd", 7));
    setGlobal("zipped", zlibStream("x\ny"));
    // Collects names from id 1 upwards until it meets the empty name, which is also the answer
    // past the end. Entry 0 is empty too, so the walk must not start there.
    run(R"(
        function names()
          local t, i = {}, 1
          while sys:getLayerName(i) ~= '' do t[i] = sys:getLayerName(i) i = i + 1 end
          return table.concat(t, ',')
        end
    )");
    struct Case {
        const char* call;
        std::string names;  // of ids 1, 2, ... after the call
    };
    // The cases run in order on one shared list, so the row that keeps q depends on the row before
    // it. Lengths lose their fraction and are held between 0 and the string's size: 5.9 becomes 5,
    // the bytes a, NUL, b, newline, c, which give two names. Every call answers true, even for the
    // cut-short stream, so that failure shows only in the kept list and the log.
    const Case cases[] = {
        {"sys:loadLayerListBuffer(text)", std::string("a\0b,c,d", 7)},  // the string's bytes, NUL and all
        {"sys:loadLayerListBuffer(text, nil)", std::string("a\0b,c,d", 7)},
        {"sys:loadLayerListBuffer(text, 5.9)", std::string("a\0b,c", 5)},
        {"sys:loadLayerListBuffer(text, 1000)", std::string("a\0b,c,d", 7)},
        {"sys:loadLayerListBuffer(text, -3)", ""},
        {"sys:loadLayerListCompressedBuffer(zipped)", "x,y"},
        {"sys.loadLayerListBuffer(sys, 'q')", "q"},
        {"sys:loadLayerListCompressedBuffer(zipped, #zipped - 2)", "q"},  // cut short: the list stays
        {"sys:loadLayerListCompressedBuffer(zipped, 2000)", "x,y"},
    };
    vorn::test::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(eval(c.call), "true");
        EXPECT_EQ(eval("names()"), c.names);
    }
    EXPECT_EQ(log.count("[CharacterSystem] layers zlib error: invalid or imcomplete deflate data"), 1u);

    package().write("layers.txt", "first\n\n  second  \n");
    EXPECT_EQ(eval("sys:loadLayerList(FileUtils:getInstance():fullPathForFilename('layers.txt'))"), "true");
    EXPECT_EQ(eval("names()"), "first,second");
    EXPECT_EQ(eval("sys:getLayerIdFromName('second')"), "2");
    EXPECT_EQ(eval("sys:getLayerIdFromName('absent')"), "0");

    // Puts the fixture's list back, so that ids agree with constants such as kPhoto again.
    run("assert(sys:loadLayerListBuffer(layerText))");
    EXPECT_EQ(eval("sys:getLayerIdFromName('photo')"), std::to_string(kPhoto));
    EXPECT_EQ(eval("sys:getLayerName(3)"), "body");
}

TEST_F(LuaCharacterTest, AdhocLayerListsLoadFromStringsAndFiles) {
    VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
    // Looks the placement up afresh on each call, as a new list can move it; (-1, -1) stands for
    // no placement.
    auto photoAt = [system]() {
        const VornAtlasImagePlacement* p = system->findPlacement(kPhoto);
        return p ? p->position : Vec2(-1, -1);
    };
    // The board of the effect part starts at (320, 400).
    EXPECT_EQ(eval("sys:loadAdhocLayerList(adhocText, nil, 'adhoc')"), "true");
    EXPECT_EQ(photoAt(), Vec2(324, 404));
    ASSERT_NE(system->findPlacement(kBadge), nullptr);
    EXPECT_TRUE(system->findPlacement(kBadge)->rotated);

    // The second line is no Lua statement, so the chunk does not compile and its good first line
    // never runs.
    setGlobal("twoLines",
              "layer{ name = 'photo', canvas = 'effect/board', offset = { 10, 10 }, rotated = false }\n"
              "not lua at all\n");
    vorn::test::LogCapture log;
    EXPECT_EQ(eval("sys:loadAdhocLayerList(twoLines)"), "false") << "one argument: a path";
    EXPECT_EQ(eval("sys:loadAdhocLayerList(twoLines, nil, 'mine')"), "false");
    EXPECT_EQ(log.count("[string \"mine\"]:2:"), 1u);
    EXPECT_EQ(eval("sys:loadAdhocLayerList(twoLines, 2000)"), "false");
    EXPECT_EQ(log.count("[string \"adhoc\"]:2:"), 1u) << "the chunk name when none is given";
    EXPECT_EQ(photoAt(), Vec2(324, 404)) << "a failed list records nothing";
    // The length leaves out the 15 bytes of the bad second line. What remains puts photo at offset
    // 10, 10 on the board: 320 + 10 and 400 + 10.
    EXPECT_EQ(eval("sys:loadAdhocLayerList(twoLines, #twoLines - #'not lua at all\\n')"), "true");
    EXPECT_EQ(photoAt(), Vec2(330, 410));
    EXPECT_EQ(eval("sys:loadAdhocLayerList(twoLines, 0, 'empty')"), "false");

    package().write("adhoc.lua", kAdhocText);
    EXPECT_EQ(eval("sys:loadAdhocLayerList(FileUtils:getInstance():fullPathForFilename('adhoc.lua'))"), "true");
    EXPECT_EQ(photoAt(), Vec2(324, 404));
}

TEST_F(LuaCharacterTest, CharactersDanceChangePartsAndAnswerHitTests) {
    run("c = dressed(64, 30, 'step')");
    // Points are the origin (64, 30) plus an offset: the body at 0, 20, the head at 0, 50, the
    // left arm at -20, 30 and the shadow at -40, 5. The stepped point is the body's, moved by the
    // motion's 30.
    const Vec2 onBody(64, 50), stepped(94, 50), onHead(64, 80), leftArm(44, 60), onShadow(24, 35);
    frame(0);
    EXPECT_TRUE(rgbNear(pixel(onBody), kRed));
    EXPECT_TRUE(rgbNear(pixel(onHead), kGreen));
    EXPECT_TRUE(rgbNear(pixel(onShadow), kGrey));
    EXPECT_TRUE(rgbNear(pixel(leftArm), kBlack)) << "'step' shows no arms";

    // Motions run at 24 frames a second, so the 48 frames take 2 s. At 1.5 s no run has finished
    // yet, hence the count of 0.
    frame(1.5f);  // frame 36: the second half
    EXPECT_TRUE(rgbNear(pixel(stepped), kRed));
    EXPECT_TRUE(rgbNear(pixel(onBody), kBlack));
    EXPECT_EQ(eval("c:getMotionPlayedCount()"), "0");
    EXPECT_EQ(eval("c:hitTest({x = 94, y = 50})"), "true");
    EXPECT_EQ(eval("c:hitTest({x = 64, y = 50})"), "false");
    EXPECT_EQ(eval("c:hitTest({x = 64, y = 245})"), "false") << "above the character's box";
    EXPECT_EQ(eval("c:hitTest({x = 24, y = 35})"), "true") << "the shadow counts";

    frame(1.0f);  // 2.5 s: frame 12 of the second run
    EXPECT_EQ(eval("c:getMotionPlayedCount()"), "1");
    EXPECT_TRUE(rgbNear(pixel(onBody), kRed));

    run("c:setParts(2, 'body_blue') c:createAtlas()");
    frame(0);
    EXPECT_TRUE(rgbNear(pixel(onBody), kBlue)) << "new parts show after createAtlas";

    // A part whose picture is missing: the atlas is built without it, and says so.
    EXPECT_EQ(eval("(function() c:setParts(3, 'no_such_head') return c:createAtlas() end)()"), "false");
    frame(0);
    EXPECT_TRUE(rgbNear(pixel(onBody), kBlue)) << "the other parts are in the atlas";
    EXPECT_EQ(eval("(function() c:setParts(3, 'head') return c:createAtlas() end)()"), "true");

    // At normal speed 2.5 s would be 60 frames, one finished run and frame 12 of the next. At half
    // speed it is 30, so the stepped body and the count of 0 both show that the speed took effect.
    run("c:resetMotion() c:setAnimSpeed(0.5)");
    EXPECT_EQ(eval("c:getMotionPlayedCount()"), "0");
    frame(2.5f);  // half speed: frame 30
    EXPECT_TRUE(rgbNear(pixel(stepped), kBlue));
    EXPECT_EQ(eval("c:getMotionPlayedCount()"), "0");

    // The colour multiplies channel by channel: green times red leaves 0, 0, 0, while white keeps
    // its red.
    run("c:setMotion('stand') c:setColor({r = 255, g = 0, b = 0})");
    frame(0);
    EXPECT_TRUE(rgbNear(pixel(onHead), kBlack)) << "green tinted red";
    EXPECT_TRUE(rgbNear(pixel(leftArm), kBlack)) << "blue tinted red";
    EXPECT_TRUE(rgbNear(pixel({84, 60}), kRed)) << "white tinted red";
    // setFlip sets a state and does not toggle it: after two calls with true the character is
    // still mirrored, with a scale of -1.
    run("c:setColor({r = 255, g = 255, b = 255}) c:setFlip(true) c:setFlip(true)");
    frame(0);
    EXPECT_TRUE(rgbNear(pixel(leftArm), kWhite)) << "mirrored: the right arm is on the left";
    EXPECT_EQ(eval("c:getScaleX()"), "-1");
    EXPECT_EQ(eval("c:hitTest({x = 44, y = 60})"), "true");
    run("c:setFlip(false)");
    EXPECT_EQ(eval("c:getScaleX()"), "1");
}

TEST_F(LuaCharacterTest, RunTimePicturesComeFromTexturesAndScriptTables) {
    // Pivots 24 or more below the pictures keep them clear of the shadow (y -15 .. 15).
    run(R"(
        assert(sys:loadAdhocLayerList(adhocText, nil, 'adhoc'))
        picture = TextureCache:getInstance():addImage('pic.png')
        c = dressed(40, 40, 'pictures')
        c:setImage('photo', picture, {cx = 8, cy = 40, x = 0, y = 0, w = 16, h = 16})
    )");
    // The pivot is counted from the picture's top left corner, with y downwards. With cx 8 and cy
    // 40 the left edge is at -8, the top at 40 and the bottom at 40 - 16 = 24.
    frame(0);
    // Upright, x -8 .. 8 and y 24 .. 40 around the origin.
    EXPECT_TRUE(rgbNear(pixel({34, 77}), kRed));
    EXPECT_TRUE(rgbNear(pixel({45, 77}), kGreen));
    EXPECT_TRUE(rgbNear(pixel({34, 66}), kBlue));
    EXPECT_TRUE(rgbNear(pixel({45, 66}), kWhite));

    // A rectangle of the texture: its bottom-right quadrant, x 0 .. 8 and y 24 .. 32.
    run("c:setImage('photo', picture, {cx = 0, cy = 32, x = 8, y = 8, w = 8, h = 8})");
    // 0.05 s is 1.2 frames at 24 a second, so the motion reaches a new frame and the quads are
    // rebuilt with the changed picture. The two black points lie inside the first picture but
    // outside the smaller one, at -4, 28 and 4, 37 from the origin.
    frame(0.05f);
    EXPECT_TRUE(rgbNear(pixel({44, 68}), kWhite));
    EXPECT_TRUE(rgbNear(pixel({36, 68}), kBlack));
    EXPECT_TRUE(rgbNear(pixel({44, 77}), kBlack));

    // The same picture on a second layer; the badge layer stands 30 to the right.
    run("c:setQuad('badge', 'photo', 0, 32)");
    // Rectangle and pivot match those on photo, so the white point is (44, 68) moved by the
    // badge's 30.
    frame(0.05f);
    EXPECT_TRUE(rgbNear(pixel({74, 68}), kWhite));

    run("c:clearImagesAndQuads()");
    frame(0.05f);
    EXPECT_TRUE(rgbNear(pixel({44, 68}), kBlack));
    EXPECT_TRUE(rgbNear(pixel({74, 68}), kBlack));

    // A rotated placement shows upright too; missing fields read as 0.
    run("c:setImage('badge', picture, {cx = 8, cy = 40, w = 16, h = 16})");
    frame(0.05f);
    // This point is -6, 37 from the badge's origin at (70, 40), in the top left quadrant. If the
    // turn in the atlas were not undone, another colour would show here.
    EXPECT_TRUE(rgbNear(pixel({64, 77}), kRed));
    EXPECT_TRUE(rgbNear(pixel({75, 66}), kWhite));
}

TEST_F(LuaCharacterTest, SameObjectSameValueAndScriptsKeepWhatTheyHold) {
    // Asking twice for the same object has to give values that compare equal, so that scripts can
    // recognise a character, part or motion with ==. The child handed back by the scene must also
    // offer setMotion, which a plain Node value would not.
    run(R"(
        c = dressed(64, 30, 'stand')
        assert(scene:getChildren()[1] == c, 'the scene hands back the same value')
        assert(scene:getChildren()[1].setMotion, 'as a VornCharacter')
        assert(VornCharacterSystem.sharedSystem() == sys and VornCharacterSystem:sharedSystem() == sys)
        assert(VornCharacter.character == VornCharacter.character and VornCharacter.setPosition == Node.setPosition)
        motion = sys:getDanceInfo('stand')
        assert(sys:getDanceInfo('stand') == motion)
        part = sys:getVornCharacterPart(2, 'body')
        assert(part and sys:getVornCharacterPart(2, 'body') == part)
        assert(sys:getVornCharacterPart(2, 'no such part') == nil)
        indices = sys:GetIndexBuffer()
        assert(indices == sys:GetIndexBuffer())
    )");
    EXPECT_EQ(eval("tostring(part):match('^VornCharacterPart: ') ~= nil"), "true");
    EXPECT_EQ(eval("tostring(motion):match('^MotionInfo: ') ~= nil"), "true");
    lua_State* L = m_engine->getLuaState();
    lua_getglobal(L, "indices");
    // Light userdata is a bare address: Lua owns nothing through it, and two of them are equal
    // when the addresses are.
    EXPECT_EQ(lua_type(L, -1), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_touserdata(L, -1), VornCharacterSystem::sharedSystem()->GetIndexBuffer());
    lua_pop(L, 1);

    // A motion a script holds stays cached; a part it holds lives on, out of the cache.
    run("sys:removeUnusedParts()");
    EXPECT_EQ(eval("sys:getDanceInfo('stand') == motion"), "true");
    EXPECT_EQ(eval("sys:getVornCharacterPart(2, 'body') ~= part"), "true");
    EXPECT_EQ(eval("tostring(part):match('^VornCharacterPart: ') ~= nil"), "true");

    // A character only the script holds goes with its value.
    run("c:removeFromParent() c = nil collectgarbage() collectgarbage()");
    // removeFromParent ends the scene's hold and the collections end the script's. A reference
    // still waiting in the autorelease pool could keep the character listed, so the pool is
    // drained before looking.
    ve::AutoreleasePool::current().drain();
    EXPECT_TRUE(VornCharacter::characters().empty());
}

TEST_F(LuaCharacterTest, WrongArgumentsRaiseNamingTheFunction) {
    run(R"(
        c = VornCharacter:character({x = 0, y = 0})
        picture = TextureCache:getInstance():addImage('pic.png')
    )");
    struct Case {
        const char* chunk;
        const char* error;
    };
    // In a method call the object is not counted, so the first argument after c: is #1. A wrong
    // object is reported as #1 too, with the class expected, as when getDanceInfo is called with a
    // dot and 'stand' takes the object's place. A missing argument reads "no value", an explicit
    // nil reads "nil". An inherited method carries the name of its own class, so scene:addChild
    // reports Node.
    const Case cases[] = {
        {"VornCharacter:character('here')",
         "bad argument #1 to 'VornCharacter.character' (point table expected, got string)"},
        {"VornCharacter.character()",
         "bad argument #1 to 'VornCharacter.character' (point table expected, got no value)"},
        {"c:setParts('one', 'body')", "bad argument #1 to 'VornCharacter.setParts' (number expected, got string)"},
        {"c:setParts(1)", "bad argument #2 to 'VornCharacter.setParts' (string expected, got no value)"},
        {"c:setMotion({})", "bad argument #1 to 'VornCharacter.setMotion' (string expected, got table)"},
        {"c:setFlip(1)", "bad argument #1 to 'VornCharacter.setFlip' (boolean expected, got number)"},
        {"c:setColor('red')", "bad argument #1 to 'VornCharacter.setColor' (colour table expected, got string)"},
        {"c:hitTest(1, 2)", "bad argument #1 to 'VornCharacter.hitTest' (point table expected, got number)"},
        {"c:setImage('photo', 'pic.png', {})",
         "bad argument #2 to 'VornCharacter.setImage' (Texture2D expected, got string)"},
        {"c:setImage('photo', picture, 5)",
         "bad argument #3 to 'VornCharacter.setImage' (VornImageInfo table expected, got number)"},
        {"c:setQuad('badge', 'photo', 'x', 0)",
         "bad argument #3 to 'VornCharacter.setQuad' (number expected, got string)"},
        {"VornCharacter.createAtlas(sys)",
         "bad argument #1 to 'VornCharacter.createAtlas' (VornCharacter expected, got VornCharacterSystem)"},
        {"VornCharacter.setMotion(Node:create(), 'stand')",
         "bad argument #1 to 'VornCharacter.setMotion' (VornCharacter expected, got Node)"},
        {"sys:loadLayerListBuffer(nil)",
         "bad argument #1 to 'VornCharacterSystem.loadLayerListBuffer' (string expected, got nil)"},
        {"sys:loadLayerListBuffer('a', 'all')",
         "bad argument #2 to 'VornCharacterSystem.loadLayerListBuffer' (number expected, got string)"},
        {"sys:loadLayerListCompressedBuffer({})",
         "bad argument #1 to 'VornCharacterSystem.loadLayerListCompressedBuffer' (string expected, got table)"},
        {"sys:loadAdhocLayerList()",
         "bad argument #1 to 'VornCharacterSystem.loadAdhocLayerList' (string expected, got no value)"},
        {"sys:loadAdhocLayerList(adhocText, nil, {})",
         "bad argument #3 to 'VornCharacterSystem.loadAdhocLayerList' (string expected, got table)"},
        {"sys:getVornCharacterPart('body')",
         "bad argument #1 to 'VornCharacterSystem.getVornCharacterPart' (number expected, got string)"},
        {"VornCharacterSystem.getDanceInfo('stand')",
         "bad argument #1 to 'VornCharacterSystem.getDanceInfo' (VornCharacterSystem expected, got string)"},
        {"sys:getLayerName('body')",
         "bad argument #1 to 'VornCharacterSystem.getLayerName' (number expected, got string)"},
        {"scene:addChild(sys)", "bad argument #1 to 'Node.addChild' (Node expected, got VornCharacterSystem)"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(vorn::test::scriptErrorOf(*m_engine, c.chunk), HasSubstr(c.error)) << c.chunk;
}

TEST_F(LuaCharacterTest, CharactersLookTheSameAfterTheSurfaceIsMadeAgain) {
    // Gives the characters a colour, a flip and a run-time picture, all of which have to come back
    // after the new surface without help from the script.
    run(R"(
        assert(sys:loadAdhocLayerList(adhocText, nil, 'adhoc'))
        dancer = dressed(40, 20, 'stand')
        dancer:setColor({r = 255, g = 255, b = 128})
        holder = dressed(100, 70, 'pictures')
        holder:setFlip(true)
        holder:setImage('photo', TextureCache:getInstance():addImage('pic.png'), {cx = 8, cy = 16, w = 16, h = 16})
    )");
    frame(0);
    struct Probe {
        Vec2 at;
        Color4B expected;
    };
    // The tint leaves red and green alone and scales blue: 136 x 128 / 255 is about 68.
    const Color4B tintedShadow{136, 136, 68, 255};
    // The dancer's points count from (40, 20) and the holder's from (100, 70). With cx 8 and cy 16
    // the holder's picture covers x 92 .. 108 and y 70 .. 86, so (100, 100) lies above it and
    // stays black.
    const Probe probes[] = {
        // the tinted dancer: body, head, arms, shadow
        {{40, 40}, kRed},
        {{40, 70}, kGreen},
        {{20, 50}, {0, 0, 128, 255}},
        {{60, 50}, {255, 255, 128, 255}},
        {{5, 22}, tintedShadow},
        {{70, 30}, tintedShadow},
        // the flipped holder's picture, mirrored: green top left, red top right
        {{94, 83}, kGreen},
        {{105, 83}, kRed},
        {{94, 72}, kWhite},
        {{105, 72}, kBlue},
        {{120, 60}, kGrey},
        {{100, 100}, kBlack},
    };
    // The first pass proves the points and colours on the old surface, so that a mismatch in the
    // second one points to the rebuilding.
    for (const Probe& p : probes)
        EXPECT_TRUE(rgbNear(pixel(p.at), p.expected)) << "before, at " << p.at.x << "," << p.at.y;

    loseContext();
    GameSurfaceCreated();  // what the renderer's new surface runs: atlases dropped, textures reloaded, atlases rebuilt
    frame(0);
    for (const Probe& p : probes)
        EXPECT_TRUE(rgbNear(pixel(p.at), p.expected)) << "after, at " << p.at.x << "," << p.at.y;

    // The dancer's tint still applies to the new part: its blue of 255 becomes 128.
    run("dancer:setParts(2, 'body_blue') dancer:createAtlas()");
    frame(0);
    EXPECT_TRUE(rgbNear(pixel({40, 40}), {0, 0, 128, 255})) << "the script's characters go on working";
}

}  // namespace
