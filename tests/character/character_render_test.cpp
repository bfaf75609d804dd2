// Atlases and characters with real GL: texels read back from the atlas, pixels from the screen.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/character_atlas.h"
#include "character/character_node.h"
#include "character/character_system.h"
#include "engine/app/director.h"
#include "engine/gl/gl_ext.h"
#include "engine/nodes/scene.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "tests/character/character_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

using namespace chartest;
using ve::Color4B;
using ve::Vec2;
using vorn::test::colorNear;

namespace {

// Texel (x, y) of a texture, row 0 being the first row uploaded, through a framebuffer.
Color4B texelAt(ve::Texture2D* texture, int x, int y) {
    // Reads a single texel by attaching the texture to a temporary framebuffer. Framebuffer row 0
    // is texture row v = 0, where the first uploaded row sits, so y needs no flipping.
    const ve::gl::FramebufferApi& fbo = ve::gl::fbo();
    // The binding is saved because callers may have the window or a framebuffer of their own
    // bound, and their later drawing and pixel reads must reach it.
    const GLint old = ve::gl::currentFramebuffer();
    GLuint fb = 0;
    fbo.genFramebuffers(1, &fb);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    fbo.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture->getName(), 0);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not compile in
    // a function that returns a colour.
    EXPECT_EQ(fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    uint8_t px[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA with unsigned bytes is the pair ES accepts for every framebuffer, so a 4444 texture is
    // read as eight bits per channel: nibble 8 comes back as about 136.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(old));
    fbo.deleteFramebuffers(1, &fb);
    return Color4B(px[0], px[1], px[2], px[3]);
}

// Gives each test a running scene and the dressed parts already written to the package folder.
// Tests add further parts and motions there before asking for them by name, since parts, motions
// and missing motions are looked up by file name.
class CharacterRenderTest : public CharacterGLTest {
protected:
    void SetUp() override {
        CharacterGLTest::SetUp();
        m_scene = ve::Scene::create();
        ve::Director::getInstance()->runWithScene(m_scene);
        writeDressedParts(package());
    }

    // A dressed character in the scene at `position`, atlas made, motion set.
    VornCharacter* addCharacter(const Vec2& position, const std::string& motion = "stand") {
        // Fills slots 1 to 3 and leaves slots 0 and 4 empty. The slots are set before createAtlas,
        // which builds the texture from them; a slot changed later needs another createAtlas
        // before its pixels show.
        VornCharacter* c = VornCharacter::character(position);
        c->setParts(1, "arms");
        c->setParts(2, "body");
        c->setParts(3, "head");
        EXPECT_TRUE(c->createAtlas());
        // An empty name leaves the character without a motion, a state in which it draws nothing
        // at all, not even the shadow.
        if (!motion.empty()) c->setMotion(motion);
        m_scene->addChild(c);
        return c;
    }

    // Set anew in SetUp for every test; this raw pointer holds no reference of its own.
    ve::Scene* m_scene = nullptr;
};

// Gives each of the slots 0 to 4 a part in its own colour at the corner of that slot's area, then
// reads the atlas back. A part copied to a wrong place, or with its rows reversed, puts the wrong
// colour under at least one probe.
TEST_F(CharacterRenderTest, PartsLandAtTheirSlotSpots) {
    const Color4B colours[5] = {kRed, kGreen, kBlue, kWhite, kCyan};
    const int layers[5] = {kClothTrim, kArmLeft, kBody, kHead, kClothTop};
    VornCharacterAtlas atlas;
    for (int slot = 0; slot < 5; ++slot) {
        const AtlasArea& a = kAtlasSlotAreas[slot];
        // A 6 x 4 block at the spot and a 2 x 2 marker 10 right and 6 down of it.
        writePart(package(), "slot" + std::to_string(slot), slot,
                  {{{layers[slot], 0, 0, 6, 4, a.x, a.y}, colours[slot]},
                   {{kBadge, 0, 0, 2, 2, a.x + 10, a.y + 6}, kMagenta}});
        // setParts looks the part up by name, so its file has to be written first.
        atlas.setParts(slot, "slot" + std::to_string(slot));
    }
    ASSERT_TRUE(atlas.createAtlas());
    ve::Texture2D* texture = atlas.getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelFormat(), ve::PixelFormat::kRGBA4444);
    EXPECT_EQ(texture->getPixelsWide(), 512);
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const AtlasArea& a = kAtlasSlotAreas[slot];
        // The block covers columns 0 to 5 and rows 0 to 3 of the area, so this probe and the next
        // are its opposite corners. The marker covers columns 10 and 11, rows 6 and 7; (8, 5) lies
        // between the two and must have stayed clear.
        EXPECT_TRUE(colorNear(texelAt(texture, a.x, a.y), colours[slot]));
        EXPECT_TRUE(colorNear(texelAt(texture, a.x + 5, a.y + 3), colours[slot]));
        EXPECT_TRUE(colorNear(texelAt(texture, a.x + 10, a.y + 6), kMagenta)) << "rows run toward growing v";
        EXPECT_TRUE(colorNear(texelAt(texture, a.x + 11, a.y + 7), kMagenta));
        EXPECT_TRUE(colorNear(texelAt(texture, a.x + 8, a.y + 5), kClear));
    }
    EXPECT_TRUE(colorNear(texelAt(texture, 256, 368), kGrey)) << "slot 5: the effect part's shadow";
    EXPECT_TRUE(colorNear(texelAt(texture, 383, 463), kYellow)) << "and its board";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Covers two troubles in one build: a part reaching past the right edge of the texture and a part
// whose file can no longer be decoded. Neither may stop the rest of the atlas from being filled.
TEST_F(CharacterRenderTest, OversizedPartsAreClippedAndMissingOnesSkipped) {
    // 200 wide from x 370: the right 58 columns would fall off the texture.
    writePart(package(), "wide", 0,
              {{{kClothTrim, 0, 0, 200, 3, 370, 0}, kBlue}, {{kClothTop, 0, 0, 1, 1, 370, 5}, kRed}});
    // A good file at first, so that setParts succeeds below and the failure comes up only when the
    // atlas is made.
    writePart(package(), "gone", 3, {{{kHead, 0, 0, 4, 4, 307, 0}, kGreen}});
    VornCharacterAtlas atlas;
    atlas.setParts(0, "wide");
    atlas.setParts(3, "gone");
    package().write("charAtlas/gone.png", "");  // unreadable by the time the atlas is made
    // Empties the part cache. Otherwise createAtlas could use the picture decoded during setParts
    // and would not notice that the file has changed.
    VornCharacterSystem::sharedSystem()->removeUnusedParts();
    // Capturing starts after setParts, so the single message counted below comes from createAtlas.
    vorn::test::LogCapture log;
    // False reports that some part failed, not that there is no atlas: the texture exists and
    // holds the other slots.
    EXPECT_FALSE(atlas.createAtlas()) << "a part did not load";
    ASSERT_NE(atlas.getTexture(), nullptr) << "the atlas is built without it";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing uploaded outside 512 x 512";
    // Column 511 is the last one of the texture and row 2 the last of the block's three rows. From
    // x 370, 512 - 370 = 142 columns fit. The red texel at row 5 would shift if the copy stepped
    // through the source by 142 pixels instead of the picture's full width.
    EXPECT_TRUE(colorNear(texelAt(atlas.getTexture(), 511, 2), kBlue));
    EXPECT_TRUE(colorNear(texelAt(atlas.getTexture(), 370, 5), kRed)) << "rows after the clipped ones line up";
    EXPECT_EQ(log.count("load image failed: charAtlas/gone.png"), 1u) << "the slot is skipped";
    // Slot 5 is numbered above the failed slot 3 and still has its pixels, so one bad part does
    // not end the work.
    EXPECT_TRUE(colorNear(texelAt(atlas.getTexture(), 256, 368), kGrey));
}

// Follows a 16 x 16 picture of four coloured quadrants from its file into the atlas, once plain
// and once rotated, and from there to the screen. The rotation is applied on the way into the
// atlas and undone by the quad's texture corners, so both copies show upright.
TEST_F(CharacterRenderTest, RunTimePicturesAreDrawnAtTheirPlacementsUpright) {
    // Without placements setImage finds no area for a layer and drops the picture.
    world().loadPlacements();
    ASSERT_TRUE(vorn::test::writeFile(package().path() + "pic.png", vorn::test::encodeRgbaPng(16, 16, quadrants())));
    ve::Texture2D* picture = ve::TextureCache::getInstance()->addImage("pic.png");
    ASSERT_NE(picture, nullptr);
    VornImageInfo info;
    // The pivot (8, 16) is the middle of the picture's bottom edge, counted from its top left
    // corner with y downwards.
    info.cx = 8, info.cy = 16, info.w = 16, info.h = 16;

    VornCharacterAtlas atlas;
    // With a texture already there, each setImage below draws its picture into the atlas at once.
    ASSERT_TRUE(atlas.createAtlas());
    atlas.setImage("photo", picture, info);  // area 324 .. 339 x 404 .. 419
    atlas.setImage("badge", picture, info);  // rotated: 16 columns by 16 rows from (324, 430)
    // From here on the test checks that the render pass cleaned up after itself: no pass open, the
    // window's framebuffer bound and the viewport back at the window's size. A leftover atlas
    // viewport would misplace the next frame.
    EXPECT_FALSE(atlas.isRendering());
    EXPECT_EQ(ve::gl::currentFramebuffer(), 0) << "the window's framebuffer is bound again";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);

