#pragma once
#include <gtest/gtest.h>

#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/ref.h"

namespace vorn::test {

// A director with a 480 x 320 design size shown on a 960 x 640 view: one world point is
// two view pixels, and view y runs down. No GL context is needed for input.
class InputTest : public ::testing::Test {
protected:
    static constexpr float kViewScale = 2;
    static constexpr float kWorldHeight = 320;

    void SetUp() override {
        m_live = ve::Ref::liveObjects();
        ve::Director* d = ve::Director::getInstance();
        d->setDefaultViewSize(ve::Size(480, kWorldHeight));
        ve::GLView::sharedView()->setFrameSize(480 * kViewScale, kWorldHeight * kViewScale);
        d->setOpenGLView(ve::GLView::sharedView());
    }
    void TearDown() override {
        ve::Director::destroyInstance();
        ve::GLView::sharedView()->reset();
        ve::AutoreleasePool::current().drain();
        EXPECT_EQ(ve::Ref::liveObjects(), m_live) << "objects leaked";
    }

    static ve::Vec2 toView(ve::Vec2 world) { return {world.x * kViewScale, (kWorldHeight - world.y) * kViewScale}; }

    int64_t m_live = 0;
};

}  // namespace vorn::test
