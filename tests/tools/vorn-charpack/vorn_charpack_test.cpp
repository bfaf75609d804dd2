// vorn-charpack as a child process; its parts read back through the character system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "character/atlas_layout.h"
#include "character/character_system.h"
#include "engine/files/file_utils.h"
#include "engine/textures/image.h"
#include "tests/support/child_process.h"
#include "tests/support/png_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A layer's number is its line, counted from 1: hair/front is 3, hair/back 4 and ear 5. The tool
// and the loader both get this text, and the tests look quads up by these numbers, so reordering
// the lines changes what they find.
const char* const kLayers = "effect/shadow\neffect/board\nhair/front\nhair/back\near\n";

// Builds w * h pixels of one colour, four bytes each in R, G, B, A order.
std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
    return px;
}

// Each test gets a work folder with the layer list and source images, and a package folder laid
// out for the game. pack() runs the tool from the first into the second, and load() fetches the
// result through the character system, so a test covers both the writer and the reader of the
// format.
class VornCharpackTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("work/layers.txt", kLayers);
        addSource("front.png", 20, 30, solid(20, 30, 255, 0, 0));
        addSource("back.png", 10, 10, solid(10, 10, 0, 255, 0));
        addSource("ear.png", 4, 4, solid(4, 4, 0, 0, 255));
        // At 150 pixels this is wider than slot 0's area of 142, so it cannot fit even alone.
        addSource("huge.png", 150, 10, solid(150, 10, 9, 9, 9));
        // Two of these fit side by side in slot 4's 256x112 area. A third would need 300 pixels of
        // width, or 200 of height in a second row.
        addSource("square.png", 100, 100, solid(100, 100, 9, 9, 9));
    }
    // The shared file utilities hold a package path inside m_dir, which is deleted right after
    // this, so the instance must not live on into the next test.
    void TearDown() override { ve::FileUtils::destroyInstance(); }

    void addSource(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
        // The empty write creates the work folder; the PNG then takes the file's place.
        m_dir.write("work/" + name, "");
        ASSERT_TRUE(vorn::test::writeFile(m_dir.path() + "work/" + name, vorn::test::encodeRgbaPng(w, h, rgba)));
    }
    // Runs the tool on a description; the part lands in the package as charAtlas/<part>.png.
    vorn::test::ToolRun pack(const std::string& json, const std::string& part = "part") {
        // The description sits beside the images and the layer list, because it names them by
        // relative paths.
        const std::string description = m_dir.write("work/" + part + ".json", json);
        // The placeholder exists only so that the output folder does.
        m_dir.write("package/charAtlas/.keep", "");
        return vorn::test::RunTool({vorn::test::BinaryPath("vorn-charpack"), description,
                                    m_dir.path() + "package/charAtlas/" + part + ".png"});
    }
    VornCharacterPart* load(int slot, const std::string& part) {
        // Pointing the package at this test's folder makes the loader read the file that pack()
        // has just written.
        ve::FileUtils::getInstance()->setPackagePath(m_dir.path() + "package");
        VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
        system->removeUnusedParts();
        system->loadLayerListBuffer(kLayers, std::strlen(kLayers));
        return system->getVornCharacterPart(slot, part);
    }

    vorn::test::TempDir m_dir;
};

