#pragma once
#include <cstddef>
#include <map>
#include <vector>

namespace ve {

class Action;
class Node;

// Runs every node's actions once per frame. Holds one reference per action and per target
// while the target has actions. Actions added or removed while it steps are handled safely.
class ActionManager {
public:
    ActionManager();
    ~ActionManager();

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
        std::vector<Action*> actions;  // retained
        bool paused = false;
    };
    void dropIfEmpty(Node* target);

    std::map<Node*, Element> m_targets;  // each key retained
    bool m_updating = false;
};

}  // namespace ve
