/*
 * Limits drawing to a rectangle by setting the GL scissor box around the normal visit. visit()
 * turns two opposite corners into window pixels, cuts the result to any scissor box already
 * active, draws, and then puts the earlier scissor state back.
 */
#include "widgets/clip_layer.h"

#include <GLES/gl.h>

#include <algorithm>

#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/input/touch.h"

ClipLayer* ClipLayer::node() {
    auto* layer = new ClipLayer();
    return ve::autoreleasedIfInit(layer, layer->init());
}

bool ClipLayer::isTouchInMyRect(ve::Touch* touch) {
    if (!touch) return false;
    // The touch goes from view to GL to node coordinates, the space in which the rectangle is
    // given.
    const ve::Vec2 local = convertToNodeSpace(ve::Director::getInstance()->convertToGL(touch->getLocationInView()));
    const ve::Vec2 corner = getAnchorPointInPoints();
    const ve::Size& size = getContentSize();
    return ve::Rect(corner.x, corner.y, size.width, size.height).containsPoint(local);
}

void ClipLayer::visit() {
    if (!isVisible()) return;
    const ve::Size& size = getContentSize();
    const ve::Vec2 p1 = convertToWorldSpace(m_origin);
    const ve::Vec2 p2 = convertToWorldSpace(m_origin + ve::Vec2(size.width, size.height));
    // World points to window pixels: the viewport's origin plus the view's pixels per point.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const ve::GLView* view = ve::Director::getInstance()->getOpenGLView();
    const float sx = view ? view->getScaleX() : 1, sy = view ? view->getScaleY() : 1;
    // With a viewport origin of 100 and a scale of 2, a world x of 30 becomes pixel 100 + 2 * 30 =
    // 160. Taking min and max keeps the edges in order when a negative scale swaps the corners.
    GLint x0 = static_cast<GLint>(static_cast<float>(viewport[0]) + sx * std::min(p1.x, p2.x));
    GLint y0 = static_cast<GLint>(static_cast<float>(viewport[1]) + sy * std::min(p1.y, p2.y));
    GLint x1 = static_cast<GLint>(static_cast<float>(viewport[0]) + sx * std::max(p1.x, p2.x));
    GLint y1 = static_cast<GLint>(static_cast<float>(viewport[1]) + sy * std::max(p1.y, p2.y));

    const bool enclosed = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;  // inside another clip layer
    GLint outer[4] = {0, 0, 0, 0};
    if (enclosed) {
        glGetIntegerv(GL_SCISSOR_BOX, outer);
        x0 = std::max(x0, outer[0]);
        y0 = std::max(y0, outer[1]);
        // The scissor box holds a corner and a size, so its right edge is x plus width: a box at
        // 50 with width 100 ends at 150.
        x1 = std::min(x1, outer[0] + outer[2]);
        y1 = std::min(y1, outer[1] + outer[3]);
    }
    // Nothing in the GL state has changed yet, so this return has nothing to restore.
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;

    if (!enclosed) glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    TouchNode::visit();
    // The enclosing layer may have more children to draw, so its box comes back instead of the
    // test being switched off.
    if (enclosed)
        glScissor(outer[0], outer[1], outer[2], outer[3]);
    else
        glDisable(GL_SCISSOR_TEST);
}