    ve::Texture2D* t = atlas.getTexture();
    // Plain: the area starts at (324, 404) and is 16 wide and high, so its corners are texels 324
    // and 339 across, 404 and 419 down.
    EXPECT_TRUE(colorNear(texelAt(t, 324, 404), kRed)) << "the picture's top row at the area's first row";
    EXPECT_TRUE(colorNear(texelAt(t, 339, 404), kGreen));
    EXPECT_TRUE(colorNear(texelAt(t, 324, 419), kBlue));
    EXPECT_TRUE(colorNear(texelAt(t, 339, 419), kWhite));
    // Turned: the top row runs up the first column, the way the quad's texture corners say.
    EXPECT_TRUE(colorNear(texelAt(t, 324, 445), kRed));
    // The top right corner of the picture. In a rotated area the picture's x runs towards smaller
    // v: its left edge is at v = 430 + 16 = 446, so in texel row 445, and its right edge in row
    // 430.
    EXPECT_TRUE(colorNear(texelAt(t, 324, 430), kGreen));
    EXPECT_TRUE(colorNear(texelAt(t, 339, 445), kBlue));
    EXPECT_TRUE(colorNear(texelAt(t, 339, 430), kWhite));
    EXPECT_TRUE(colorNear(texelAt(t, 370, 450), kYellow)) << "the rest of the board stays";
    EXPECT_TRUE(colorNear(texelAt(t, 256, 368), kGrey));

