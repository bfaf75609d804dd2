#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/gl/gl_context.h"

namespace vorn::test {

// A real ES 1.1 context on a pbuffer, with the director set up for a design size
// equal to the surface (one world point per pixel). One per test: the director and
// pools are torn down after each test so reference counts can be checked.
class GLTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 128;

    void SetUp() override;
    void TearDown() override;

    // Draws one frame of the running scene (scheduler step of dt first).
    void frame(float dt = 1.0f / 30);
    // Pixel at world (x, y) with y up, as RGBA.
    ve::Color4B pixelAt(int x, int y) const;
    std::vector<uint8_t> readAll() const;
    // Destroys and re-creates the GL context (a lost context on a device).
    void loseContext();
    void savePng(const std::string& path) const;

    std::unique_ptr<ve::gl::GLContext> m_context;
};

// Channel-wise comparison with a tolerance.
::testing::AssertionResult colorNear(ve::Color4B actual, ve::Color4B expected, int tolerance = 2);

}  // namespace vorn::test
