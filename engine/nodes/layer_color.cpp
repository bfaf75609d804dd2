#include "engine/nodes/layer_color.h"

#include <GLES/gl.h>

#include "engine/app/director.h"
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
    for (Color4B& c : m_colors) c = Color4B(m_color.r, m_color.g, m_color.b, m_opacity);
}

void LayerColor::onContentSizeChanged() {
    const Size& s = getContentSize();
    const float v[8] = {0, 0, s.width, 0, 0, s.height, s.width, s.height};
    for (int i = 0; i < 8; ++i) m_vertices[i] = v[i];
}

void LayerColor::draw() {
    // Untextured: switch texturing off for this draw only, the other nodes expect it on.
    glDisable(GL_TEXTURE_2D);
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