    // On screen, through a character whose motion shows both layers.
    writeMotion(package(), "pictures",
                repeatedFrames(1, {record("photo"), record("badge", Matrix::affine(1, 0, 0, 1, 30, 0))}));
    // This character has an atlas of its own, so the pictures given to the one above have to be
    // set again here.
    VornCharacter* c = addCharacter({40, 40}, "pictures");
    c->setImage("photo", picture, info);
    c->setImage("badge", picture, info);
    // The plain copy covers x 32 to 48 and y 40 to 56 around the node at (40, 40), so (34, 53) is
    // in its top left quadrant. The other copy is moved 30 to the right, which takes that probe to
    // (64, 53).
    frame();
    // Pivot (8, 16): the picture's bottom edge sits on the origin, its top 16 above.
    EXPECT_TRUE(rgbNear(pixelAt(34, 53), kRed));
    EXPECT_TRUE(rgbNear(pixelAt(45, 53), kGreen));
    EXPECT_TRUE(rgbNear(pixelAt(34, 42), kBlue));
    EXPECT_TRUE(rgbNear(pixelAt(45, 42), kWhite));
    EXPECT_TRUE(rgbNear(pixelAt(64, 53), kRed)) << "the rotated copy shows upright too";
    EXPECT_TRUE(rgbNear(pixelAt(75, 42), kWhite));
}

