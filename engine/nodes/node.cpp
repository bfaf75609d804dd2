/*
 * Keeps the scene tree and each node's place in it. A parent holds a retained reference to each
 * child, while the child's m_parent is a plain back pointer. Transform setters only mark the
 * cached matrix dirty, and nodeToParentTransform rebuilds it on demand. A size change flows down:
 * children that are relative or docked are laid out again and may pass it on to their own.
 * m_running, set in onEnter and cleared in onExit, decides whether newly scheduled work and
 * actions start paused.
 */
#include "engine/nodes/node.h"

#include <GLES/gl.h>

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/actions/action_manager.h"
#include "engine/app/director.h"
#include "engine/app/scheduler.h"

namespace ve {

// The creation reference goes to autorelease, so a caller that keeps the node must retain it or
// add it to a parent.
Node* Node::create() {
    Node* n = new Node();
    n->init();
    n->autorelease();
    return n;
}

Node::Node() = default;

Node::~Node() {
    // A child may outlive this node when someone else retains it, so its back pointer is cleared
    // before the release.
    for (Node* c : m_children) {
        c->m_parent = nullptr;
        c->release();
    }
    m_children.clear();
    if (Director::hasInstance()) {
        Director::getInstance()->getScheduler()->unscheduleAll(this);
    }
}

bool Node::init() { return true; }

void Node::setPosition(const Vec2& p) {
    m_position = p;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& a) {
    m_anchorPoint = a;
    markTransformDirty();
}

void Node::setContentSize(const Size& s) {
    // Stopping on an equal size keeps the layout from running down the subtree for nothing.
    // Otherwise the size is stored first, because the hook and the children read it, and the
    // matrix goes dirty because the anchor in points depends on the size.
    if (s == m_contentSize) return;
    m_contentSize = s;
    markTransformDirty();
    onContentSizeChanged();
    layoutChildren();
}

// Without a parent the fractions are only stored; addChild applies them later.
void Node::setRelativeSize(const Size& fractions) {
    m_relativeSize = true;
    m_relativeFractions = fractions;
    applyLayoutFromParent();
}

// The last computed size stays; it just stops following the parent.
void Node::clearRelativeSize() { m_relativeSize = false; }

void Node::setDockPoint(const Vec2& fractions) {
    m_docked = true;
    m_dockPoint = fractions;
    applyLayoutFromParent();
}

// An offset set before docking is kept and takes effect once setDockPoint is called.
void Node::setDockOffset(const Vec2& offset) {
    m_dockOffset = offset;
    if (m_docked) applyLayoutFromParent();
}

void Node::clearDock() { m_docked = false; }

void Node::applyLayoutFromParent() {
    if (!m_parent) return;
    const Size& ps = m_parent->getContentSize();
    if (m_relativeSize)
        setContentSize(Size(ps.width * m_relativeFractions.width, ps.height * m_relativeFractions.height));
    // With a parent 200 wide, a dock x of 0.5 and an offset of 10, x becomes 110.
    if (m_docked)
        setPosition(Vec2(ps.width * m_dockPoint.x + m_dockOffset.x, ps.height * m_dockPoint.y + m_dockOffset.y));
}

void Node::layoutChildren() {
    for (Node* c : m_children)
        if (c->m_relativeSize || c->m_docked) c->applyLayoutFromParent();
}

void Node::setScaleX(float s) {
    m_scaleX = s;
    markTransformDirty();
}
void Node::setScaleY(float s) {
    m_scaleY = s;
    markTransformDirty();
}
void Node::setRotation(float d) {
    m_rotation = d;
    markTransformDirty();
}
void Node::setSkewX(float d) {
    m_skewX = d;
    markTransformDirty();
}
void Node::setSkewY(float d) {
    m_skewY = d;
    markTransformDirty();
}

// --- hierarchy ---

void Node::addChild(Node* child) { addChild(child, child ? child->m_zOrder : 0, child ? child->m_tag : -1); }
// A null child gets tag -1 here and is turned away by the three-argument overload.
void Node::addChild(Node* child, int zOrder) { addChild(child, zOrder, child ? child->m_tag : -1); }

void Node::addChild(Node* child, int zOrder, int tag) {
    // A child that already has a parent is silently refused, so moving it means removing it first.
    if (!child || child->m_parent || child == this) return;
    // This reference is given back in detachChild or in the destructor.
    child->retain();
    child->m_tag = tag;
    insertChild(child, zOrder);
    // The parent must be set before the layout, which returns at once without one. onEnter comes
    // last, so the child enters with its size and position in place.
    child->m_parent = this;
    child->applyLayoutFromParent();
    onChildAdded(child);
    if (m_running) child->onEnter();
}

void Node::insertChild(Node* child, int z) {
    child->m_zOrder = z;
    // Finds the first child with a greater z, which puts the newcomer after its equals: adding z 0
    // to -1, 0, 0, 2 inserts at index 3.
    auto pos = std::upper_bound(m_children.begin(), m_children.end(), z,
                                [](int zz, const Node* n) { return zz < n->m_zOrder; });
    m_children.insert(pos, child);
}

// The index must be the child's own place in m_children. The release comes last because it may
// destroy the child, which onChildRemoved still receives.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (m_running) child->onExit();
    if (cleanup) child->cleanup();
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    child->m_parent = nullptr;
    onChildRemoved(child);
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    detachChild(child, static_cast<size_t>(it - m_children.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) { removeChild(getChildByTag(tag), cleanup); }

// Taking children from the back means erase shifts no others. It goes straight to detachChild, so
// an override of removeChild is not called.
void Node::removeAllChildren(bool cleanup) {
    while (!m_children.empty()) detachChild(m_children.back(), m_children.size() - 1, cleanup);
}

void Node::removeFromParent(bool cleanup) {
    if (m_parent) m_parent->removeChild(this, cleanup);
}

// Ownership and running state don't change, so there is no retain, onExit or onEnter. Even with an
// unchanged z the child moves behind its equals.
void Node::reorderChild(Node* child, int zOrder) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    m_children.erase(it);
    insertChild(child, zOrder);
}

// With duplicate tags the first in drawing order wins. Since -1 is the default tag, asking for it
// finds the first untagged child.
Node* Node::getChildByTag(int tag) const {
    for (Node* c : m_children)
        if (c->m_tag == tag) return c;
    return nullptr;
}

// --- lifecycle ---

void Node::onEnter() {
    // Set before the walk, so a child added meanwhile is entered by addChild. The check on
    // m_running below keeps a child from entering twice.
    m_running = true;
    // Children may be removed by their own onEnter: walk a retained snapshot.
    std::vector<Node*> snapshot = m_children;
    for (Node* c : snapshot) c->retain();
    for (Node* c : snapshot) {
        if (c->m_parent == this && !c->m_running) c->onEnter();
        c->release();
    }
    resumeSchedulerAndActions();
}

void Node::onExit() {
    pauseSchedulerAndActions();
    // Cleared before the children exit, so a child added during the walk is not entered.
    m_running = false;
    std::vector<Node*> snapshot = m_children;
    for (Node* c : snapshot) c->retain();
    for (Node* c : snapshot) {
        if (c->m_parent == this && c->m_running) c->onExit();
        c->release();
    }
}

// Reaches the whole subtree, whether or not the nodes are running.
void Node::cleanup() {
    stopAllActions();
    unscheduleAll();
    for (Node* c : m_children) c->cleanup();
}

// --- scheduling ---

void Node::scheduleUpdate(int priority) {
    // Off the stage the update is registered as paused, and onEnter resumes it.
    Director::getInstance()->getScheduler()->scheduleUpdate(this, priority, !m_running);
    m_updateScheduled = true;
}

void Node::unscheduleUpdate() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    m_updateScheduled = false;
}