TEST_F(VornCharpackTool, PacksPiecesIntoTheSlotAreaWithACutListThePartLoaderReads) {
    // The pieces are listed back, front, ear, while the expected places go by height, so the test
    // also shows that the order in the description does not decide the packing.
    vorn::test::ToolRun run = pack(R"({"slot": 0, "layerList": "layers.txt", "pieces": [
        {"layer": "hair/back", "image": "back.png", "x": 1, "y": 2},
        {"layer": "hair/front", "image": "front.png", "x": 95, "y": 80},
        {"id": 5, "image": "ear.png", "x": 60, "y": 70}]})");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    VornCharacterPart* part = load(0, "part");
    ASSERT_NE(part, nullptr);
    // Tallest first from the area's corner (370, 0), one texel apart: front, back, ear.
    const CharacterQuad* front = part->getQuadList()->find(3);
    ASSERT_NE(front, nullptr);
    // Positions are taken relative to (75, 100): the piece at (95, 80) starts at (20, -20), and
    // its 20x30 pixels end at (40, 10).
    EXPECT_FLOAT_EQ(front->first.x, 20);
    EXPECT_FLOAT_EQ(front->first.y, -20);
    EXPECT_FLOAT_EQ(front->fourth.x, 40);
    EXPECT_FLOAT_EQ(front->fourth.y, 10);
    EXPECT_FLOAT_EQ(front->first.u, 370 / 512.f);
    EXPECT_FLOAT_EQ(front->first.v, 0);
    EXPECT_FLOAT_EQ(front->fourth.v, 30 / 512.f);
    const CharacterQuad* back = part->getQuadList()->find(4);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->first.x, 1 - 75);
    // The front piece is 20 wide and followed by one texel of padding: 370 + 20 + 1 = 391.
    EXPECT_FLOAT_EQ(back->first.u, 391 / 512.f);
    const CharacterQuad* ear = part->getQuadList()->find(5);
    ASSERT_NE(ear, nullptr);
    // The back piece is 10 wide, so the ear starts at 391 + 10 + 1 = 402.
    EXPECT_FLOAT_EQ(ear->first.u, 402 / 512.f);

    // The pixels sit where the cut list says, relative to the spot, as 4-4-4-4.
    const ve::Image* image = part->getImage();
    // The image covers only the space in use: 20 + 1 + 10 + 1 + 4 = 36 wide and as high as the
    // tallest piece, 30.
    EXPECT_EQ(image->getWidth(), 36);
    EXPECT_EQ(image->getHeight(), 30);
    auto pixel = [&](int x, int y) {
        uint16_t px;
        // Pixels take two bytes each; memcpy reads them without asking for an aligned address.
        std::memcpy(&px, image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 2, 2);
        return px;
    };
    // Red is the highest four bits and alpha the lowest, so opaque red is 0xF00F, green 0x0F0F and
    // blue 0x00FF.
    EXPECT_EQ(pixel(0, 0), 0xF00F);
    EXPECT_EQ(pixel(19, 29), 0xF00F);
    EXPECT_EQ(pixel(20, 0), 0x0000) << "the padding";
    EXPECT_EQ(pixel(21, 9), 0x0F0F);
    EXPECT_EQ(pixel(35, 3), 0x00FF);
    // The back piece is 10 high, so row 9 is its last and row 10 below it is empty.
    EXPECT_EQ(pixel(21, 10), 0x0000);
}

TEST_F(VornCharpackTool, BuildsTheEffectPartAndWholeAreaImages) {
    vorn::test::ToolRun run = pack(R"({"slot": 5, "layerList": "layers.txt", "canvas": "area", "padding": 0,
        "pieces": [{"layer": "effect/shadow", "image": "ear.png"}, {"layer": "effect/board", "image": "back.png"}]})",
                                   "effect");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    VornCharacterPart* effect = load(kEffectSlot, "effect");
    ASSERT_NE(effect, nullptr);
    // With "canvas": "area" the image has the size of the whole slot area, however little of it
    // the pieces fill.
    EXPECT_EQ(effect->getImage()->getWidth(), kAtlasSlotAreas[kEffectSlot].width);
    EXPECT_EQ(effect->getImage()->getHeight(), kAtlasSlotAreas[kEffectSlot].height);
    const CharacterQuad* shadow = effect->getQuadList()->find(1);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NEAR(shadow->fourth.x - shadow->first.x, 4 * 10 / 3.0, 1e-4) << "drawn at the effect scale";
    // The pieces give no x or y, and the shadow comes out centred on x = 0.
    EXPECT_FLOAT_EQ(shadow->first.x, -shadow->fourth.x);
    // The board is 10 high against the shadow's 4, so it is placed first, at 256, and the shadow
    // follows at 256 + 10 = 266.
    EXPECT_FLOAT_EQ(shadow->first.u, 266 / 512.f) << "after the board, with no padding";
    EXPECT_EQ(VornCharacterSystem::sharedSystem()->getEffectImagePosition("effect/board"), ve::Vec2(256, 368));
}