// Draws the same character plain, tinted and flipped and compares the same screen spots each time.
TEST_F(CharacterRenderTest, CharacterDrawsItsLayersWithTintAndFlip) {
    // One spot with the colour expected there in each variant. The last probe lies above the head,
    // where the background must stay black.
    struct Probe {
        Vec2 at;  // node space
        Color4B plain, tinted, flipped;
    };
    // Tint (255, 0, 0): white turns red, green turns black. Flipped, left and right swap.
    const Probe probes[] = {
        {{0, 20}, kRed, kRed, kRed},                 // body
        {{0, 50}, kGreen, {0, 0, 0, 255}, kGreen},   // head
        {{-20, 30}, kBlue, {0, 0, 0, 255}, kWhite},  // left arm
        {{20, 30}, kWhite, kRed, kBlue},             // right arm
        {{-40, 5}, kGrey, {136, 0, 0, 255}, kGrey},  // shadow
        {{0, 70}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
    };
    VornCharacter* c = addCharacter({64, 30});
    // Variant 0 is plain, 1 tinted, 2 flipped. Colour and flip are both set on every pass, so the
    // tint of variant 1 does not carry over into variant 2.
    for (int variant = 0; variant < 3; ++variant) {
        c->setColor(variant == 1 ? ve::Color3B(255, 0, 0) : ve::Color3B(255, 255, 255));
        c->setFlip(variant == 2);
        frame();
        for (const Probe& p : probes) {
            const Color4B expected = variant == 0 ? p.plain : variant == 1 ? p.tinted : p.flipped;
            // The offset is added on the screen and not mirrored with the node. When flipped, the
            // spot 20 left of the node therefore shows the white right arm.
            EXPECT_TRUE(rgbNear(pixelAt(64 + static_cast<int>(p.at.x), 30 + static_cast<int>(p.at.y)), expected))
                << "variant " << variant << " at " << p.at.x << "," << p.at.y;
        }
    }
}

// Placements work in picture space, where y points down, and the result is negated in y for the
// node. With the shift (5, -10) the corner (20, -20) becomes (25, -30) and then (25, 30). The cut
// list's 95, 80 gives (20, -20) because the origin is at (75, 100) on the canvas.
TEST_F(CharacterRenderTest, FramePlacementsTurnPictureSpaceIntoNodeSpace) {
    // The piece (20, -20) .. (40, 10) relative to the origin.
    writePart(package(), "piece", 2, {{{kBody, 95, 80, 20, 30, 0, 0}, kRed}});
    // A frame placement with the first (top left) and fourth (bottom right) corner it must give;
    // these two fix the rectangle.
    struct Case {
        Matrix placement;
        Vec2 first, fourth;  // node space
    };
    const Case cases[] = {
        {Matrix(), {20, 20}, {40, -10}},
        {Matrix::affine(1, 0, 0, 1, 5, -10), {25, 30}, {45, 0}},
        {Matrix::affine(0, 1, -1, 0, 0, 0), {20, -20}, {-10, -40}},  // (x, y) -> (-y, -x)
        {Matrix::affine(2, 0, 0, 0.5f, 0, 0), {40, 10}, {80, -5}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs its own name, because motions are cached by name and a reused one would
        // bring back the frames of the case before.
        const std::string name = "place" + std::to_string(n++);
        writeMotion(package(), name, repeatedFrames(1, {record("body", c.placement)}));
        VornCharacter* character = VornCharacter::character({64, 64});
        character->setParts(2, "piece");
        ASSERT_TRUE(character->createAtlas());
        character->setMotion(name);
        m_scene->addChild(character);
        frame();
        // The draw list starts with the shadow, so the body's quad is at index 1. It is filled
        // while the frame is drawn, hence the frame() above.
        ASSERT_EQ(character->drawQuads().size(), 2u) << name;
        const CharacterQuad& q = character->drawQuads()[1];
        EXPECT_FLOAT_EQ(q.first.x, c.first.x) << name;
        EXPECT_FLOAT_EQ(q.first.y, c.first.y) << name;
        EXPECT_FLOAT_EQ(q.fourth.x, c.fourth.x) << name;
        EXPECT_FLOAT_EQ(q.fourth.y, c.fourth.y) << name;
        EXPECT_FLOAT_EQ(q.first.u, 0) << name << ": texture corners stay";
        // Takes the character out so that the next case has the scene to itself.
        m_scene->removeChild(character);
    }
    // The identity case on screen: x 20 .. 40, y -10 .. 20 around the node at (64, 64).
    writeMotion(package(), "still", repeatedFrames(1, {record("body")}));
    VornCharacter* shown = VornCharacter::character({64, 64});
    shown->setParts(2, "piece");
    shown->createAtlas();
    shown->setMotion("still");
    m_scene->addChild(shown);
    frame();
    // Heights 15 and -8 are inside the piece's range of -10 to 20; 23 is just above it and shows
    // the background.
    EXPECT_TRUE(rgbNear(pixelAt(64 + 30, 64 + 15), kRed));
    EXPECT_TRUE(rgbNear(pixelAt(64 + 30, 64 - 8), kRed));
    EXPECT_TRUE(rgbNear(pixelAt(64 + 30, 64 + 23), {0, 0, 0, 255}));
}

// The draw quads are kept from one frame to the next. A new frame index or createAtlas rebuilds
// them; setParts alone does not, so a changed part keeps its old shape until one of the two
// happens.
TEST_F(CharacterRenderTest, QuadsAreRebuiltOnlyWhenTheFrameChanges) {
    writePart(package(), "body2", 2, {{{kBody, 125, 60, 20, 40, 0, 0}, kBlue}});  // 50 further right
    writeMotion(package(), "two",
                MotionDescription{{{record("body")}, {record("body", Matrix::affine(1, 0, 0, 1, 0, -10))}}});
    VornCharacter* c = addCharacter({64, 30}, "two");
    // Zero seconds: the character is drawn but its motion stays in frame 0.
    frame(0);
    ASSERT_EQ(c->drawQuads().size(), 2u);
    EXPECT_FLOAT_EQ(c->drawQuads()[1].first.x, -10);

    c->setParts(2, "body2");
    frame(0);
    EXPECT_FLOAT_EQ(c->drawQuads()[1].first.x, -10) << "same frame index: the quads of the last rebuild";
    // Motions run at 24 frames a second, so this is frame position 1.5, the middle of frame 1 and
    // well away from a rounding edge.
    c->update(1.5f / 24);  // into the next frame
    frame(0);
    // The cut list x 125 less the origin's 75 gives 50. In y, 60 - 100 = -40 becomes 40 upwards,
    // and the placement's lift makes it 50.
    EXPECT_FLOAT_EQ(c->drawQuads()[1].first.x, 50);
    EXPECT_FLOAT_EQ(c->drawQuads()[1].first.y, 50) << "frame 1 lifts it by 10";

    c->setParts(2, "body");
    // The index is still 1 here, so the new corners can only come from the rebuild that
    // createAtlas makes.
    c->createAtlas();  // rebuilds at once
    frame(0);
    EXPECT_FLOAT_EQ(c->drawQuads()[1].first.x, -10);
    // Height 45 is above the unlifted body's top at 40 and below the lifted one's at 50, so red
    // here shows frame 1 on the screen.
    EXPECT_TRUE(rgbNear(pixelAt(64, 30 + 45), kRed));
}

// A hit needs a point inside the character's box and on one of the quads last drawn. Before the
// first draw only the shadow can answer.
TEST_F(CharacterRenderTest, HitTestsUseTheLastDrawnQuadsInsideTheCharacterBox) {
    writePart(package(), "tall", 0, {{{kClothTop, 65, -120, 20, 220, 370, 0}, kCyan}});  // node y 0 .. 220
    writeMotion(package(), "tall", repeatedFrames(1, {record("body"), record("arm/left"), record("cloth/top")}));
    VornCharacter* c = addCharacter({64, 20}, "tall");
    c->setParts(0, "tall");
    // A second build, since slot 0 was filled after addCharacter had made the atlas.
    c->createAtlas();

    const Vec2 body(0, 20);
    EXPECT_FALSE(c->hitTest(c->convertToWorldSpace(body))) << "never drawn: only the shadow answers";
    EXPECT_TRUE(c->hitTest(c->convertToWorldSpace({-40, 5})));
    frame();

    struct Case {
        Vec2 at;  // node space
        bool hit;
    };
    // The arm spans x -30 to -10 and the body begins at -10; edges count as inside. The shadow is
    // 100 wide, from -50 to 50, so 60 misses it. At height 190 only the tall quad is there to be
    // hit.
    const Case cases[] = {
        {body, true},       {{0, 210}, false},  // on the tall quad, but above the character's box
        {{0, 190}, true},   {{-10, 30}, true},  // the edge the left arm and the body share
        {{-30, 30}, true},                      // the arm's outer edge
        {{-31, 30}, false}, {{-40, 5}, true},   // shadow
        {{60, 30}, false},
    };
    for (const Case& k : cases) EXPECT_EQ(c->hitTest(c->convertToWorldSpace(k.at)), k.hit) << k.at.x << "," << k.at.y;

    // World points go through the whole transform: flipped and scaled, the arm is on the right.
    c->setFlip(true);
    // No frame is drawn after this: the quads are in node space, so only the conversion of the
    // point changes. World (84, 80) is (20, 60) from the node; undoing the flip and the doubled
    // height gives (-20, 30), which is on the left arm.
    c->setScaleY(2);
    EXPECT_TRUE(c->hitTest({64 + 20, 20 + 60}));
    EXPECT_FALSE(c->hitTest({64 - 20, 20 + 60}));
}

// Counts GL draw calls for characters with a motion, without one, with a motion that has no
// frames, and without an atlas texture.
TEST_F(CharacterRenderTest, OneDrawCallPerCharacterAndNoneWithoutAMotion) {
    for (int i = 0; i < 3; ++i) addCharacter({20.0f + 40 * i, 30});
    VornCharacter* idle = addCharacter({64, 100}, "");
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 3u) << "five quads each, one call each; the idle one draws nothing";
    EXPECT_TRUE(rgbNear(pixelAt(64 - 40, 100 + 5), {0, 0, 0, 255})) << "not even its shadow";

    // An unknown name still gives a motion, one with no frames. That is enough for the shadow to
    // be drawn, which adds the fourth call.
    idle->setMotion("no such motion");
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 4u);
    EXPECT_EQ(idle->drawQuads().size(), 1u) << "a motion without frames shows the shadow alone";
    EXPECT_TRUE(rgbNear(pixelAt(64 - 40, 100 + 5), kGrey));
    EXPECT_TRUE(rgbNear(pixelAt(64, 100 + 30), {0, 0, 0, 255}));

    // Has a motion but createAtlas was not called, so the count stays at the four of the other
    // characters.
    VornCharacter* bare = VornCharacter::character({64, 64});
    bare->setMotion("stand");
    m_scene->addChild(bare);
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(ve::gl::drawCallCount(), 4u) << "no atlas texture yet: nothing to draw from";
}

