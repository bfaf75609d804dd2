#pragma once
#include <cstddef>
#include <map>
#include <vector>

namespace ve {

class Action;
class Node;

// Runs every node's actions once per frame. Holds one reference per action and per target
// while the target has actions. Targets are stepped in the order they got their first action,
// each target's actions in the order they were added.
// Actions added while it steps wait for the next update; actions removed while it steps are
// not stepped again. Removing a running action stops it (so it can put its target back).
class ActionManager {
public:
    ActionManager();
    ~ActionManager();

    // Starts `action` on `target`. An action runs on one target at a time: adding one that
    // is already running is ignored.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, Node* target) const;
    size_t numberOfRunningActionsInTarget(Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Element {
        std::vector<Action*> actions;  // retained; a null slot was emptied during an update
        bool paused = false;
    };
    bool isRunning(const Action* action) const;
    // Drops the empty slots of a target, and the target itself when none is left.
    void compact(Node* target);

    std::map<Node*, Element> m_targets;  // each key retained
    std::vector<Node*> m_order;          // the keys of m_targets, oldest first
    bool m_updating = false;
};

}  // namespace ve