TEST_F(VornCharpackTool, BadDescriptionsAreExplainedInOneLine) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"slot": 0, "layerList": "layers.txt", "pieces": [{"layer": "hair/front", "image": "huge.png", "x": 0, "y": 0}]})",
         R"(pieces[0] "hair/front" (150x10) does not fit slot 0's area of 142x256)"},
        {R"({"slot": 4, "pieces": [{"id": 1, "image": "square.png", "x": 0, "y": 0}, {"id": 2, "image": "square.png", "x": 0, "y": 0},
             {"id": 3, "image": "square.png", "x": 0, "y": 0}]})",
         "pieces[2] layer 3 (100x100) does not fit slot 4's area of 256x112 with the pieces before it"},
        {R"({"slot": 0, "layerList": "layers.txt", "pieces": [{"layer": "tail", "image": "ear.png", "x": 0, "y": 0}]})",
         R"(pieces[0].layer: "tail" is not in the layer list)"},
        {R"({"slot": 0, "layerList": "layers.txt", "pieces": [{"id": 9, "image": "ear.png", "x": 0, "y": 0}]})",
         "pieces[0].id: 9 is not in the layer list"},
        {R"({"slot": 0, "pieces": [{"layer": "ear", "image": "ear.png", "x": 0, "y": 0}]})",
         R"(pieces[0].layer: naming layers needs "layerList")"},
        {R"({"slot": 0, "pieces": [{"id": 2, "image": "ear.png", "x": 0, "y": 0}, {"id": 2, "image": "back.png", "x": 0, "y": 0}]})",
         "pieces[1]: layer 2 is already placed by pieces[0]"},
        {R"({"slot": 0, "pieces": [{"id": 2, "image": "nowhere.png", "x": 0, "y": 0}]})",
         "pieces[0].image: cannot read"},
        {R"({"slot": 0, "pieces": [{"id": 2, "image": "ear.png", "y": 0}]})", "pieces[0].x: must be an integer"},
        {R"({"slot": 6, "pieces": []})", "slot: must be an integer from 0 to 5"},
        {R"({"slot": 0, "pieces": [{"id": 2, "imgae": "ear.png", "x": 0, "y": 0}]})", "pieces[0].imgae: unknown key"},
        {R"({"slot": 0, "pieces": []})", "pieces: must be a non-empty array"},
        {R"({"slot": 0, )", "not JSON"},
    };
    for (const Case& c : cases) {
        vorn::test::ToolRun run = pack(c.json, "bad");
        EXPECT_EQ(run.exitCode, 1) << c.json;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first newline must be the last character. An empty text would pass as well, since
        // npos equals 0 - 1 in size_t, but the check for the message above rules that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    // A wrong command line ends with 2, unlike the 1 for a description that cannot be used.
    EXPECT_EQ(vorn::test::RunTool({vorn::test::BinaryPath("vorn-charpack")}).exitCode, 2);
}

}  // namespace

namespace {

// Asking for help is no usage error: the usage goes to standard output and the status is 0.
TEST(VornCharpackHelp, HelpGoesToStandardOutputWithStatusZero) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        vorn::test::ToolRun run = vorn::test::RunTool({vorn::test::BinaryPath("vorn-charpack"), flag});
        EXPECT_EQ(run.exitCode, 0);
        // rfind with position 0 can only match at the start, so this tests for a prefix.
        EXPECT_EQ(run.out.rfind("usage: vorn-charpack IN.json OUT.png\n", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
