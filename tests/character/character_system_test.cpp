// The character system without GL: cut lists, parts and their cache, motions, placements,
// the atlas's layer table, frame choice and the hit-test geometry.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "character/character_atlas.h"
#include "character/character_node.h"
#include "character/character_system.h"
#include "character/cut_list.h"
#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/textures/image.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "tests/character/character_fixture.h"
#include "tests/support/log_capture.h"

using namespace chartest;

namespace {

// Compares position and texture coordinates of one corner. Callers write u and v as texel / 512,
// the atlas being 512 wide and high.
void expectCorner(const QuadCorner& c, float x, float y, float u, float v) {
    EXPECT_FLOAT_EQ(c.x, x);
    EXPECT_FLOAT_EQ(c.y, y);
    EXPECT_FLOAT_EQ(c.u, u);
    EXPECT_FLOAT_EQ(c.v, v);
}

// Pins the reading of cut list text: a line with fewer than seven fields gives no entry, an empty
// field reads as 0, and numbers outside the int range stop at its limits.
TEST(CutList, ReadsSevenIntegersPerLineAndSkipsShorterLines) {
    struct Case {
        const char* text;
        std::vector<CutListEntry> entries;
    };
    const Case cases[] = {
        {"12,95,80,20,30,100,40", {{12, 95, 80, 20, 30, 100, 40}}},
        {"1,2,3,4,5,6,7\n", {{1, 2, 3, 4, 5, 6, 7}}},  // the empty line after the final LF
        {"1,2,3\n\n4,5,6,7,8,9,10", {{4, 5, 6, 7, 8, 9, 10}}},
        {" 7, -3,+4,5px,,6,9,extra", {{7, -3, 4, 5, 0, 6, 9}}},  // atoi's reading; fields past the seventh ignored
        {"99999999999,-99999999999,1,1,1,1,1", {{INT_MAX, INT_MIN, 1, 1, 1, 1, 1}}},  // clamped, not undefined
        {"", {}},
        {"\n\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCutList(c.text), c.entries) << c.text;

    const std::vector<CutListEntry> entries = {{1, 2, 3, 4, 5, 6, 7}, {-8, 9, 10, 11, 12, 13, 14}};
    // Lines are joined by a line feed with none at the end. The -8 takes a negative field through
    // the round trip.
    EXPECT_EQ(formatCutList(entries), "1,2,3,4,5,6,7\n-8,9,10,11,12,13,14");
    EXPECT_EQ(parseCutList(formatCutList(entries)), entries);
}

// The pivot moves the corners: x runs from -10 to 40 - 10 = 30, y from -20 to 30 - 20 = 10.
// Rotation leaves these positions alone and changes only which texel each corner takes.
TEST(RunTimePictureQuad, PlainAndRotatedTurnOnlyTheTexture) {
    // cx 10, cy 20, w 40, h 30 placed at (300, 400).
    const CharacterQuad plain = makeQuad(10, 20, 300, 400, 40, 30, false);
    expectCorner(plain.first, -10, -20, 300 / 512.f, 400 / 512.f);
    expectCorner(plain.second, 30, -20, 340 / 512.f, 400 / 512.f);
    expectCorner(plain.third, -10, 10, 300 / 512.f, 430 / 512.f);
    expectCorner(plain.fourth, 30, 10, 340 / 512.f, 430 / 512.f);

    const CharacterQuad rotated = makeQuad(10, 20, 300, 400, 40, 30, true);
    // Stored turned, the picture takes its width of 40 along v and its height of 30 along u. Its
    // left edge is at v = 400 + 40 = 440 and its right edge at 400, while u goes from 300 at the
    // top to 330 at the bottom.
    expectCorner(rotated.first, -10, -20, 300 / 512.f, 440 / 512.f);
    expectCorner(rotated.second, 30, -20, 300 / 512.f, 400 / 512.f);
    expectCorner(rotated.third, -10, 10, 330 / 512.f, 440 / 512.f);
    expectCorner(rotated.fourth, 30, 10, 330 / 512.f, 400 / 512.f);
}

// Corners run top left, top right, bottom left, bottom right, not around the outline, so a test
// that walks the edges has to go first, second, fourth, third.
TEST(QuadHitTest, PointsOnEdgesAreInsideAndDegenerateQuadsHoldNothing) {
    CharacterQuad square;  // node space, y up: first top-left as the node draws it
    square.first = {0, 10, 0, 0};
    square.second = {10, 10, 0, 0};
    square.third = {0, 0, 0, 0};
    square.fourth = {10, 0, 0, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ve::Vec2 point;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},   {{0, 5}, true},   {{10, 5}, true},  {{5, 0}, true},   {{5, 10}, true},
        {{-1, 5}, false}, {{11, 5}, false}, {{5, -1}, false}, {{5, 11}, false}, {{nan, 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPtInQuad(square, c.point), c.inside) << c.point.x << "," << c.point.y;

    const CharacterQuad collapsed;  // every corner at the origin
    // Every cross product is zero here, as it is for a point on an edge. Since edges count as
    // inside, a quad without area has to be ruled out separately.
    EXPECT_FALSE(isPtInQuad(collapsed, {0, 0}));
    // A cross product that comes out as NaN is reported as 0.
    EXPECT_EQ(Cross({0, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, nan}), 0);
}

// A test with the shared world: package folder, layer list, effect part; no GL.
class CharacterSystemTest : public ::testing::Test {
protected:
    // The world is a member with an initializer and so exists before SetUp; the count taken here
    // includes whatever it already holds.
    void SetUp() override { m_live = ve::Ref::liveObjects(); }
    void TearDown() override {
        // Objects waiting in the autorelease pool still count as live, so the pool is drained, and
        // director and world are taken down, before the checks for leftover characters and
        // objects.
        ve::AutoreleasePool::current().drain();
        ve::Director::destroyInstance();
        m_world.reset();
        EXPECT_TRUE(VornCharacter::characters().empty());
        EXPECT_EQ(ve::Ref::liveObjects(), m_live) << "objects leaked";
    }
    const vorn::test::TempDir& package() const { return m_world->package(); }
    VornCharacterSystem* system() const { return VornCharacterSystem::sharedSystem(); }

    int64_t m_live = 0;
    // Built together with the fixture, so derived fixtures and test bodies can use package() and
    // system() right away.
    std::unique_ptr<CharacterWorld> m_world = std::make_unique<CharacterWorld>();
};

// Layer ids start at 1 and 0 means no such layer. The count includes the 0, so two names give 3,
// and ids from 1 to count - 1 are valid.
TEST_F(CharacterSystemTest, LayerListQueries) {
    const char two[] = "first\nsecond";
    // The size leaves out the literal's closing zero byte, which would otherwise become part of
    // the last name.
    ASSERT_TRUE(system()->loadLayerListBuffer(two, sizeof two - 1));
    EXPECT_EQ(system()->getLayerCount(), 3);
    EXPECT_EQ(system()->getLayerIdFromName("second"), 2);
    EXPECT_EQ(system()->getLayerIdFromName(""), 0);
    EXPECT_EQ(system()->getLayerName(1), "first");
    const unsigned char notZlib[] = {1, 2, 3};
    // These bytes are not a zlib stream, yet the call answers true and the count below is
    // unchanged: true here does not mean that a new list was read.
    EXPECT_TRUE(system()->loadLayerListCompressedBuffer(notZlib, sizeof notZlib)) << "the previous list stays";
    EXPECT_EQ(system()->getLayerCount(), 3);
}

// Follows a cut list line to the corners of its quad, first for an ordinary slot and then for the
// effect slot, where certain layers are enlarged.
TEST_F(CharacterSystemTest, CutListLinesBecomeQuadsAroundTheOrigin) {
    // Eleven layers before "effect/shadow", so the line's layer 12 is the shadow.
    std::string names;
    for (int i = 1; i <= 11; ++i) names += "layer" + std::to_string(i) + "\n";
    names += "effect/shadow\neffect/mop2\n";
    // The list has to be in place before the parts are asked for, because layer ids in a cut list
    // are checked against it as the part is read.
    system()->loadLayerListBuffer(names.data(), names.size());
    writeCutListPart(package(), "plain", "12,95,80,20,30,100,40");
    writeCutListPart(package(), "fx", "12,95,80,20,30,100,40\n13,0,0,10,10,0,0");

    VornCharacterPart* plain = system()->getVornCharacterPart(0, "plain");
    ASSERT_NE(plain, nullptr);
    const CharacterQuad* q = plain->getQuadList()->find(12);
    ASSERT_NE(q, nullptr);
    // The origin is at (75, 100) on the canvas: 95 - 75 = 20 and 80 - 100 = -20. Adding the size
    // of 20 x 30 gives the far corner (40, 10); in the texture, 100 + 20 = 120 and 40 + 30 = 70.
    expectCorner(q->first, 20, -20, 100 / 512.f, 40 / 512.f);
    expectCorner(q->second, 40, -20, 120 / 512.f, 40 / 512.f);
    expectCorner(q->third, 20, 10, 100 / 512.f, 70 / 512.f);
    expectCorner(q->fourth, 40, 10, 120 / 512.f, 70 / 512.f);

    VornCharacterPart* fx = system()->getVornCharacterPart(kEffectSlot, "fx");
    ASSERT_NE(fx, nullptr);
    const CharacterQuad* shadow = fx->getQuadList()->find(12);
    ASSERT_NE(shadow, nullptr);
    // The shadow is scaled by 100 / 30 in both directions: 20 wide becomes 66.67 and 30 high
    // becomes 100. It is also centred on the origin, so the line's 95, 80 has no effect on where
    // it lies.
    EXPECT_NEAR(shadow->second.x - shadow->first.x, 66.67f, 0.01f);
    EXPECT_NEAR(shadow->third.y - shadow->first.y, 100.0f, 0.001f);
    EXPECT_FLOAT_EQ(shadow->first.x, -shadow->fourth.x) << "centred";
    EXPECT_FLOAT_EQ(shadow->first.y, -shadow->fourth.y);
    EXPECT_FLOAT_EQ(shadow->first.u, 100 / 512.f) << "the texture rectangle is not scaled";
    EXPECT_FLOAT_EQ(shadow->fourth.u, 120 / 512.f);
    EXPECT_FLOAT_EQ(shadow->fourth.v, 70 / 512.f);
    const CharacterQuad* mop = fx->getQuadList()->find(13);
    ASSERT_NE(mop, nullptr);
    // This layer is stretched in x only: 10 becomes 160, a factor of 16, while the height stays
    // 10.
    EXPECT_FLOAT_EQ(mop->second.x - mop->first.x, 160) << "widths take the x scale";
    EXPECT_FLOAT_EQ(mop->third.y - mop->first.y, 10) << "heights take the y scale";

    // The cache key is the name alone: asked for slot 2, the part built for slot 5 comes back.
    EXPECT_EQ(system()->getVornCharacterPart(2, "fx"), fx);
    EXPECT_FLOAT_EQ(fx->getQuadList()->find(12)->first.x, shadow->first.x);
}

// A bad line in a cut list costs only that line: the part still loads, and each unknown id is
// logged.
TEST_F(CharacterSystemTest, DuplicateAndUnknownLayersInACutList) {
    vorn::test::LogCapture log;
    writeCutListPart(package(), "dup",
                     "3,0,0,5,5,0,0\n3,10,10,7,7,20,20\n11,0,0,1,1,0,0\n-1,0,0,1,1,0,0\n4,0,0,2,2,0,0");
    VornCharacterPart* part = system()->getVornCharacterPart(1, "dup");
    ASSERT_NE(part, nullptr);
    const auto& quads = part->getQuadList()->m_quads;
    ASSERT_EQ(quads.size(), 2u) << "layer 3 once, layer 4; ids 11 (the layer count) and -1 dropped";
    // Layer 3 appears with widths 5 and 7; finding 5 shows that the later line did not replace the
    // earlier one.
    EXPECT_FLOAT_EQ(quads.at(3).second.x - quads.at(3).first.x, 5) << "the first quad of a layer stays";
    EXPECT_EQ(log.count("layer id 11 is not in the layer list"), 1u);
    EXPECT_EQ(log.count("layer id -1 is not in the layer list"), 1u);
}

// A part that fails to load is not remembered, so a file that turns up later is found without
// clearing the cache.
TEST_F(CharacterSystemTest, MissingPartIsLoggedAndAskedForAgainNextTime) {
    vorn::test::LogCapture log;
    EXPECT_EQ(system()->getVornCharacterPart(0, "later"), nullptr);
    EXPECT_EQ(log.count("load image failed: charAtlas/later.png"), 1u);
    EXPECT_FALSE(system()->partCache().contains("later"));
    writePart(package(), "later", 0, {{{kBody, 0, 0, 2, 2, 370, 0}, kRed}});
    VornCharacterPart* part = system()->getVornCharacterPart(0, "later");
    ASSERT_NE(part, nullptr);
    EXPECT_NE(part->getQuadList()->find(kBody), nullptr);

    package().write("charAtlas/broken.png", "not a png");
    // A file that exists but cannot be decoded ends the same way as a missing one: a null part and
    // the same message.
    EXPECT_EQ(system()->getVornCharacterPart(0, "broken"), nullptr);
    EXPECT_EQ(log.count("load image failed: charAtlas/broken.png"), 1u);
}

TEST_F(CharacterSystemTest, PartsKeepTheirPixelsAs4444) {
    // With the desired format the decoder narrows; without it the part does, so the atlas can
    // always copy two bytes per pixel. No cut list: the part shows nothing.
    struct Case {
        const char* name;
        std::vector<vorn::test::PngText> texts;
    };
    const Case cases[] = {{"asked", {{"VORN_DesiredFormat", "RGBA4444"}}}, {"plain", {}}};
    for (const Case& c : cases) {
        // Four pixels: opaque red, opaque blue, opaque green and white with alpha 0. The last one
        // tells premultiplied from plain data, which would keep its white as 0xFFF0.
        std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 255, 0};
        ASSERT_TRUE(vorn::test::writeFile(package().path() + "charAtlas/" + c.name + ".png",
                                          vorn::test::encodeRgbaPng(2, 2, rgba, c.texts)));
        VornCharacterPart* part = system()->getVornCharacterPart(0, c.name);
        ASSERT_NE(part, nullptr) << c.name;
        ASSERT_EQ(part->getImage()->getLayout(), ve::Image::Layout::kRGBA4444) << c.name;
        // Two bytes for each of the 2 x 2 pixels, 8 in all.
        EXPECT_EQ(part->imageBytes(), 2u * 2 * 2) << c.name;
        uint16_t px[4];
        std::memcpy(px, part->getImage()->getData(), sizeof px);
        // Red is in the top four bits and alpha in the lowest, so opaque red is 0xF00F and opaque
        // blue 0x00FF.
        EXPECT_EQ(px[0], 0xF00F) << c.name;
        EXPECT_EQ(px[1], 0x00FF) << c.name;
        EXPECT_EQ(px[3], 0x0000) << c.name << ": premultiplied, so a clear pixel is black";
        EXPECT_TRUE(part->getQuadList()->m_quads.empty());
    }
}

// The cache holds 44 parts, so the 45th pushes out the one that went unused the longest. Asking
// for a cached part counts as use.
TEST_F(CharacterSystemTest, CacheEvictsTheLeastRecentlyUsedPart) {
    const int kParts = 45;
    for (int i = 0; i < kParts; ++i) writeCutListPart(package(), "p" + std::to_string(i), "3,0,0,1,1,0,0");
    auto fetch = [&](int i) { return system()->getVornCharacterPart(0, "p" + std::to_string(i)); };

    // Parts p0 to p43 fill the cache; p44 then takes the place of p0, the oldest.
    for (int i = 0; i < kParts; ++i) ASSERT_NE(fetch(i), nullptr);
    EXPECT_EQ(system()->partCache().size(), VornCharacterPartCache::kCapacity);
    EXPECT_FALSE(system()->partCache().contains("p0"));
    EXPECT_TRUE(system()->partCache().contains("p1"));

    system()->removeUnusedParts();
    EXPECT_EQ(system()->partCache().size(), 0u);
    // Stops at p43, with the cache full but nothing evicted yet.
    for (int i = 0; i < kParts - 1; ++i) fetch(i);
    fetch(0);  // between the 44th and the 45th: p0 becomes the most recent
    // p0 has just been used, so p1 is now the oldest and is the one to go.
    fetch(kParts - 1);
    EXPECT_TRUE(system()->partCache().contains("p0"));
    EXPECT_FALSE(system()->partCache().contains("p1"));
    // Names are listed from the most recently used to the least.
    EXPECT_EQ(system()->partCache().names().front(), "p44");
    EXPECT_EQ(system()->partCache().names()[1], "p0");

    // A part someone retains outlives its eviction; asked for again, the file is read anew.
    VornCharacterPart* held = fetch(2);
    held->retain();
    system()->removeUnusedParts();
    // The cache has let go of its reference, and the one left is the retain above.
    EXPECT_EQ(held->referenceCount(), 1u);
    // Comparing addresses is meaningful because held is still alive, so a new part cannot be given
    // the same memory.
    EXPECT_NE(fetch(2), held);
    held->release();
}

// With the handler installed, a texture that cannot be made leads to the part cache being emptied
// to free memory.
TEST_F(CharacterSystemTest, TextureFailureEmptiesThePartCache) {
    system()->installTextureFailureHandler();
    // Puts a part into the cache, so that finding it empty at the end says something.
    ASSERT_NE(system()->getVornCharacterPart(kEffectSlot, "effect"), nullptr);
    ve::Image* image = ve::Image::create();
    const uint8_t px[4] = {1, 2, 3, 4};
    ASSERT_TRUE(image->initWithRawData(px, 4, 1, 1, ve::Image::Layout::kRGBA8888, false));
    // No GL context here, so the texture cannot be made: the cache gives memory back first.
    vorn::test::LogCapture quiet;
    // The failure still reaches the caller as null; emptying the cache does not turn it into a
    // success.
    EXPECT_EQ(ve::TextureCache::getInstance()->addUIImage(image, ""), nullptr);
    EXPECT_EQ(system()->partCache().size(), 0u);
}

// Motions are cached by name, including those without a file. removeUnusedParts drops the ones
// that nobody but the system holds.
TEST_F(CharacterSystemTest, MotionsAreReadOnceAndPurgedWhenNobodyHoldsThem) {
    // One record (name 1, identity), the frame's 0, the end 0, then the name "photo".
    std::string bytes(1, '\x01');
    // Six floats in the machine's byte order: a, b, c, d = 1, 0, 0, 1 and no shift, the identity.
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) bytes.append(reinterpret_cast<const char*>(&v), 4);
    // The length 8 is passed because the literal starts with zero bytes, where a plain C string
    // would end: two zeros, the name's length 5 and its five letters.
    bytes += std::string("\0\0\x05photo", 8);
    package().write("ani/one", bytes);

    MotionInfo* motion = system()->getDanceInfo("one");
    ASSERT_EQ(motion->m_frames.size(), 1u);
    ASSERT_EQ(motion->m_frames[0].size(), 1u);
    // The record's 1 is a position in the file's own name table. The loaded frame holds the id
    // that the layer list gives to that name.
    EXPECT_EQ(motion->m_frames[0][0].first, kPhoto);
    EXPECT_EQ(motion->m_frames[0][0].second, Matrix());

    package().write("ani/one", "");
    EXPECT_EQ(system()->getDanceInfo("one"), motion) << "the second call does not read the file";
    EXPECT_EQ(motion->m_frames.size(), 1u);

    // A missing file gives a motion without frames, not null.
    EXPECT_TRUE(system()->getDanceInfo("absent")->m_frames.empty());
    EXPECT_TRUE(system()->hasDanceInfo("absent")) << "a missing file is cached like any other";

    // A motion a character shows stays; one only the system holds goes.
    VornCharacter* character = VornCharacter::character({0, 0});
    // setMotion makes the character a holder of the motion, which is what keeps it through the
    // purge below.
    character->setMotion("one");
    system()->removeUnusedParts();
    EXPECT_TRUE(system()->hasDanceInfo("one"));
    EXPECT_FALSE(system()->hasDanceInfo("absent"));
    EXPECT_EQ(system()->partCache().size(), 0u);
    // The character and the system still share the one object, so the purge did not swap it for a
    // new one.
    EXPECT_EQ(character->getMotion(), motion);
    EXPECT_EQ(motion->m_frames[0][0].first, kPhoto) << "still whole";
}

// A placement is its canvas's position in the effect part plus an offset. The board is at (320,
// 400), so the photo at (324, 404) has the offset (4, 4) and the badge at (324, 430) has (4, 30).
TEST_F(CharacterSystemTest, PlacementsStartAtTheirCanvasInTheEffectPart) {
    EXPECT_EQ(system()->getEffectImagePosition("effect/board"), ve::Vec2(320, 400));
    EXPECT_EQ(system()->getEffectImagePosition("body"), ve::Vec2(0, 0)) << "not an effect layer";
    m_world->loadPlacements();
    const VornAtlasImagePlacement* photo = system()->findPlacement(kPhoto);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->position, ve::Vec2(324, 404));
    EXPECT_FALSE(photo->rotated);
    const VornAtlasImagePlacement* badge = system()->findPlacement(kBadge);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->position, ve::Vec2(324, 430));
    EXPECT_TRUE(badge->rotated);

