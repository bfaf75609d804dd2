#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/director.h"
#include "engine/base/ref.h"
#include "engine/files/file_utils.h"
#include "engine/nodes/scene.h"
#include "engine/textures/texture_cache.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_fixture.h"

namespace vorn::test {

// Colour channels only: blending into the window's alpha channel is not what is checked.
inline ::testing::AssertionResult rgbNear(ve::Color4B actual, ve::Color4B expected, int tolerance = 2) {
    actual.a = expected.a;
    return colorNear(actual, expected, tolerance);
}

// A GL test with a running scene and a package folder of its own for picture files.
// Every test ends with the live-object count back where it started.
class RenderTest : public GLTest {
protected:
    void SetUp() override {
        m_live = ve::Ref::liveObjects();
        GLTest::SetUp();
        char dir[] = "/tmp/vorn_render_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        ASSERT_TRUE(ve::FileUtils::getInstance()->setPackagePath(m_dir));
        m_scene = ve::Scene::create();
        ve::Director::getInstance()->runWithScene(m_scene);
    }

    void TearDown() override {
        ve::TextureCache::destroyInstance();
        GLTest::TearDown();
        ve::FileUtils::destroyInstance();
        std::system(("rm -rf '" + m_dir + "'").c_str());
        EXPECT_EQ(ve::Ref::liveObjects(), m_live) << "objects leaked";
    }

    // Writes an 8-bit RGBA PNG (rows top first) into the package; returns its name.
    std::string addPng(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba,
                       const std::vector<PngText>& texts = {}) {
        EXPECT_TRUE(writeFile(m_dir + "/" + name, encodeRgbaPng(w, h, rgba, texts)));
        return name;
    }

    // 16 x 16, opaque quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
    std::string addQuadrants(const std::string& name = "quadrants.png") {
        std::vector<uint8_t> px;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                ve::Color4B c = kQuadrant[(y < 8 ? 0 : 2) + (x < 8 ? 0 : 1)];
                px.insert(px.end(), {c.r, c.g, c.b, c.a});
            }
        return addPng(name, 16, 16, px);
    }

    // `node` on the scene with its lower-left corner at `origin` (a null node fails the test).
    template <class N>
    N* placeAt(N* node, ve::Vec2 origin) {
        EXPECT_NE(node, nullptr);
        node->setAnchorPoint(ve::Vec2(0, 0));
        node->setPosition(origin);
        m_scene->addChild(node);
        return node;
    }

    static constexpr ve::Color4B kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
        kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};
    static constexpr ve::Color4B kQuadrant[4] = {kRed, kGreen, kBlue, kWhite};

    int64_t m_live = 0;
    std::string m_dir;
    ve::Scene* m_scene = nullptr;
};

}  // namespace vorn::test