void Node::update(float) {}

void Node::schedule(const std::string& key, std::function<void(float)> fn, float interval) {
    Director::getInstance()->getScheduler()->schedule(this, key, std::move(fn), interval, !m_running);
}

void Node::unschedule(const std::string& key) { Director::getInstance()->getScheduler()->unschedule(this, key); }

void Node::unscheduleAll() {
    // Nodes may be cleaned up when no Director exists; then there is nothing to unschedule.
    if (!Director::hasInstance()) return;
    Director::getInstance()->getScheduler()->unscheduleAll(this);
    m_updateScheduled = false;
}

void Node::pauseSchedulerAndActions() {
    if (!Director::hasInstance()) return;
    Director::getInstance()->getScheduler()->pauseTarget(this);
    Director::getInstance()->getActionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    Director::getInstance()->getScheduler()->resumeTarget(this);
    Director::getInstance()->getActionManager()->resumeTarget(this);
}

// --- actions ---

Action* Node::runAction(Action* action) {
    Director::getInstance()->getActionManager()->addAction(action, this, !m_running);
    return action;
}

void Node::stopAction(Action* action) { Director::getInstance()->getActionManager()->removeAction(action); }
void Node::stopActionByTag(int tag) { Director::getInstance()->getActionManager()->removeActionByTag(tag, this); }
void Node::stopAllActions() {
    if (!Director::hasInstance()) return;
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}
Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, const_cast<Node*>(this));
}
size_t Node::numberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->numberOfRunningActionsInTarget(const_cast<Node*>(this));
}

