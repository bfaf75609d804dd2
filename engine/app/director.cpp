/*
 * Drives the frame: mainLoop draws while animating and then drains the autorelease pool, and
 * drawScene switches scenes, advances the scheduler, draws the running scene and the overlay and
 * swaps buffers. Actions are driven through the scheduler, where the constructor registers the
 * action manager, so pausing stops both. Scenes and the overlay are held by retain and release,
 * the view by plain pointer. getWinSize feeds both the projection and the point conversions, which
 * keeps drawing and input in the same coordinates.
 */
#include "engine/app/director.h"

#include <GLES/gl.h>

#include "engine/actions/action_manager.h"
#include "engine/app/gl_view.h"
#include "engine/app/scheduler.h"
#include "engine/base/autorelease_pool.h"
#include "engine/gl/gl_ext.h"
#include "engine/input/accelerometer.h"
#include "engine/input/keyboard.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/nodes/scene.h"

namespace ve {

namespace {
Director* g_director = nullptr;
}

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

bool Director::hasInstance() { return g_director != nullptr; }

void Director::destroyInstance() {
    // Input goes first: its delegates and touches in contact belong to the run being ended.
    TouchDispatcher::destroyInstance();
    KeypadDispatcher::destroyInstance();
    AccelerometerDispatcher::destroyInstance();
    Keyboard::destroyInstance();
    if (!g_director) return;
    Director* d = g_director;
    if (d->m_runningScene) {
        d->m_runningScene->onExit();
        d->m_runningScene->cleanup();
        d->m_runningScene->release();
        d->m_runningScene = nullptr;
    }
    if (d->m_nextScene) {
        d->m_nextScene->release();
        d->m_nextScene = nullptr;
    }
    d->setOverlay(nullptr);
    // Drained while g_director is still set, so an object destroyed here that calls getInstance
    // reaches this director instead of creating a new one.
    AutoreleasePool::current().drain();
    delete d;
    g_director = nullptr;
}

Director::Director() : m_scheduler(std::make_unique<Scheduler>()), m_actionManager(std::make_unique<ActionManager>()) {
    ActionManager* am = m_actionManager.get();
    m_scheduler->schedule(
        am, "actions", [am](float dt) { am->update(dt); }, 0, false);
}

Director::~Director() {
    // Actions hold their targets; drop them before the scheduler goes.
    m_actionManager->removeAllActions();
    AutoreleasePool::current().drain();
}

void Director::setOpenGLView(GLView* view) {
    m_view = view;
    if (!view) return;
    // With no design size set beforehand, the surface's own is taken and kept for later views: a
    // 960 by 640 frame gives a 960 by 640 world.
    if (m_defaultViewSize.width <= 0) m_defaultViewSize = view->getFrameSize();
    view->setDesignSize(getWinSize());
    setGLDefaultValues();
    applyProjection();
}

Size Director::getWinSize() const {
    if (m_defaultViewSize.width > 0) return m_defaultViewSize;
    if (m_view)
        return Size(m_view->getFrameSize().width / m_contentScale, m_view->getFrameSize().height / m_contentScale);
    return Size();
}

Size Director::getWinSizeInPixels() const {
    Size s = getWinSize();
    return Size(s.width * m_contentScale, s.height * m_contentScale);
}

Size Director::getScreenViewSize() const { return m_view ? m_view->getFrameSize() : getWinSizeInPixels(); }

void Director::setDisplayMode(int mode) {
    m_displayMode = mode;
    m_contentScale = mode == kDisplayModeScaled ? 2.0f : 1.0f;
    if (m_view) applyProjection();
}

void Director::setProjection(Projection) { applyProjection(); }

void Director::applyProjection() {
    if (!m_view) return;
    Size win = getWinSize();
    m_view->setDesignSize(win);
    const Size& frame = m_view->getFrameSize();
    glViewport(0, 0, static_cast<GLsizei>(frame.width), static_cast<GLsizei>(frame.height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Origin at the bottom left with y up, one unit per design point: a 480 by 320 design on a 960
    // by 640 frame makes each unit two pixels wide and high.
    glOrthof(0, win.width, 0, win.height, -1024, 1024);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Director::setGLDefaultValues() {
    gl::invalidateStateCache();
    glEnable(GL_BLEND);
    gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    applyProjection();
}

void Director::runWithScene(Scene* scene) {
    if (!scene || m_runningScene) return;
    replaceScene(scene);
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    // Retained before the pending scene is released, so asking twice for the same scene does not
    // free it in between.
    scene->retain();
    if (m_nextScene) m_nextScene->release();
    m_nextScene = scene;
}

void Director::setNextScene() {
    // The caller has checked that a next scene is set. Its reference moves to m_runningScene
    // without another retain, and clearing the field first lets onExit or onEnter ask for yet
    // another scene, which waits for the next frame.
    Scene* next = m_nextScene;
    m_nextScene = nullptr;
    Scene* old = m_runningScene;
    m_runningScene = next;  // the new scene's onEnter may ask for the running scene
    if (old) {
        old->onExit();
        old->cleanup();
        old->release();
    }
    next->onEnter();
}

void Director::setOverlay(Node* overlay) {
    if (overlay) overlay->retain();
    if (m_overlay) m_overlay->release();
    m_overlay = overlay;
}

void Director::mainLoop(float dt) {
    if (m_animating) drawScene(dt);
    // Runs even while animation is stopped, so autoreleased objects do not pile up.
    AutoreleasePool::current().drain();
}

void Director::drawScene(float dt) {
    // A scene asked for during the last frame takes over now, before anything runs.
    if (m_nextScene) setNextScene();
    // Pausing holds back the scheduler alone; scene switches and drawing go on.
    if (!m_paused) m_scheduler->update(dt);
    glClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (m_runningScene) m_runningScene->visit();
    if (m_overlay) m_overlay->visit();
    if (m_view) m_view->swapBuffers();
    ++m_totalFrames;
}

void Director::pause() {
    // Without this check a second pause would save the slow 0.25 as the interval to go back to.
    if (m_paused) return;
    m_paused = true;
    m_oldAnimationScale = static_cast<float>(m_animationInterval);
    m_animationInterval = 1.0 / 4;  // a paused game redraws slowly
}

void Director::resume() {
    if (!m_paused) return;
    m_paused = false;
    m_animationInterval = m_oldAnimationScale;
}

Vec2 Director::convertToGL(const Vec2& p) const {
    // Scales by design over frame and flips y. With a 480 by 320 design on a 960 by 640 frame,
    // (240, 160) gives x = 240 * 480 / 960 = 120 and y = 320 - 160 * 320 / 640 = 240.
    Size win = getWinSize();
    Size frame = m_view ? m_view->getFrameSize() : getWinSizeInPixels();
    if (frame.width <= 0 || frame.height <= 0) return p;
    return Vec2(p.x * win.width / frame.width, win.height - p.y * win.height / frame.height);
}

Vec2 Director::convertToUI(const Vec2& p) const {
    // The inverse, undoing the flip before scaling: on the same sizes (120, 240) gives x = 240 and
    // y = (320 - 240) * 640 / 320 = 160. Here the design size is the divisor, so it is the one
    // checked for zero.
    Size win = getWinSize();
    Size frame = m_view ? m_view->getFrameSize() : getWinSizeInPixels();
    if (win.width <= 0 || win.height <= 0) return p;
    return Vec2(p.x * frame.width / win.width, (win.height - p.y) * frame.height / win.height);
}

}  // namespace ve
