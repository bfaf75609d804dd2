#include "engine/actions/action_manager.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/nodes/node.h"

namespace ve {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    auto it = m_targets.find(target);
    if (it == m_targets.end()) {
        target->retain();
        it = m_targets.emplace(target, Element{}).first;
        it->second.paused = paused;
    }
    action->retain();
    it->second.actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::dropIfEmpty(Node* target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    for (Action* a : it->second.actions)
        if (a) return;
    m_targets.erase(it);
    target->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (auto& [target, el] : m_targets) {
        for (auto& a : el.actions) {
            if (a == action) {
                a = nullptr;  // compacted after the current step
                Node* t = target;
                action->release();
                if (!m_updating) dropIfEmpty(t);
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    std::vector<Action*> actions;
    actions.swap(it->second.actions);
    if (m_updating) {
        it->second.actions.assign(actions.size(), nullptr);  // keep the slot until the step ends
    } else {
        m_targets.erase(it);
    }
    for (Action* a : actions) safeRelease(a);
    if (!m_updating) target->release();
}

void ActionManager::removeAllActions() {
    std::vector<Node*> targets;
    for (auto& kv : m_targets) targets.push_back(kv.first);
    for (Node* t : targets) removeAllActionsFromTarget(t);
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return nullptr;
    for (Action* a : it->second.actions)
        if (a && a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(Node* target) const {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return 0;
    return static_cast<size_t>(std::count_if(it->second.actions.begin(), it->second.actions.end(),
                                             [](Action* a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it != m_targets.end()) it->second.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it != m_targets.end()) it->second.paused = false;
}

void ActionManager::update(float dt) {
    std::vector<Node*> targets;
    targets.reserve(m_targets.size());
    for (auto& kv : m_targets) {
        kv.first->retain();  // a step may remove the target's last action
        targets.push_back(kv.first);
    }
    m_updating = true;
    for (Node* target : targets) {
        auto it = m_targets.find(target);
        if (it == m_targets.end() || it->second.paused) continue;
        // Index loop: actions started by a step append to the vector.
        for (size_t i = 0; i < it->second.actions.size(); ++i) {
            Action* a = it->second.actions[i];
            if (!a) continue;
            a->retain();
            a->step(dt);
            if (a->isDone()) {
                a->stop();
                // removeAction may already have nulled the slot
                auto& acts = m_targets[target].actions;
                if (i < acts.size() && acts[i] == a) {
                    acts[i] = nullptr;
                    a->release();
                }
            }
            a->release();
            it = m_targets.find(target);
            if (it == m_targets.end()) break;
        }
    }
    m_updating = false;
    for (Node* target : targets) {
        auto it = m_targets.find(target);
        if (it != m_targets.end()) {
            auto& acts = it->second.actions;
            acts.erase(std::remove(acts.begin(), acts.end(), nullptr), acts.end());
            if (acts.empty()) {
                m_targets.erase(it);
                target->release();
            }
        }
        target->release();
    }
}

}  // namespace ve
