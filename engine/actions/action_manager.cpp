/*
 * Keeps a map from each node to its list of actions and steps those lists on update. addAction
 * fills a slot and starts the action; the remove methods empty the slot first, then stop and
 * release. While m_updating is set, removals leave null slots in place so that the indexes in use
 * stay valid, and compact sweeps them up afterwards and lets go of targets with nothing left.
 * m_order exists because the map itself is sorted by pointer.
 */
#include "engine/actions/action_manager.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/nodes/node.h"

namespace ve {

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() { removeAllActions(); }

bool ActionManager::isRunning(const Action* action) const {
    for (const auto& entry : m_targets)
        for (const Action* a : entry.second.actions)
            if (a == action) return true;
    return false;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target || isRunning(action)) return;
    auto it = m_targets.find(target);
    if (it == m_targets.end()) {
        target->retain();
        it = m_targets.emplace(target, Element{}).first;
        // `paused` counts only when the target is new to the map; a target already there keeps the
        // flag it has.
        it->second.paused = paused;
        m_order.push_back(target);
    }
    action->retain();
    // The action is listed before it starts, so anything startWithTarget calls back already finds
    // it running.
    it->second.actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::compact(Node* target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    auto& actions = it->second.actions;
    actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
    if (!actions.empty()) return;
    m_targets.erase(it);
    // Map and order list lose the target together, as update looks up every m_order entry in the
    // map. The release comes last because it may free the node.
    m_order.erase(std::find(m_order.begin(), m_order.end(), target));
    target->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* owner = nullptr;
    for (auto& entry : m_targets) {
        auto& actions = entry.second.actions;
        auto slot = std::find(actions.begin(), actions.end(), action);
        if (slot != actions.end()) {
            *slot = nullptr;
            owner = entry.first;
            break;
        }
    }
    if (!owner) return;
    // stop() may call back into the manager: the slot is already empty and the target kept alive.
    owner->retain();
    action->stop();
    action->release();
    if (!m_updating) compact(owner);
    owner->release();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    // Works from a copy, with the real slots emptied first: a stop() that adds to or removes from
    // this target changes the list without disturbing the loop, and finds nothing to release
    // twice.
    std::vector<Action*> actions = it->second.actions;
    std::fill(it->second.actions.begin(), it->second.actions.end(), nullptr);
    target->retain();
    for (Action* a : actions) {
        if (!a) continue;
        a->stop();
        a->release();
    }
    if (!m_updating) compact(target);
    target->release();
}

void ActionManager::removeAllActions() {
    std::vector<Node*> targets = m_order;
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
    return static_cast<size_t>(
        std::count_if(it->second.actions.begin(), it->second.actions.end(), [](Action* a) { return a != nullptr; }));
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
    // Only what is there now is stepped: slots are never erased while updating,
    // so the first `count` slots of each target are the ones that existed before.
    struct Pending {
        Node* target;
        size_t count;
    };
    std::vector<Pending> pending;
    pending.reserve(m_order.size());
    for (Node* target : m_order) {
        target->retain();  // a step may remove the target's last action
        // With three actions at the start, count is 3; a fourth added by a step lands at index 3
        // and waits.
        pending.push_back({target, m_targets[target].actions.size()});
    }
    m_updating = true;
    for (const Pending& p : pending) {
        Element& el = m_targets.find(p.target)->second;  // elements stay while updating
        // Read once per target, so pausing a target from one of its own steps takes effect at the
        // next update.
        if (el.paused) continue;
        // Goes by index because a step may add an action and make the vector reallocate.
        for (size_t i = 0; i < p.count; ++i) {
            Action* a = el.actions[i];
            if (!a) continue;
            // This extra reference keeps the action valid for the check below even if step()
            // removed it.
            a->retain();
            a->step(dt);
            // A step may have removed (and stopped) the action itself.
            if (el.actions[i] == a && a->isDone()) {
                el.actions[i] = nullptr;
                a->stop();
                a->release();
            }
            a->release();
        }
    }
    m_updating = false;
    std::vector<Node*> all = m_order;  // includes targets that got their first action during the update
    for (Node* target : all) compact(target);
    for (const Pending& p : pending) p.target->release();
}

}  // namespace ve
