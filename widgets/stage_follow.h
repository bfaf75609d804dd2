#pragma once
#include "engine/actions/action.h"
#include "engine/base/geometry.h"

namespace ve {
class Node;
}

// An endless action that keeps its target over another node living elsewhere in the scene
// (followed node's position plus an offset, carried through world space), optionally showing
// and hiding the target with the followed node's visibility. It ends when the followed node
// leaves the running scene.
class StageFollow : public ve::Action {
public:
    static StageFollow* actionWithTarget(ve::Node* node, const ve::Vec2& offset, bool followVisibility);
    bool initWithTarget(ve::Node* node, const ve::Vec2& offset, bool followVisibility);

    // Steps once at once when the target is already on the stage.
    void startWithTarget(ve::Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    StageFollow* copy() const override;

    ve::Node* getFollowedNode() const { return m_followedNode; }
    const ve::Vec2& getOffset() const { return m_offset; }
    bool getFollowVisibility() const { return m_followVisibility; }

protected:
    StageFollow() = default;
    ~StageFollow() override;

private:
    ve::Node* m_followedNode = nullptr;  // held
    ve::Vec2 m_offset;
    bool m_followVisibility = false;
};