    const char later[] = "layer{ name = 'photo', canvas = 'nowhere', offset = { 7, 8 }, rotated = true }\n";
    // Loading a further list adds to the placements by layer: the photo is replaced and the badge,
    // not named here, stays.
    ASSERT_TRUE(system()->loadAdhocLayerList(later, sizeof later - 1, "later"));
    EXPECT_EQ(system()->findPlacement(kPhoto)->position, ve::Vec2(7, 8))
        << "replaced; an unknown canvas gives the offset";
    EXPECT_NE(system()->findPlacement(kBadge), nullptr) << "earlier placements remain";

    vorn::test::LogCapture quiet;
    const char broken[] = "layer{ name = 'badge', canvas = 'effect/board', offset = { 0, 0 } }";
    // A list that fails to load leaves the badge at its earlier place, although the text names
    // that layer.
    EXPECT_FALSE(system()->loadAdhocLayerList(broken, sizeof broken - 1, "broken"));
    EXPECT_EQ(system()->findPlacement(kBadge)->position, ve::Vec2(324, 430));
}

// Later slots override slot 0 layer by layer. When a new part in a later slot lacks a layer, the
// layer falls back to slot 0's quad if there is one and otherwise becomes empty; the old part's
// quad must not linger.
TEST_F(CharacterSystemTest, SlotZeroFillsLayersAReplacedPartLeavesEmpty) {
    writePart(package(), "clothA", 1,
              {{{kClothTop, 0, 0, 4, 4, 0, 256}, kRed}, {{kClothTrim, 0, 0, 4, 4, 8, 256}, kRed}});
    writePart(package(), "clothB", 1, {{{kClothTop, 5, 5, 4, 4, 0, 256}, kBlue}});
    writePart(package(), "base", 0, {{{kClothTrim, 1, 1, 3, 3, 370, 0}, kGreen}});

    for (bool withBase : {false, true}) {
        SCOPED_TRACE(withBase ? "slot 0 has a trim" : "slot 0 is empty");
        VornCharacterAtlas atlas;
        // Slot 0 is filled first, so that clothA in slot 1 has a trim to override.
        if (withBase) atlas.setParts(0, "base");
        atlas.setParts(1, "clothA");
        const CharacterQuad* trimA = atlas.getLayerQuad(kClothTrim);
        ASSERT_NE(trimA, nullptr);
        EXPECT_FLOAT_EQ(trimA->first.u, 8 / 512.f) << "the later slot overrides slot 0";
        atlas.setParts(1, "clothB");
        ASSERT_NE(atlas.getLayerQuad(kClothTop), nullptr);
        // The cut list x 5 less the origin's 75 is -70; clothA's top would give -75, so this is
        // the new part's quad.
        EXPECT_FLOAT_EQ(atlas.getLayerQuad(kClothTop)->first.x, 5 - 75);
        const CharacterQuad* trim = atlas.getLayerQuad(kClothTrim);
        if (withBase) {
            ASSERT_NE(trim, nullptr);
            // Texel 370 is where base has its trim in the texture; clothA's was at 8.
            EXPECT_FLOAT_EQ(trim->first.u, 370 / 512.f);
        } else {
            EXPECT_EQ(trim, nullptr);
        }
        EXPECT_NE(atlas.getLayerQuad(kShadow), nullptr) << "slot 5 holds the effect part from the start";
    }

    // The name already in the slot changes nothing, even after the part left the cache.
    VornCharacterAtlas atlas;
    atlas.setParts(1, "clothA");
    system()->removeUnusedParts();
    // If the name were not compared, this call would read the file and put the part back into the
    // cache.
    atlas.setParts(1, "clothA");
    EXPECT_FALSE(system()->partCache().contains("clothA")) << "not read again";
    EXPECT_NE(atlas.getLayerQuad(kClothTrim), nullptr) << "the atlas keeps the quad list";

    vorn::test::LogCapture log;
    // The failed part still takes over the slot: the quads of clothA go, and the layer is not left
    // showing the part before.
    atlas.setParts(1, "nothing");
    EXPECT_EQ(atlas.getLayerQuad(kClothTop), nullptr) << "a part that does not load leaves no quads";
    EXPECT_EQ(log.count("load image failed: charAtlas/nothing.png"), 1u);
    // Slot numbers outside the range are ignored, above it as well as below. Slot 1 is still
    // empty, so a top that appeared now would have come from one of these calls.
    atlas.setParts(7, "clothA");  // not a slot
    atlas.setParts(-1, "clothA");
    EXPECT_EQ(atlas.getLayerQuad(kClothTop), nullptr);
}

