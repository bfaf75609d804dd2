/*
 * Measures a node tree from the leaves up, and draws one node with its own placement undone.
 * makeBoundingBox() calls itself for each child, whose box comes back in this node's space and can
 * be joined directly.
 */
#include "vfx/bounding_box.h"

#include <GLES/gl.h>

#include <algorithm>

#include "engine/nodes/node.h"

ve::Rect unionRect(const ve::Rect& a, const ve::Rect& b) {
    // For example, (0, 0, 10, 10) and (5, -5, 10, 10) give (0, -5, 15, 15).
    const float x = std::min(a.minX(), b.minX()), y = std::min(a.minY(), b.minY());
    return ve::Rect(x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y);
}

ve::Rect makeBoundingBox(const ve::Node* node) {
    const ve::Size& size = node->getContentSize();
    ve::Rect r(0, 0, size.width, size.height);
    for (const ve::Node* child : node->getChildren()) r = unionRect(r, makeBoundingBox(child));
    const ve::AffineTransform t = node->nodeToParentTransform();
    // Rotation can make any corner the extreme one: a 10 by 4 box turned by 90 degrees comes out 4
    // wide and 10 high.
    const ve::Vec2 corners[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                                 t.apply({r.minX(), r.maxY()}), t.apply({r.maxX(), r.maxY()})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const ve::Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return ve::Rect(minX, minY, maxX - minX, maxY - minY);
}

ve::Vec2 drawNodeInPlace(ve::Node* node, const ve::Rect& box) {
    const ve::Vec2 anchor = node->getAnchorPointInPoints();
    const ve::Vec2 offset(box.origin.x - node->getPosition().x + anchor.x,
                          box.origin.y - node->getPosition().y + anchor.y);
    const ve::AffineTransform placed =
        node->nodeToParentTransform() * ve::AffineTransform::translation(offset.x, offset.y);
    float m[16];
    placed.inverse().toGLMatrix(m);
    // Push and pop confine the cancelling matrix to this one visit.
    glPushMatrix();
    glMultMatrixf(m);
    node->visit();
    glPopMatrix();
    return offset;
}
