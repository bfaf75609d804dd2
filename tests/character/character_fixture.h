#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/atlas_layout.h"
#include "character/character_node.h"
#include "character/character_system.h"
#include "character/cut_list.h"
#include "character/motion_writer.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/files/file_utils.h"
#include "engine/textures/texture_cache.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_fixture.h"
#include "tests/support/temp_dir.h"

namespace chartest {

// The layer list every character test uses; ids are the positions.
enum Layer {
    kShadow = 1,  // effect/shadow
    kBoard,       // effect/board: the canvas of run-time pictures
    kBody,
    kHead,
    kArmLeft,
    kArmRight,
    kClothTop,
    kClothTrim,
    kPhoto,  // run-time picture
    kBadge,  // run-time picture, stored rotated
    kLayerCount
};
inline const char* const kLayerText =
    "effect/shadow\neffect/board\nbody\nhead\narm/left\narm/right\ncloth/top\ncloth/trim\nphoto\nbadge\n";

// Where run-time pictures go: inside the board of the effect part.
inline const char* const kAdhocText =
    "layer{ name = 'photo', canvas = 'effect/board', offset = { 4, 4 }, rotated = false }\n"
    "layer{ name = 'badge', canvas = 'effect/board', offset = { 4, 30 }, rotated = true }\n";

// One solid-colour piece of a part: its cut-list line and colour.
struct Piece {
    CutListEntry cut;
    ve::Color4B color;
};

constexpr ve::Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kYellow{255, 255, 0, 255}, kGrey{136, 136, 136, 255}, kMagenta{255, 0, 255, 255}, kCyan{0, 255, 255, 255},
    kClear{0, 0, 0, 0};

// The effect part: a 30 x 9 shadow (drawn 100 x 30) and a 64 x 64 board.
inline const std::vector<Piece> kEffectPieces = {
    {{kShadow, 0, 0, 30, 9, 256, 368}, kGrey},
    {{kBoard, 0, 0, 64, 64, 320, 400}, kYellow},
};

// Colour channels only: what blending leaves in the window's alpha is not checked.
inline ::testing::AssertionResult rgbNear(ve::Color4B actual, ve::Color4B expected) {
    actual.a = expected.a;
    return vorn::test::colorNear(actual, expected, 2);
}

// 16 x 16, opaque quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
inline std::vector<uint8_t> quadrants() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const ve::Color4B c = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
            px.insert(px.end(), {c.r, c.g, c.b, c.a});
        }
    return px;
}

