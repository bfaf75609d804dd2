// vorn-hitmask as a child process; its masks read back as the game reads them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/textures/image.h"
#include "tests/support/child_process.h"
#include "tests/support/png_fixture.h"
#include "tests/support/temp_dir.h"
#include "widgets/sprite_with_hit_test.h"

namespace {

using Cell = std::pair<int, int>;

// 40 x 24 pixels (10 x 6 cells), transparent but for an opaque block over pixels x 10..17,
// y 6..9 (cells x 3 and 4 of row 2) and one pixel of alpha 100 at (30, 20) (cell (8, 5)).
std::vector<uint8_t> picture() {
    // The zeros make each pixel transparent black until set() changes it.
    std::vector<uint8_t> px(40 * 24 * 4, 0);
    auto set = [&px](int x, int y, uint8_t a) {
        uint8_t* p = &px[(static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 4];
        // Red and green follow the position, so a shifted picture would differ in its colours and
        // not only in its alpha. The largest values used, 30 * 6 = 180 and 20 * 10 = 200, fit a
        // byte.
        p[0] = static_cast<uint8_t>(x * 6), p[1] = static_cast<uint8_t>(y * 10), p[2] = 77, p[3] = a;
    };
    // A cell c reaches from pixel 4c - 2 to 4c + 1: x 10..13 is cell 3, x 14..17 cell 4 and y 6..9
    // row 2, so the block fills two cells exactly. The single pixel at x 30 is in the first column
    // of cell 8.
    for (int y = 6; y <= 9; ++y)
        for (int x = 10; x <= 17; ++x) set(x, y, 255);
    set(30, 20, 100);
    return px;
}

// Tests write a picture with input(), run the tool on it, and read the mask back with
// solidCells(), which goes through the game's own image and hit test classes.
class VornHitmaskTool : public ::testing::Test {
protected:
    // Each call writes the same in.png, with the given text chunks. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    std::string input(const std::vector<vorn::test::PngText>& texts = {}) {
        const std::string path = m_dir.path() + "in.png";
        EXPECT_TRUE(vorn::test::writeFile(path, vorn::test::encodeRgbaPng(40, 24, picture(), texts)));
        return path;
    }
    vorn::test::ToolRun run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {vorn::test::BinaryPath("vorn-hitmask")};
        argv.insert(argv.end(), args.begin(), args.end());
        return vorn::test::RunTool(argv);
    }
    // The solid cells of the mask the game reads from a file.
    static std::set<Cell> solidCells(const std::string& path, ve::Image** decoded = nullptr) {
        auto* image = new ve::Image();
        EXPECT_TRUE(image->initWithImageFile(path));
        SprHitTest mask(image->getWidth(), image->getHeight(), image->getHitTestText());
        std::set<Cell> out;
        // The mask's width and height count cells while hitTest takes pixels, so one probe at (4 *
        // cx, 4 * cy) asks for each cell.
        for (int cy = 0; cy < mask.m_height; ++cy)
            for (int cx = 0; cx < mask.m_width; ++cx)
                if (mask.hitTest(4 * cx, 4 * cy)) out.insert({cx, cy});
        // A caller that passes `decoded` takes over the image and has to release it; otherwise it
        // is released here.
        if (decoded)
            *decoded = image;
        else
            image->release();
        return out;
    }

    vorn::test::TempDir m_dir;
};

TEST_F(VornHitmaskTool, CellsAreSolidWhereAPixelReachesTheThreshold) {
    // The input already carries a mask, which has to go, and another text chunk, which has to
    // stay.
    const std::string in = input({{"VORN_Atlas", "0,0,40,24"}, {"VORN_HitTest", "\x7f\x7f\x7f"}});
    const std::string out = m_dir.path() + "out.png";
    vorn::test::ToolRun r = run({in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without --threshold the pixel of alpha 100 does not count, so only the two cells of the
    // opaque block are solid.
    EXPECT_EQ(r.out, out + ": 10x6 cells, 2 solid\n");
    ve::Image* image = nullptr;
    EXPECT_EQ(solidCells(out, &image), (std::set<Cell>{{3, 2}, {4, 2}})) << "the older mask was replaced";
    EXPECT_EQ(image->getAtlasText(), "0,0,40,24") << "other chunks are kept";
    ve::Image* original = new ve::Image();
    ASSERT_TRUE(original->initWithImageFile(in));
    EXPECT_EQ(image->data(), original->data()) << "pixels unchanged";
    original->release();
    image->release();
    const std::string bytes = vorn::test::readText(out);
    // First and last match coincide when the name occurs once. They would also coincide if it were
    // absent, but a file without a mask is solid everywhere, which the check of the cells above
    // excludes.
    EXPECT_EQ(bytes.find("VORN_HitTest"), bytes.rfind("VORN_HitTest")) << "one mask chunk";

    r = run({in, in, "--threshold", "100"});  // in place
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The threshold is inclusive: alpha 100 reaches 100, so cell (8, 5) joins the other two.
    EXPECT_EQ(solidCells(in), (std::set<Cell>{{3, 2}, {4, 2}, {8, 5}}));
}

TEST_F(VornHitmaskTool, ShowPrintsTheMaskAFileCarries) {
    const std::string in = input();
    vorn::test::ToolRun r = run({"--show", in});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the first line is compared here, as the text is cut at its newline.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), in + ": 40x24, 10x6 cells, no mask (solid everywhere)");
    ASSERT_EQ(run({in, in}).exitCode, 0);
    r = run({"--show", in});
    // One character per cell and one line per row; the two marks are cells 3 and 4 of row 2.
    EXPECT_EQ(r.out, in + ": 40x24, 10x6 cells, mask of 9 bytes\n"
                          "..........\n"
                          "..........\n"
                          "...##.....\n"
                          "..........\n"
                          "..........\n"
                          "..........\n");
}

TEST_F(VornHitmaskTool, BadInputIsExplainedInOneLine) {
    const std::string notPng = m_dir.write("not.png", "GIF89a");
    const std::string in = input();
    // Files that cannot be used give status 1, and a wrong command line gives 2. A threshold of 0
    // is refused; even a fully transparent pixel would reach it.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{notPng, m_dir.path() + "o.png"}, 1, "vorn-hitmask: " + notPng + ": not a PNG file\n"},
        {{m_dir.path() + "missing.png", m_dir.path() + "o.png"},
         1,
         "vorn-hitmask: " + m_dir.path() + "missing.png: cannot read (No such file or directory)\n"},
        {{in, m_dir.path() + "o.png", "--threshold", "0"},
         2,
         "vorn-hitmask: --threshold: must be a number from 1 to 255\n"},
        {{in}, 2, "usage: vorn-hitmask IN.png OUT.png [--threshold N] | vorn-hitmask --show IN.png\n"},
    };
    for (const auto& c : cases) {
        vorn::test::ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        // Comparing the whole text also proves that there is just one line.
        EXPECT_EQ(r.err, c.message);
    }
}

}  // namespace
