// StageFollow keeps a node over another that lives in another part of the scene.
#include <gtest/gtest.h>

#include "engine/nodes/node.h"
#include "tests/engine/render/render_fixture.h"
#include "widgets/stage_follow.h"

using ve::Vec2;

namespace {

// The followed node sits at (10, 10) in a holder at (50, 20) scaled by 2; the target lives
// in a holder at (30, 30). With the offset (5, 0) the followed point is world
// (50 + 2 * 15, 20 + 2 * 10) = (80, 40), which is (50, 10) in the target's holder.
class StageFollowTest : public vorn::test::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        followedHolder = ve::Node::create();
        followedHolder->setPosition(50, 20);
        followedHolder->setScale(2);
        followed = ve::Node::create();
        followed->setPosition(10, 10);
        followedHolder->addChild(followed);
        targetHolder = ve::Node::create();
        targetHolder->setPosition(30, 30);
        m_scene->addChild(followedHolder);
        m_scene->addChild(targetHolder);
        frame();                      // the scene is on the stage
        target = ve::Node::create();  // after the frame's autorelease drain
    }
    StageFollow* follow(bool visibility) { return StageFollow::actionWithTarget(followed, Vec2(5, 0), visibility); }

    ve::Node *followedHolder = nullptr, *followed = nullptr, *targetHolder = nullptr, *target = nullptr;
};

TEST_F(StageFollowTest, OnTheStageItStepsAtOnceAndFollowsThroughWorldSpace) {
    targetHolder->addChild(target);
    target->runAction(follow(false));
    EXPECT_EQ(target->getPosition(), Vec2(50, 10)) << "stepped at its start";
    followed->setPosition(20, 10);
    frame();
    EXPECT_EQ(target->getPosition(), Vec2(70, 10)) << "world (100, 40)";
}

TEST_F(StageFollowTest, OffTheStageItWaitsForItsFirstStep) {
    target->runAction(follow(false));
    EXPECT_EQ(target->getPosition(), Vec2(0, 0)) << "no step at the start";
    targetHolder->addChild(target);
    EXPECT_EQ(target->getPosition(), Vec2(0, 0));
    frame();
    EXPECT_EQ(target->getPosition(), Vec2(50, 10)) << "moved at its first step";
}

TEST_F(StageFollowTest, AHiddenAncestorHidesTheTargetWithoutMovingIt) {
    targetHolder->addChild(target);
    target->runAction(follow(true));
    followedHolder->setVisible(false);
    followed->setPosition(20, 10);
    frame();
    EXPECT_FALSE(target->isVisible());
    EXPECT_EQ(target->getPosition(), Vec2(50, 10)) << "not moved while hidden";
    followedHolder->setVisible(true);
    frame();
    EXPECT_TRUE(target->isVisible());
    EXPECT_EQ(target->getPosition(), Vec2(70, 10));

    // Without the flag visibility is left alone.
    ve::Node* other = ve::Node::create();
    targetHolder->addChild(other);
    other->runAction(follow(false));
    followed->setVisible(false);
    frame();
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(other->getPosition(), Vec2(70, 10));
}

TEST_F(StageFollowTest, EndsWhenTheFollowedNodeLeavesTheStage) {
    targetHolder->addChild(target);
    target->runAction(follow(false));
    frame();
    EXPECT_EQ(target->numberOfRunningActions(), 1u);
    followed->removeFromParent();
    frame();
    EXPECT_EQ(target->numberOfRunningActions(), 0u);
}

TEST_F(StageFollowTest, ACopyFollowsTheSameNodeWithTheSameSettings) {
    StageFollow* original = follow(true);
    original->setTag(7);
    StageFollow* copy = original->copy();
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getFollowedNode(), followed);
    EXPECT_EQ(copy->getOffset(), Vec2(5, 0));
    EXPECT_TRUE(copy->getFollowVisibility());
    EXPECT_EQ(copy->getTag(), 7);
}

}  // namespace