// Pictures set at run time keep a reference to their texture and get a quad from placement and
// pivot. Nothing is drawn here, so empty texture objects are enough.
TEST_F(CharacterSystemTest, RunTimePicturesAndTheirQuads) {
    m_world->loadPlacements();
    VornCharacterAtlas atlas;  // no texture: pictures are stored and get quads, drawn later
    ve::Texture2D* first = ve::Texture2D::create();
    ve::Texture2D* second = ve::Texture2D::create();
    // Both textures are made the same way, so this count also serves as the starting value for the
    // second one at the end.
    const unsigned before = first->referenceCount();
    VornImageInfo info;
    info.cx = 8, info.cy = 16, info.w = 16, info.h = 16;

    atlas.setImage("photo", first, info);
    EXPECT_EQ(first->referenceCount(), before + 1);
    const CharacterQuad* photo = atlas.getLayerQuad(kPhoto);
    ASSERT_NE(photo, nullptr);
    // The pivot (8, 16) puts the first corner at (-8, -16), and the photo's placement supplies
    // texel (324, 404).
    expectCorner(photo->first, -8, -16, 324 / 512.f, 404 / 512.f);

    atlas.setImage("photo", second, info);
    EXPECT_EQ(first->referenceCount(), before) << "the picture it replaced gave its texture back";

    // One picture on another layer with its own pivot.
    atlas.setQuad("head", "photo", 0, 0);
    ASSERT_NE(atlas.getLayerQuad(kHead), nullptr);
    // With pivot (0, 0) the far corner is the picture's size, (16, 16). The texels are still the
    // photo's, 324 + 16 = 340 and 404 + 16 = 420: the head layer shares the area and gets no copy.
    expectCorner(atlas.getLayerQuad(kHead)->fourth, 16, 16, 340 / 512.f, 420 / 512.f);
    atlas.setQuad("arm/left", "no such picture", 0, 0);
    EXPECT_EQ(atlas.getLayerQuad(kArmLeft), nullptr);

    vorn::test::LogCapture log;
    // Body has no placement, so the picture is refused with a message, and neither the image nor a
    // quad is stored.
    atlas.setImage("body", first, info);
    EXPECT_EQ(log.count("no placement for layer body"), 1u);
    EXPECT_EQ(atlas.findImage("body"), nullptr) << "a layer without an area gets nothing";
    EXPECT_EQ(atlas.getLayerQuad(kBody), nullptr);

    // Removes all that was set at run time, including the quad lent to the head, and gives the
    // texture reference back.
    atlas.clearImagesAndQuads();
    EXPECT_EQ(atlas.getLayerQuad(kPhoto), nullptr);
    EXPECT_EQ(atlas.getLayerQuad(kHead), nullptr);
    EXPECT_EQ(atlas.findImage("photo"), nullptr);
    EXPECT_EQ(second->referenceCount(), before);
    EXPECT_NE(atlas.getLayerQuad(kShadow), nullptr) << "part quads stay";
}