// --- transforms ---

AffineTransform Node::nodeToParentTransform() const {
    if (!m_transformDirty) return m_transform;
    // The rightmost factor acts on the point first. With position (100, 50), size 40 x 20, anchor
    // (0.5, 0.5) and scale 2, local (0, 0) goes to (-20, -10), then (-40, -20), then (60, 30).
    // Factors that would change nothing are skipped.
    AffineTransform t = AffineTransform::translation(m_position.x, m_position.y);
    if (m_rotation != 0) t = t * AffineTransform::rotationClockwise(m_rotation);
    if (m_skewX != 0 || m_skewY != 0) {
        // A skew of 45 degrees has tangent 1, shifting a point by as much as its distance along
        // the other axis.
        AffineTransform k{1, std::tan(degreesToRadians(m_skewY)), std::tan(degreesToRadians(m_skewX)), 1, 0, 0};
        t = t * k;
    }
    if (m_scaleX != 1 || m_scaleY != 1) t = t * AffineTransform::scaling(m_scaleX, m_scaleY);
    Vec2 a = getAnchorPointInPoints();
    if (a.x != 0 || a.y != 0) t = t * AffineTransform::translation(-a.x, -a.y);
    m_transform = t;
    m_transformDirty = false;
    return t;
}

// Only the step to the parent is cached, so a moved ancestor shows at once and the cost grows with
// depth.
AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent) t = p->nodeToParentTransform() * t;
    return t;
}

Rect Node::boundingBox() const {
    AffineTransform t = nodeToParentTransform();
    // Rotation or skew can make any corner the outermost, so all four are compared: a 40 x 20 node
    // turned by 90 degrees gives a box 20 wide and 40 high. Children don't count.
    Vec2 pts[4] = {t.apply({0, 0}), t.apply({m_contentSize.width, 0}), t.apply({0, m_contentSize.height}),
                   t.apply({m_contentSize.width, m_contentSize.height})};
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (auto& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// --- drawing ---

void Node::transform() const {
    float m[16];
    nodeToParentTransform().toGLMatrix(m, m_vertexZ);
    glMultMatrixf(m);
}

void Node::visit() {
    // Returning here hides the whole subtree, not just this node.
    if (!m_visible) return;
    glPushMatrix();
    transform();
    // Keep children alive while they draw: a draw may remove nodes.
    std::vector<Node*> snapshot = m_children;
    for (Node* c : snapshot) c->retain();
    size_t i = 0;
    // Children are sorted by z, so this loop stops at the first one from 0 up and the loop after
    // draw() carries on from the same index.
    for (; i < snapshot.size() && snapshot[i]->m_zOrder < 0; ++i) snapshot[i]->visit();
    draw();
    for (; i < snapshot.size(); ++i) snapshot[i]->visit();
    for (Node* c : snapshot) c->release();
    glPopMatrix();
}

}  // namespace ve