// Writes "charAtlas/<name>.png" for `slot`: the image starts at the slot's spot and reaches the
// last piece; every piece is filled with its colour, the rest is transparent.
inline void writePart(const vorn::test::TempDir& package, const std::string& name, int slot,
                      const std::vector<Piece>& pieces, const std::string* cutListOverride = nullptr) {
    const AtlasArea& spot = kAtlasSlotAreas[slot];
    int width = 1, height = 1;
    std::vector<CutListEntry> cuts;
    for (const Piece& p : pieces) {
        width = std::max(width, p.cut.atlasX - spot.x + p.cut.width);
        height = std::max(height, p.cut.atlasY - spot.y + p.cut.height);
        cuts.push_back(p.cut);
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    for (const Piece& p : pieces)
        for (int y = 0; y < p.cut.height; ++y)
            for (int x = 0; x < p.cut.width; ++x) {
                uint8_t* px =
                    &rgba[(static_cast<size_t>(p.cut.atlasY - spot.y + y) * width + (p.cut.atlasX - spot.x + x)) * 4];
                px[0] = p.color.r, px[1] = p.color.g, px[2] = p.color.b, px[3] = p.color.a;
            }
    const std::string cutList = cutListOverride ? *cutListOverride : formatCutList(cuts);
    std::vector<vorn::test::PngText> texts = {{"VORN_DesiredFormat", "RGBA4444"}};
    if (!cutList.empty()) texts.push_back({"VORN_Atlas", cutList});
    package.write("charAtlas/" + name + ".png", "");
    ASSERT_TRUE(vorn::test::writeFile(package.path() + "charAtlas/" + name + ".png",
                                      vorn::test::encodeRgbaPng(width, height, rgba, texts)));
}

// A PNG with the given cut-list text and a 1 x 1 picture.
inline void writeCutListPart(const vorn::test::TempDir& package, const std::string& name, const std::string& cutList) {
    writePart(package, name, 2, {}, &cutList);
}

inline MotionRecordDescription record(const std::string& layer, const Matrix& placement = Matrix()) {
    return MotionRecordDescription{layer, placement};
}

inline void writeMotion(const vorn::test::TempDir& package, const std::string& name, const MotionDescription& motion) {
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(encodeMotionFile(motion, bytes, error)) << error;
    package.write("ani/" + name, std::string(bytes.begin(), bytes.end()));
}

// `count` frames, each the same records.
inline MotionDescription repeatedFrames(int count, const MotionFrameDescription& frame) {
    MotionDescription motion;
    motion.frames.assign(static_cast<size_t>(count), frame);
    return motion;
}

// A package folder of its own, the shared layer list and ad hoc list loaded, the effect part
// written; the system's caches are emptied before and after, so every test starts the same.
class CharacterWorld {
public:
    CharacterWorld() {
        ve::FileUtils::getInstance()->setPackagePath(m_package.path());
        ve::FileUtils::getInstance()->setPopupNotify(false);
        VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
        system->removeUnusedParts();
        system->loadLayerListBuffer(kLayerText, std::strlen(kLayerText));
        writePart(m_package, "effect", kEffectSlot, kEffectPieces);
    }
    ~CharacterWorld() {
        ve::AutoreleasePool::current().drain();
        VornCharacterSystem::sharedSystem()->removeUnusedParts();
        ve::FileUtils::destroyInstance();
    }
    const vorn::test::TempDir& package() const { return m_package; }
    void loadPlacements() const {
        ASSERT_TRUE(
            VornCharacterSystem::sharedSystem()->loadAdhocLayerList(kAdhocText, std::strlen(kAdhocText), "adhoc"));
    }

private:
    vorn::test::TempDir m_package;
};

// The dressed character of the GL tests: around a node at the origin the body covers x -10 .. 10,
// y 0 .. 40 (red), the head y 40 .. 60 above it (green), the left arm x -30 .. -10 (blue) and the
// right arm x 10 .. 30 (white) at y 20 .. 40; "stand" is one frame of all four.
inline void writeDressedParts(const vorn::test::TempDir& package) {
    writePart(package, "body", 2, {{{kBody, 65, 60, 20, 40, 0, 0}, kRed}});
    writePart(package, "head", 3, {{{kHead, 65, 40, 20, 20, 307, 0}, kGreen}});
    writePart(package, "arms", 1,
              {{{kArmLeft, 45, 60, 20, 20, 0, 256}, kBlue}, {{kArmRight, 85, 60, 20, 20, 21, 256}, kWhite}});
    writeMotion(package, "stand",
                repeatedFrames(1, {record("body"), record("head"), record("arm/left"), record("arm/right")}));
}

// A GL test in a CharacterWorld of its own; every test ends with no character left and the
// live-object count back where it started.
class CharacterGLTest : public vorn::test::GLTest {
protected:
    void SetUp() override {
        m_live = ve::Ref::liveObjects();
        GLTest::SetUp();
        m_world = std::make_unique<CharacterWorld>();
    }
    void TearDown() override {
        ve::TextureCache::destroyInstance();
        GLTest::TearDown();
        m_world.reset();
        EXPECT_TRUE(VornCharacter::characters().empty());
        EXPECT_EQ(ve::Ref::liveObjects(), m_live) << "objects leaked";
    }
    const vorn::test::TempDir& package() const { return m_world->package(); }
    const CharacterWorld& world() const { return *m_world; }

private:
    int64_t m_live = 0;
    std::unique_ptr<CharacterWorld> m_world;
};

}  // namespace chartest
