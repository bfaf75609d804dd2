/*
 * Ties a layer's touch settings to the touch dispatcher and draws a rectangle in one colour. The
 * callback, enable, mode and swallow setters store their value and call updateTouchRegistration,
 * which compares what is wanted with what is registered; entering the scene does the same, while
 * exit and cleanup unregister. Delegate calls of both modes end in tell, which runs the callback.
 * LayerColor refreshes its vertex and colour arrays when size or colour changes, so draw just
 * submits them.
 */
#include "engine/nodes/layer_color.h"

#include <GLES/gl.h>

#include <utility>

#include "engine/app/director.h"
#include "engine/base/ref.h"
#include "engine/gl/gl_ext.h"

namespace ve {

Layer* Layer::create() {
    auto* l = new Layer();
    return autoreleasedIfInit(l, l->init());
}

bool Layer::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::setTouchCallback(TouchCallback callback) {
    m_touchCallback = std::move(callback);
    // An empty callback sets this flag as well, but the update below then unregisters the layer,
    // because it requires a callback too.
    m_touchEnabled = true;
    updateTouchRegistration();
}

void Layer::setTouchEnabled(bool enabled) {
    m_touchEnabled = enabled;
    updateTouchRegistration();
}

void Layer::setTouchMode(TouchMode mode) {
    m_touchMode = mode;
    updateTouchRegistration();
}

void Layer::setTouchPriority(int priority) {
    m_touchPriority = priority;
    // A live registration is changed in place, which keeps its rank among equal priorities;
    // removing and adding it would make it the newest. Without one, the stored value serves the
    // next registration.
    if (!m_touchRegistered) return;
    TouchDispatcher* d = TouchDispatcher::getInstance();
    if (m_registeredMode == TouchMode::kOneByOne)
        d->setPriority(static_cast<TargetedTouchDelegate*>(this), priority);
    else
        d->setPriority(static_cast<StandardTouchDelegate*>(this), priority);
}

void Layer::setSwallowsTouches(bool swallows) {
    m_swallowsTouches = swallows;
    updateTouchRegistration();
}

void Layer::onEnter() {
    Node::onEnter();
    updateTouchRegistration();
}

void Layer::onExit() {
    unregisterTouches();
    Node::onExit();
}

void Layer::cleanup() {
    // A script function is let go with the layer's other scheduled work.
    m_touchCallback = nullptr;
    unregisterTouches();
    Node::cleanup();
}

void Layer::unregisterTouches() {
    if (!m_touchRegistered) return;
    // Cleared before the removal, so a nested call returns at the first test.
    m_touchRegistered = false;
    // With the dispatcher gone there is nothing to leave, and getInstance would create a new one.
    if (!TouchDispatcher::hasInstance()) return;
    // Keeps the layer alive to the end of this call: the dispatcher may hold the last reference.
    RefPtr<Layer> self(this);
    TouchDispatcher* d = TouchDispatcher::getInstance();
    // Layer is both kinds of delegate, so the cast selects the overload. The registered mode
    // decides, since m_touchMode may already hold the new one.
    if (m_registeredMode == TouchMode::kOneByOne)
        d->removeDelegate(static_cast<TargetedTouchDelegate*>(this));
    else
        d->removeDelegate(static_cast<StandardTouchDelegate*>(this));
}

void Layer::updateTouchRegistration() {
    const bool wanted = isRunning() && m_touchEnabled && m_touchCallback;
    // Standard delegates do not swallow, so in kAllAtOnce mode a changed swallow setting does not
    // force a new registration.
    const bool asSetUp = m_registeredMode == m_touchMode &&
                         (m_touchMode == TouchMode::kAllAtOnce || m_registeredSwallows == m_swallowsTouches);
    // Returns when a registered layer is still wanted as it is, or an unregistered one is not
    // wanted. Switching a registered layer from kOneByOne to kAllAtOnce makes asSetUp false, so it
    // leaves the targeted delegates and joins the standard ones with a new order number.
    if (m_touchRegistered ? wanted && asSetUp : !wanted) return;
    unregisterTouches();
    if (!wanted) return;
    TouchDispatcher* d = TouchDispatcher::getInstance();
    if (m_touchMode == TouchMode::kOneByOne)
        d->addTargetedDelegate(this, m_touchPriority, m_swallowsTouches);
    else
        d->addStandardDelegate(this, m_touchPriority);
    m_touchRegistered = true;
    m_registeredMode = m_touchMode;
    m_registeredSwallows = m_swallowsTouches;
}

bool Layer::tell(input::TouchPhase phase, const std::vector<Touch*>& touches) {
    if (!m_touchCallback) return false;
    // The callback may remove the layer or replace itself.
    RefPtr<Layer> self(this);
    TouchCallback callback = m_touchCallback;
    return callback(phase, touches);
}

// Here the callback's answer matters, since true claims the touch; the later phases ignore it.
bool Layer::touchBegan(Touch* touch, Event*) { return tellOne(input::TouchPhase::kBegan, touch); }
void Layer::touchMoved(Touch* touch, Event*) { tellOne(input::TouchPhase::kMoved, touch); }
void Layer::touchEnded(Touch* touch, Event*) { tellOne(input::TouchPhase::kEnded, touch); }
void Layer::touchCancelled(Touch* touch, Event*) { tellOne(input::TouchPhase::kCancelled, touch); }
void Layer::touchesBegan(const std::vector<Touch*>& touches, Event*) { tell(input::TouchPhase::kBegan, touches); }
void Layer::touchesMoved(const std::vector<Touch*>& touches, Event*) { tell(input::TouchPhase::kMoved, touches); }
void Layer::touchesEnded(const std::vector<Touch*>& touches, Event*) { tell(input::TouchPhase::kEnded, touches); }
void Layer::touchesCancelled(const std::vector<Touch*>& touches, Event*) {
    tell(input::TouchPhase::kCancelled, touches);
}

LayerColor* LayerColor::create() {
    auto* l = new LayerColor();
    return autoreleasedIfInit(l, l->init());
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor();
    return autoreleasedIfInit(l, l->initWithColor(color));
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    return autoreleasedIfInit(l, l->initWithColor(color, width, height));
}

bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color) {
    Size win = Director::getInstance()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified name is needed: a plain init() would be LayerColor's own, which calls back
    // into initWithColor without end.
    if (!Layer::init()) return false;
    m_blendFunc = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    m_color = Color3B(color.r, color.g, color.b);
    m_opacity = color.a;
    updateColors();
    setContentSize(Size(width, height));
    onContentSizeChanged();  // the size may equal the window size Layer::init already set
    return true;
}

