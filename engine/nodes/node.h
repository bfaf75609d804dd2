#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"

namespace ve {

class Action;
class Scheduler;
class ActionManager;

// Scene-graph node. Transform model, applied to a local point p:
//   parent = T(position) * R(rotation, clockwise) * Skew(skewX, skewY) * S(scaleX, scaleY) * T(-anchorInPoints) * p
// Children are kept in drawing order: ascending z, a newcomer after the ones of equal z.
class Node : public Ref {
public:
    static Node* create();
    virtual bool init();

    // --- transform properties ---
    virtual void setPosition(const Vec2& p);
    const Vec2& getPosition() const { return m_position; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }

    virtual void setAnchorPoint(const Vec2& normalized);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        return {m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height};
    }

    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return m_contentSize; }

    // Relative content size: the size follows the parent's, times the given fractions.
    void setRelativeSize(const Size& fractions);
    void clearRelativeSize();
    bool isRelativeSize() const { return m_relativeSize; }
    const Size& getRelativeSizeFractions() const { return m_relativeFractions; }

    // Docking: the position follows a point of the parent's content
    // (dock point as fractions of the parent's size) plus an offset in points.
    void setDockPoint(const Vec2& fractions);
    void setDockOffset(const Vec2& offset);
    void clearDock();
    bool isDocked() const { return m_docked; }
    const Vec2& getDockPoint() const { return m_dockPoint; }
    const Vec2& getDockOffset() const { return m_dockOffset; }

    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    void setScale(float s) {
        setScaleX(s);
        setScaleY(s);
    }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    // Only meaningful when both scales agree.
    float getScale() const { return m_scaleX; }

    virtual void setRotation(float degrees);
    float getRotation() const { return m_rotation; }
    virtual void setSkewX(float degrees);
    virtual void setSkewY(float degrees);
    float getSkewX() const { return m_skewX; }
    float getSkewY() const { return m_skewY; }

    virtual void setVertexZ(float z) { m_vertexZ = z; }
    float getVertexZ() const { return m_vertexZ; }

    virtual void setVisible(bool v) { m_visible = v; }
    bool isVisible() const { return m_visible; }

    int getZOrder() const { return m_zOrder; }
    int getTag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // --- hierarchy ---
    void addChild(Node* child);
    void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    // Virtual so that nodes keeping tables of their children can drop the entries.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    // Batches that keep their children's order elsewhere override this.
    virtual void reorderChild(Node* child, int zOrder);
    Node* getChildByTag(int tag) const;
    const std::vector<Node*>& getChildren() const { return m_children; }
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }

    // --- lifecycle ---
    virtual void onEnter();
    virtual void onExit();
    // Stops actions and scheduled callbacks, recursively.
    virtual void cleanup();
    bool isRunning() const { return m_running; }

    // --- scheduling ---
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt);
    // A repeating callback every `interval` seconds (0: every frame).
    void schedule(const std::string& key, std::function<void(float)> fn, float interval = 0);
    void unschedule(const std::string& key);
    void unscheduleAll();
    // Scheduled work and actions of this node are paused while it is off the stage.
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // --- actions ---
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActions();
    Action* getActionByTag(int tag) const;
    size_t numberOfRunningActions() const;

    // --- transforms ---
    AffineTransform nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const { return nodeToParentTransform().inverse(); }
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& world) const { return worldToNodeTransform().apply(world); }
    Vec2 convertToWorldSpace(const Vec2& local) const { return nodeToWorldTransform().apply(local); }
    // Variants relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& world) const { return convertToNodeSpace(world) - getAnchorPointInPoints(); }
    Vec2 convertToWorldSpaceAR(const Vec2& local) const {
        return convertToWorldSpace(local + getAnchorPointInPoints());
    }
    // The node's rectangle in its parent's space.
    Rect boundingBox() const;

    // --- drawing ---
    // Pushes the matrix, applies the transform, draws children below z 0, itself, the rest; pops.
    virtual void visit();
    virtual void draw() {}
    // Applies this node's transform to the current GL model-view matrix.
    void transform() const;

    // Called after the content size changed (also through relative sizing).
    virtual void onContentSizeChanged() {}

protected:
    Node();
    ~Node() override;

    // Subclasses that keep their children elsewhere (batches) hook here.
    virtual void onChildAdded(Node*) {}
    virtual void onChildRemoved(Node*) {}
    void markTransformDirty() { m_transformDirty = true; }

private:
    void insertChild(Node* child, int z);
    void detachChild(Node* child, size_t index, bool cleanup);
    void applyLayoutFromParent();
    void layoutChildren();

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotation = 0;
    float m_skewX = 0, m_skewY = 0;
    float m_vertexZ = 0;
    bool m_visible = true;
    int m_zOrder = 0;
    int m_tag = -1;

    bool m_relativeSize = false;
    Size m_relativeFractions;
    bool m_docked = false;
    Vec2 m_dockPoint;
    Vec2 m_dockOffset;

    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    bool m_running = false;
    bool m_updateScheduled = false;

    mutable bool m_transformDirty = true;
    mutable AffineTransform m_transform;
};

constexpr int kNodeTagInvalid = -1;

}  // namespace ve
