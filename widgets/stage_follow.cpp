/*
 * Moves a target node to wherever a followed node stands, even when the two have different
 * parents. Each step first settles visibility, then carries the followed position plus offset to
 * world space and back into the target's parent. The action holds a reference to the followed node
 * from init to destruction.
 */
#include "widgets/stage_follow.h"

#include "engine/nodes/node.h"

StageFollow* StageFollow::actionWithTarget(ve::Node* node, const ve::Vec2& offset, bool followVisibility) {
    auto* action = new StageFollow();
    return ve::autoreleasedIfInit(action, action->initWithTarget(node, offset, followVisibility));
}

StageFollow::~StageFollow() { ve::safeRelease(m_followedNode); }

bool StageFollow::initWithTarget(ve::Node* node, const ve::Vec2& offset, bool followVisibility) {
    // Retained before the old node is released, so starting again with the same node cannot free
    // it in between.
    ve::safeRetain(node);
    ve::safeRelease(m_followedNode);
    m_followedNode = node;
    m_offset = offset;
    m_followVisibility = followVisibility;
    return true;
}

void StageFollow::startWithTarget(ve::Node* target) {
    Action::startWithTarget(target);
    if (target && target->isRunning()) step(0);
}

void StageFollow::step(float) {
    if (!m_target || !m_followedNode) return;
    if (m_followVisibility) {
        // A node can be visible itself under a hidden ancestor, so the whole chain is checked. The
        // first hidden one hides the target and leaves its position alone.
        for (const ve::Node* n = m_followedNode; n; n = n->getParent()) {
            if (!n->isVisible()) {
                m_target->setVisible(false);
                return;
            }
        }
        m_target->setVisible(true);
    }
    ve::Node* parent = m_followedNode->getParent();
    if (!parent) return;
    // The position is expressed in the followed node's parent, so that parent converts it; the
    // offset is therefore in the parent's units too.
    const ve::Vec2 world = parent->convertToWorldSpace(m_followedNode->getPosition() + m_offset);
    ve::Node* targetParent = m_target->getParent();
    m_target->setPosition(targetParent ? targetParent->convertToNodeSpace(world) : world);
}

bool StageFollow::isDone() const { return !m_followedNode || !m_followedNode->isRunning(); }

StageFollow* StageFollow::copy() const {
    // The copy goes through init and so takes its own reference to the followed node.
    StageFollow* action = actionWithTarget(m_followedNode, m_offset, m_followVisibility);
    action->setTag(getTag());
    return action;
}
