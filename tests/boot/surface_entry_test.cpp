// The library's surface entries on first start, on later size changes and after a lost context.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/app/application.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/app/jni/renderer_jni.h"
#include "engine/base/autorelease_pool.h"
#include "engine/files/file_utils.h"
#include "engine/gl/gl_context.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// One surface size and the sizes expected from it. The design height is always 720 and the width
// scales with it, so 800x480 gives 800 * 720 / 480 = 1200. The point size is half of that, cut to
// whole numbers: a design width of 959.76 gives 479.
struct SurfaceCase {
    int width, height;
    float designWidth;
    float pointWidth, pointHeight;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside SurfaceCase;
// otherwise a failure shows the parameter as raw bytes.
void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class SurfaceEntries : public ::testing::TestWithParam<SurfaceCase> {
protected:
    void SetUp() override {
        // The game starts for real: give it a package and a writable directory of its own.
        m_dir.write("PatchScene.lua", "function Update() return 0 end");
        ve::FileUtils::getInstance()->setPackagePath(m_dir.path());
        ve::FileUtils::getInstance()->setWritablePath(m_dir.path() + "writable/");
        ve::FileUtils::createDirectories(m_dir.path() + "writable/");
        // A local address keeps the version check from depending on an outside server.
        vorn::SetVersionServerUrl("http://127.0.0.1:9/version.php");
    }
    void TearDown() override {
        // Comes first so that patch work has ended before the application, the director and
        // finally m_dir go away.
        VornPatcher::GetInstance()->WaitForPatchThread();
        delete ve::Application::sharedApplication();
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
        // The shared view outlives the director, so it is reset here to keep one case's sizes out
        // of the next.
        ve::GLView::sharedView()->reset();
    }
    vorn::test::TempDir m_dir;
};

TEST_P(SurfaceEntries, FirstSurfaceChangedStartsOnceWithDesignHeight720) {
    const SurfaceCase c = GetParam();
    std::string error;
    auto context = ve::gl::GLContext::create(c.width, c.height, &error);
    ASSERT_TRUE(context) << error;
    ve::Director* director = ve::Director::getInstance();

    vorn_on_surface_created();
    EXPECT_EQ(director->getOpenGLView(), nullptr) << "a first surface is set up on surface changed";
    EXPECT_EQ(ve::Application::sharedApplication(), nullptr);

    vorn_on_surface_changed(c.width, c.height);
    ve::GLView* view = ve::GLView::sharedView();
    ASSERT_EQ(director->getOpenGLView(), view);
    EXPECT_FLOAT_EQ(view->getFrameSize().width, c.width);
    EXPECT_FLOAT_EQ(view->getFrameSize().height, c.height);
    EXPECT_FLOAT_EQ(view->getPointSize().width, c.pointWidth);
    EXPECT_FLOAT_EQ(view->getPointSize().height, c.pointHeight);
    EXPECT_FLOAT_EQ(director->getDefaultViewSize().width, c.designWidth);
    EXPECT_FLOAT_EQ(director->getDefaultViewSize().height, 720);
    ve::Application* app = ve::Application::sharedApplication();
    ASSERT_NE(app, nullptr);
    // The first scene may still be waiting to be swapped in, since no main loop has run yet;
    // either place counts as started.
    EXPECT_NE(director->getRunningScene() ? director->getRunningScene() : director->getNextScene(), nullptr);

    vorn_on_surface_changed(c.height, c.width);  // turned: nothing changes
    EXPECT_FLOAT_EQ(view->getFrameSize().width, c.width);
    EXPECT_FLOAT_EQ(director->getDefaultViewSize().width, c.designWidth);
    EXPECT_EQ(ve::Application::sharedApplication(), app);

    // A lost context comes back with GL's initial state; surface created restores the defaults.
    context.reset();
    context = ve::gl::GLContext::create(c.width, c.height, &error);
    ASSERT_TRUE(context) << error;
    // Shows that the new context really starts with blending off, so the checks below can only
    // pass through surface created.
    ASSERT_FALSE(glIsEnabled(GL_BLEND));
    vorn_on_surface_created();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Passes if the frame runs to its end; no pixels are compared.
    director->mainLoop(1.0f / 30);  // still draws
}

INSTANTIATE_TEST_SUITE_P(Sizes, SurfaceEntries,
                         ::testing::Values(SurfaceCase{1280, 720, 1280, 640, 360},
                                           SurfaceCase{800, 480, 1200, 600, 360},
                                           // 720 / 1000 * 1333 = 959.76: the point size truncates first
                                           SurfaceCase{1333, 1000, 959.76f, 479, 360}),
                         [](const ::testing::TestParamInfo<SurfaceCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in this
                             // name, and it must be unique, so no two cases may share a size.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
