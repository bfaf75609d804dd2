/*
 * Tests how a node's position, anchor, scale, skew and rotation combine into its transform, and
 * how points are converted between node and world space. Most expected values are worked out by
 * hand; the nested case instead checks conversions against their inverse and against the product
 * of the single transforms. The last test covers size and position derived from the parent.
 * Comparisons allow a small tolerance for float rounding.
 */
#include <gtest/gtest.h>

#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/node.h"

using ve::Node;
using ve::Vec2;

namespace {

class NodeTransform : public ::testing::Test {
protected:
    // The pool is drained after the director is gone, so that nodes a test created are released
    // here and do not pile up for the next one.
    void TearDown() override {
        ve::Director::destroyInstance();
        ve::AutoreleasePool::current().drain();
    }
};

void expectNear(Vec2 a, Vec2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

TEST_F(NodeTransform, RotationIsClockwiseAroundTheAnchor) {
    Node* n = Node::create();
    n->setContentSize({100, 50});
    n->setAnchorPoint({0.5f, 0.5f});
    n->setPosition({200, 100});
    n->setRotation(90);
    // The anchor lands on the position; the right edge's middle turns to below it.
    expectNear(n->convertToWorldSpace({50, 25}), {200, 100});
    // The point lies 50 to the right of the anchor at (50, 25). A clockwise quarter turn with y
    // pointing up moves it 50 below: (200, 100 - 50).
    expectNear(n->convertToWorldSpace({100, 25}), {200, 50});
    expectNear(n->convertToWorldSpaceAR({0, 0}), {200, 100});
}

TEST_F(NodeTransform, ScaleAndSkewFollowTheDocumentedOrder) {
    Node* n = Node::create();
    n->setScaleX(2);
    n->setScaleY(3);
    // Skew works on scaled values: y is 1 * 3 = 3, so x becomes 2 + 3 = 5. Skewing first would
    // give (1 + 1) * 2 = 4.
    n->setSkewX(45);  // x grows by tan(45°) * y after scaling
    expectNear(n->convertToWorldSpace({1, 1}), {2 + 3, 3});
    n->setSkewX(0);
    n->setSkewY(45);
    expectNear(n->convertToWorldSpace({1, 1}), {2, 3 + 2});
}

TEST_F(NodeTransform, NestedParentsRoundTrip) {
    struct Case {
        Vec2 pos, anchor;
        float rot, sx, sy, kx, ky;
    };
    const Case cases[] = {
        {{10, 20}, {0, 0}, 0, 1, 1, 0, 0},
        {{-30, 5}, {0.5f, 0.5f}, 33, 1.5f, 0.75f, 0, 0},
        {{7, 9}, {1, 0}, -120, -1, 2, 10, -20},
        {{100, -40}, {0.25f, 0.8f}, 270, 0.5f, 0.5f, 30, 15},
    };
    Node* root = Node::create();
    Node* parent = root;
    for (const Case& c : cases) {
        Node* n = Node::create();
        n->setContentSize({40, 30});
        n->setPosition(c.pos);
        n->setAnchorPoint(c.anchor);
        n->setRotation(c.rot);
        n->setScaleX(c.sx);
        n->setScaleY(c.sy);
        n->setSkewX(c.kx);
        n->setSkewY(c.ky);
        parent->addChild(n);
        // Makes the next case a child of this one, so the transforms pile up and the last node is
        // converted through four of them. Rounding piles up too, hence the wider tolerance below.
        parent = n;
        for (Vec2 p : {Vec2(0, 0), Vec2(13, -7), Vec2(40, 30)}) {
            Vec2 w = n->convertToWorldSpace(p);
            expectNear(n->convertToNodeSpace(w), p, 2e-3f);
        }
    }
    // The chain is the product of the parents' transforms.
    Node* leaf = parent;
    Vec2 p(5, 6);
    Vec2 manual = p;
    // Goes from the leaf up: a node's own transform takes the point into its parent's space, where
    // the parent's transform applies next. The reverse order would give another point.
    for (Node* n = leaf; n; n = n->getParent()) manual = n->nodeToParentTransform().apply(manual);
    expectNear(leaf->convertToWorldSpace(p), manual);
}

TEST_F(NodeTransform, TransformFollowsPropertyChanges) {
    Node* n = Node::create();
    n->setPosition({5, 5});
    // Converting before the change matters: a transform remembered from this call must not be used
    // once a property is set.
    expectNear(n->convertToWorldSpace({0, 0}), {5, 5});
    n->setPosition({6, 7});
    expectNear(n->convertToWorldSpace({0, 0}), {6, 7});
    n->setContentSize({10, 10});
    n->setAnchorPoint({1, 1});
    // The anchor (10, 10) lands on the position (6, 7), so the node's origin is at (6 - 10, 7 -
    // 10).
    expectNear(n->convertToWorldSpace({0, 0}), {-4, -3});
}

TEST_F(NodeTransform, RelativeSizeAndDockFollowTheParent) {
    struct Watch : Node {
        int changes = 0;
        void onContentSizeChanged() override { ++changes; }
    };
    Node* parent = Node::create();
    parent->setContentSize({200, 100});
    auto* child = new Watch();
    // Hands the reference from new over to the pool; the parent then keeps the child alive with
    // its own.
    child->autorelease();
    child->setRelativeSize({0.5f, 0.25f});
    child->setDockPoint({1, 0.5f});
    child->setDockOffset({-10, 0});
    parent->addChild(child);
    EXPECT_EQ(child->getContentSize(), ve::Size(100, 25));
    // Dock point times parent size plus offset: 1 * 200 - 10 = 190 and 0.5 * 100 + 0 = 50. After
    // the resize the same sum gives 390 and 20.
    expectNear(child->getPosition(), {190, 50});
    parent->setContentSize({400, 40});
    EXPECT_EQ(child->getContentSize(), ve::Size(200, 10));
    expectNear(child->getPosition(), {390, 20});
    // One change for the size taken on joining the parent and one for the parent's resize; setting
    // the relative size without a parent does not count.
    EXPECT_EQ(child->changes, 2);
}

}  // namespace