// Adds a 48-frame motion, two seconds long at 24 frames a second, a 3-frame one and a character
// that is not in a scene, so time passes for it only through update.
class CharacterMotionTest : public CharacterSystemTest {
protected:
    void SetUp() override {
        CharacterSystemTest::SetUp();
        writeMotion(package(), "walk48", repeatedFrames(48, {record("body")}));
        writeMotion(package(), "wave", repeatedFrames(3, {record("head")}));
        m_character = VornCharacter::character({0, 0});
    }
    // Splits the time into equal updates, so a test also covers the adding up of elapsed time.
    void advance(float seconds, int steps) {
        for (int i = 0; i < steps; ++i) m_character->update(seconds / static_cast<float>(steps));
    }
    // Not retained: the character lives until the autorelease pool is drained, and a test that
    // drains the pool must not use this pointer afterwards.
    VornCharacter* m_character = nullptr;
};

// Frame position is time x 24 x speed: 2.5 s at speed 1 is 60, once through 48 frames and on to
// frame 12. At speed -1 it is -60: the frame wraps upwards to 36, but the played count drops the
// fraction of -1.25 and gives -1.
TEST_F(CharacterMotionTest, FrameAndPlayedCountFollowMotionTimeAndSpeed) {
    EXPECT_EQ(m_character->getMotionPlayedCount(), 0) << "no motion";
    EXPECT_EQ(m_character->currentFrameIndex(), -1);
    struct Case {
        float speed;
        int frame, played;
    };
    // 2.5 s of updates in exact steps on a 48-frame motion.
    const Case cases[] = {{1.0f, 12, 1}, {0.5f, 30, 0}, {2.0f, 24, 2}, {-1.0f, 36, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        m_character->setMotion("walk48");
        // From the second case on the name is unchanged and setMotion keeps the time, so the reset
        // is what starts each case at zero.
        m_character->resetMotion();
        m_character->setAnimSpeed(c.speed);
        // Steps of 0.25 s are exact in binary, so the sum is exactly 2.5 and no rounding can move
        // the frame.
        advance(2.5f, 10);
        EXPECT_EQ(m_character->currentFrameIndex(), c.frame);
        EXPECT_EQ(m_character->getMotionPlayedCount(), c.played);
    }
}

// Code may call setMotion with the current name on every frame without holding the motion at its
// start; only a different name sets the time back to zero.
TEST_F(CharacterMotionTest, SettingAMotionRestartsOnlyForANewName) {
    m_character->setMotion("walk48");
    advance(1.0f, 4);
    m_character->setMotion("walk48");
    EXPECT_FLOAT_EQ(m_character->getElapsed(), 1.0f) << "the same name keeps the time";
    m_character->setMotion("wave");
    EXPECT_FLOAT_EQ(m_character->getElapsed(), 0.0f);
    EXPECT_EQ(m_character->currentFrameIndex(), 0);
    EXPECT_EQ(m_character->getMotionName(), "wave");

    m_character->setMotion("missing");  // no file: no frames
    // With no frames there is nothing to wrap around, so index and count keep the values of a
    // character without a motion.
    advance(1.0f, 4);
    EXPECT_EQ(m_character->getMotionPlayedCount(), 0);
    EXPECT_EQ(m_character->currentFrameIndex(), -1);

    m_character->setMotion("walk48");
    // Infinite speed makes the frame position infinite, which has no integer value; the count has
    // to be 0 and not the result of an undefined conversion.
    m_character->setAnimSpeed(std::numeric_limits<float>::infinity());
    advance(1.0f, 1);
    EXPECT_EQ(m_character->getMotionPlayedCount(), 0) << "a time that is no frame number plays nothing";
}

// setFlip sets the sign of the x scale and does not toggle it: flipping -1 again stays -1, and
// unflipping -2 gives 2. The size of the scale is kept.
TEST_F(CharacterMotionTest, FlipKeepsTheScaleAndSetsItsSign) {
    struct Case {
        float scale;
        bool flip;
        float expected;
    };
    const Case cases[] = {{1, true, -1}, {-1, true, -1}, {-2, false, 2}, {2, false, 2}, {0.5f, true, -0.5f}};
    for (const Case& c : cases) {
        m_character->setScaleX(c.scale);
        m_character->setFlip(c.flip);
        EXPECT_FLOAT_EQ(m_character->getScaleX(), c.expected) << c.scale << (c.flip ? " flipped" : " not flipped");
    }
}

TEST_F(CharacterMotionTest, EveryLiveCharacterIsListedInCreationOrder) {
    VornCharacter* second = VornCharacter::character({1, 1});
    // This reference carries the second character past the drain below. The first has only the
    // pool's and is destroyed there, so m_character dangles from then on.
    second->retain();
    ASSERT_EQ(VornCharacter::characters().size(), 2u);
    EXPECT_EQ(VornCharacter::characters()[0], m_character);
    EXPECT_EQ(VornCharacter::characters()[1], second);
    ve::AutoreleasePool::current().drain();  // the first goes
    ASSERT_EQ(VornCharacter::characters().size(), 1u);
    EXPECT_EQ(VornCharacter::characters()[0], second);
    // Gives up the last reference; TearDown then expects the list of characters to be empty.
    second->release();

    // The shadow every character starts with comes from the effect part: 30 x 9 drawn 100 x 30.
    const CharacterQuad& shadow = VornCharacter::shadowQuad();
    EXPECT_NEAR(shadow.fourth.x - shadow.first.x, 100, 0.001);
    EXPECT_NEAR(shadow.fourth.y - shadow.first.y, 30, 0.001);
    // Column 256 is where the effect part keeps its shadow in the atlas; the enlargement does not
    // touch the texture coordinates.
    EXPECT_FLOAT_EQ(shadow.first.u, 256 / 512.f);
}

}  // namespace