// One shadow and 99 layer quads fill the draw list; the records beyond that are left out and the
// rest still goes out in one call.
TEST_F(CharacterRenderTest, AFrameDrawsAtMostNinetyNineLayerQuads) {
    MotionFrameDescription crowded;
    // The skipped record must not use up one of the 99 places; if it did, the last quad below
    // would be 97 up instead of 98.
    crowded.push_back(record("not a layer"));  // id 0: no quad, skipped
    for (int i = 0; i < 120; ++i)
        crowded.push_back(record("body", Matrix::affine(1, 0, 0, 1, 0, static_cast<float>(-i))));
    writeMotion(package(), "crowded", repeatedFrames(1, crowded));
    VornCharacter* c = addCharacter({64, 0}, "crowded");
    ve::gl::resetDrawCallCount();
    frame();
    EXPECT_EQ(c->drawQuads().size(), static_cast<size_t>(VornCharacterSystem::kMaxDrawQuads));
    // Record i lifts the body, whose top is at 40, by i. Counting from 0, the 99th has i = 98, so
    // its top is at 138.
    EXPECT_FLOAT_EQ(c->drawQuads().back().first.y, 40 + 98) << "the 99th layer quad is the last";
    EXPECT_EQ(ve::gl::drawCallCount(), 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Compares screen and atlas before and after the GL context is replaced. Pixels from part files
// and the picture drawn in at run time must both come back without the character being set up
// again.
TEST_F(CharacterRenderTest, AtlasesAndPicturesComeBackAfterAContextLoss) {
    world().loadPlacements();
    ASSERT_TRUE(vorn::test::writeFile(package().path() + "pic.png", vorn::test::encodeRgbaPng(16, 16, quadrants())));
    writeMotion(package(), "dressed",
                repeatedFrames(1, {record("body"), record("head"), record("arm/left"), record("arm/right"),
                                   record("photo", Matrix::affine(1, 0, 0, 1, 0, -70))}));
    VornCharacter* c = addCharacter({64, 20}, "dressed");
    VornImageInfo info;
    info.cx = 8, info.cy = 16, info.w = 16, info.h = 16;
    c->setImage("photo", ve::TextureCache::getInstance()->addImage("pic.png"), info);
    frame();
    // Body, head, both arms and shadow, then the picture's four quadrants, then a background spot.
    // The picture's bottom edge is 70 above the node at y 20, so it covers y 90 to 106.
    const std::vector<Vec2> probes = {{64, 40},  {64, 70},  {44, 50}, {84, 50}, {24, 22},
                                      {58, 102}, {70, 102}, {58, 93}, {70, 93}, {64, 115}};
    std::vector<Color4B> before;
    for (const Vec2& p : probes) before.push_back(pixelAt(static_cast<int>(p.x), static_cast<int>(p.y)));
    EXPECT_TRUE(rgbNear(before[5], kRed)) << "the picture shows above the head";
    // The last texel of the photo's area, which holds the run-time picture and not the effect
    // part's board.
    const Color4B texelBefore = texelAt(c->atlas().getTexture(), 339, 419);

    // The atlas textures are dropped while their context still exists. After the loss the cached
    // textures are reloaded before the atlases are made again, because the picture is drawn into
    // the new atlas from its cached texture.
    VornCharacter::removeAllAtlasTextures();
    EXPECT_EQ(c->atlas().getTexture(), nullptr);
    loseContext();
    ve::TextureCache::getInstance()->reloadAllTextures();
    VornCharacter::recreateAllAtlas();
    frame();
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_TRUE(colorNear(pixelAt(static_cast<int>(probes[i].x), static_cast<int>(probes[i].y)), before[i]))
            << "at " << probes[i].x << "," << probes[i].y;
    EXPECT_TRUE(colorNear(texelAt(c->atlas().getTexture(), 339, 419), texelBefore));
}

// A render pass that cannot start must leave GL as it found it: the same framebuffer bound and the
// same matrix stack depth.
TEST_F(CharacterRenderTest, AnIncompleteFramebufferRestoresTheBindingAndStartsNothing) {
    VornCharacterAtlas atlas;
    ASSERT_TRUE(atlas.createAtlas());
    loseContext();  // the atlas still names a texture of the old context: it cannot be attached
    const ve::gl::FramebufferApi& fbo = ve::gl::fbo();
    GLuint outer = 0;
    // A framebuffer other than the window's is bound, so that putting back 0 would not pass for
    // putting back the caller's binding.
    fbo.genFramebuffers(1, &outer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, outer);
    // A pass that pushed its matrices before failing, or an end without a begin that popped them,
    // would show as a changed depth.
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);

    vorn::test::LogCapture log;
    EXPECT_FALSE(atlas.prepareRenderToTexture());
    EXPECT_FALSE(atlas.isRendering());
    EXPECT_EQ(ve::gl::currentFramebuffer(), static_cast<GLint>(outer)) << "the saved binding is back";
    ve::Sprite* sprite = ve::Sprite::create();
    atlas.renderToAtlas(sprite, 1);  // tries once more, does not end a pass that never began
    EXPECT_EQ(ve::gl::currentFramebuffer(), static_cast<GLint>(outer));
    // One message from prepareRenderToTexture and one from the attempt inside renderToAtlas.
    EXPECT_EQ(log.count("ccglCheckFramebufferStatus: "), 2u);
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depth);
    // glGetError hands out one recorded error per call, so it is repeated until none is left over
    // from the failed attachment.
    while (glGetError() != GL_NO_ERROR) {
    }
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
    fbo.deleteFramebuffers(1, &outer);
}

}  // namespace