void LayerColor::setColor(const Color3B& color) {
    m_color = color;
    updateColors();
}

void LayerColor::setOpacity(uint8_t opacity) {
    m_opacity = opacity;
    updateColors();
}

void LayerColor::updateColors() {
    // GL reads one colour per vertex, so the four corners get the same value.
    for (Color4B& c : m_colors) c = Color4B(m_color.r, m_color.g, m_color.b, m_opacity);
}

void LayerColor::onContentSizeChanged() {
    const Size& s = getContentSize();
    // Corners in triangle strip order: a size of 100 by 50 gives (0, 0), (100, 0), (0, 50), (100,
    // 50), and the two triangles share the edge between the second and third.
    const float v[8] = {0, 0, s.width, 0, 0, s.height, s.width, s.height};
    for (int i = 0; i < 8; ++i) m_vertices[i] = v[i];
}

void LayerColor::draw() {
    // Untextured: switch texturing off for this draw only, the other nodes expect it on.
    glDisable(GL_TEXTURE_2D);
    // This draw sets no texture coordinates; with the array left on, GL would read through
    // whatever pointer was set before.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl::blendFunc(m_blendFunc.src, m_blendFunc.dst);
    glVertexPointer(2, GL_FLOAT, 0, m_vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colors);
    gl::drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    gl::restoreDefaultBlend();
}

}  // namespace ve
