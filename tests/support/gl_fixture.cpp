/*
 * Gives each test a GL context with the engine's shared view and director set up on it, and takes
 * them down afterwards. A test advances the director with frame and then reads pixels back from
 * the context. The context comes first in the set-up and goes last in the teardown.
 */
#include "tests/support/gl_fixture.h"

#include <cstdlib>

#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/base/autorelease_pool.h"

namespace vorn::test {

void GLTest::SetUp() {
    std::string error;
    m_context = ve::gl::GLContext::create(kWidth, kHeight, &error);
    ASSERT_TRUE(m_context) << error;
    ve::GLView* view = ve::GLView::sharedView();
    view->reset();
    view->setFrameSize(kWidth, kHeight);
    view->create(kWidth / 2.0f, kHeight / 2.0f);
    ve::Director* d = ve::Director::getInstance();
    d->setDefaultViewSize(ve::Size(kWidth, kHeight));
    d->setOpenGLView(view);
}

void GLTest::TearDown() {
    // The director and the pooled objects go while the context still exists, since freeing them
    // may call GL.
    ve::Director::destroyInstance();
    ve::AutoreleasePool::current().drain();
    ve::GLView::sharedView()->reset();
    m_context.reset();
}

void GLTest::frame(float dt) { ve::Director::getInstance()->mainLoop(dt); }

ve::Color4B GLTest::pixelAt(int x, int y) const {
    auto px = ve::gl::GLContext::readPixels(x, y, 1, 1);
    return ve::Color4B(px[0], px[1], px[2], px[3]);
}

std::vector<uint8_t> GLTest::readAll() const { return m_context->readPixels(); }

void GLTest::loseContext() {
    // The old context is destroyed before the new one is made. The director then sets its defaults
    // again, because a new context starts with GL's own state.
    m_context.reset();
    std::string error;
    m_context = ve::gl::GLContext::create(kWidth, kHeight, &error);
    ASSERT_TRUE(m_context) << error;
    ve::Director::getInstance()->setGLDefaultValues();
}

void GLTest::savePng(const std::string& path) const {
    auto px = m_context->readPixels();
    ve::gl::writePng(path, kWidth, kHeight, px, nullptr);
}

::testing::AssertionResult colorNear(ve::Color4B a, ve::Color4B e, int tol) {
    auto d = [](int x, int y) { return std::abs(x - y); };
    if (d(a.r, e.r) <= tol && d(a.g, e.g) <= tol && d(a.b, e.b) <= tol && d(a.a, e.a) <= tol)
        return ::testing::AssertionSuccess();
    // The casts print the channels as numbers; 8-bit values would come out as characters.
    return ::testing::AssertionFailure() << "got (" << int(a.r) << "," << int(a.g) << "," << int(a.b) << "," << int(a.a)
                                         << ") expected (" << int(e.r) << "," << int(e.g) << "," << int(e.b) << ","
                                         << int(e.a) << ")";
}

}  // namespace vorn::test
