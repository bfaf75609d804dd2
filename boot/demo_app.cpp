/*
 * Runs a small demo on the engine: launching configures the director, installs input handlers that
 * log each event, and starts a scene of three coloured boxes, the middle one turning. Going to the
 * background stops the animation and pauses the director; returning undoes both in reverse order.
 * Each box draws itself with raw GL calls and then puts back the state it changed.
 */
#include "boot/demo_app.h"

#include <GLES/gl.h>

#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/base/log.h"
#include "engine/gl/gl_ext.h"
#include "engine/input/input_events.h"
#include "engine/nodes/scene.h"

namespace vorn::boot {

namespace {

// The centres are 0.3 of the width apart, so boxes of 200 overlap in a window narrower than about
// 667.
constexpr float kBoxSide = 200;

ve::Scene* makeDemoScene(const ve::Size& win) {
    ve::Scene* scene = ve::Scene::create();
    const float y = win.height / 2;

    ColorBox* red = ColorBox::create(ve::Size(kBoxSide, kBoxSide), ve::Color4F{0.9f, 0.1f, 0.1f, 1});
    red->setPosition(win.width * 0.2f, y);
    scene->addChild(red);

    // Turns about its centre, carrying a small box at one corner.
    ColorBox* green = ColorBox::create(ve::Size(kBoxSide, kBoxSide), ve::Color4F{0.1f, 0.8f, 0.2f, 1});
    green->setPosition(win.width * 0.5f, y);
    ColorBox* corner = ColorBox::create(ve::Size(kBoxSide / 4, kBoxSide / 4), ve::Color4F{1, 0.85f, 0.1f, 1});
    // The position is in the green box's own space, which starts at its corner, not its centre, so
    // (200, 200) is the opposite corner.
    corner->setPosition(kBoxSide, kBoxSide);
    green->addChild(corner);
    // Scaling by dt keeps the speed independent of the frame rate: a step of 1/30 s adds 1.5.
    green->schedule("turn", [green](float dt) { green->setRotation(green->getRotation() + 45 * dt); });
    scene->addChild(green);

    ColorBox* blue = ColorBox::create(ve::Size(kBoxSide, kBoxSide), ve::Color4F{0.1f, 0.3f, 0.9f, 1});
    blue->setPosition(win.width * 0.8f, y);
    scene->addChild(blue);
    return scene;
}

void logInput() {
    ve::input::setTouchHandler([](ve::input::TouchPhase phase, int id, float x, float y) {
        ve::log("demo: touch %s %d %.1f %.1f", ve::input::touchPhaseName(phase), id, x, y);
    });
    ve::input::setKeyHandler([](int code) { ve::log("demo: key %d", code); });
    ve::input::setAccelerationHandler(
        [](float x, float y, float z) { ve::log("demo: accel %.2f %.2f %.2f", x, y, z); });
    ve::input::setTextHandler([](const std::string& text) { ve::log("demo: text \"%s\"", text.c_str()); });
}

}  // namespace

bool DemoApp::applicationDidFinishLaunching() {
    ve::Director* director = ve::Director::getInstance();
    director->setOpenGLView(ve::GLView::sharedView());
    director->setProjection(ve::Projection::k2D);
    director->setDisplayMode(ve::kDisplayModeOnlyHD);
    director->setAnimationInterval(1.0 / 30);
    director->setClearColor(ve::Color4F{0.08f, 0.08f, 0.12f, 1});
    logInput();
    director->runWithScene(makeDemoScene(director->getWinSize()));
    return true;
}

void DemoApp::applicationDidEnterBackground() {
    ve::Director::getInstance()->stopAnimation();
    ve::Director::getInstance()->pause();
    ve::log("enter background");
}

void DemoApp::applicationWillEnterForeground() {
    ve::Director::getInstance()->resume();
    ve::Director::getInstance()->startAnimation();
    ve::log("enter foreground");
}

void DemoApp::applicationReachabilityChanged() { ve::log("reachability changed"); }

void DemoApp::applicationDidReceiveRemoteNotification(const char* text) {
    ve::log("received remote notification");
    // A null text is logged as empty, since %s must not be given a null pointer.
    ve::log("demo: notification \"%s\"", text ? text : "");
}

// The box comes back autoreleased: add it to a parent or retain it before the pool drains.
ColorBox* ColorBox::create(const ve::Size& size, const ve::Color4F& color) {
    auto* box = new ColorBox();
    box->init();
    box->setContentSize(size);
    box->setAnchorPoint(ve::Vec2(0.5f, 0.5f));
    box->m_color = color;
    box->autorelease();
    return box;
}

void ColorBox::draw() {
    const ve::Size& s = getContentSize();
    // Strip order, not a walk round the edge: the first three corners make one triangle and the
    // last three the other.
    const GLfloat vertices[] = {0, 0, s.width, 0, 0, s.height, s.width, s.height};
    // Untextured and one colour: switch the director's defaults off for this draw only.
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    const float a = m_color.a;  // blending expects premultiplied colour
    glColor4f(m_color.r * a, m_color.g * a, m_color.b * a, a);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    ve::gl::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The current colour outlives the draw, so white is restored to keep it from tinting later
    // draws that use no colour array.
    glColor4f(1, 1, 1, 1);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

}  // namespace vorn::boot
