/*
 * Drives per-frame node updates, ordered by priority, and interval timers, which are found either
 * by owner and key or by a numeric id. Each update() scales the time step, walks the updates and
 * then the timers, and tidies up at the end. Callbacks may schedule or unschedule while the walk
 * is on, so removal then only marks entries and new updates wait in a pending list. Pausing is
 * kept per owner in one map that both lists consult.
 */
#include "engine/app/scheduler.h"

#include <algorithm>

#include "engine/nodes/node.h"

namespace ve {

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// A target has at most one live update: a second call changes nothing, not even the priority or
// the paused state. An entry marked removed does not count, so a target can be scheduled again
// within the same tick.
void Scheduler::scheduleUpdate(Node* target, int priority, bool paused) {
    for (auto& e : m_updates)
        if (e.target == target && !e.removed) return;
    for (auto& e : m_pendingUpdates)
        if (e.target == target && !e.removed) return;
    UpdateEntry e{target, priority, m_nextOrder++};
    if (paused) m_paused[target] = true;
    if (m_ticking) {  // inserting now would shift the entries being walked
        m_pendingUpdates.push_back(e);
        return;
    }
    insertUpdate(e);
}

void Scheduler::insertUpdate(const UpdateEntry& e) {
    // upper_bound puts the entry behind those of equal priority, so they run in the order they
    // were scheduled: a new 0 among 0, 0, 5 goes third.
    auto pos = std::upper_bound(m_updates.begin(), m_updates.end(), e,
                                [](const UpdateEntry& a, const UpdateEntry& b) { return a.priority < b.priority; });
    m_updates.insert(pos, e);
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto& e : m_updates)
        if (e.target == target) e.removed = true;
    for (auto& e : m_pendingUpdates)
        if (e.target == target) e.removed = true;
    // During a tick the marks are enough; erasing here would shift the entries update() is
    // indexing.
    if (!m_ticking)
        m_updates.erase(
            std::remove_if(m_updates.begin(), m_updates.end(), [](const UpdateEntry& e) { return e.removed; }),
            m_updates.end());
}

void Scheduler::schedule(const void* owner, const std::string& key, std::function<void(float)> fn, float interval,
                         bool paused) {
    // An existing key gets the new function and interval but keeps its elapsed time, and `paused`
    // is ignored.
    for (auto& t : m_timers) {
        if (t.entryId == 0 && t.owner == owner && t.key == key && !t.removed) {
            t.fn = std::move(fn);
            t.interval = interval;
            return;
        }
    }
    m_timers.push_back(Timer{owner, key, std::move(fn), interval, 0, m_nextOrder++});
    if (paused) m_paused[owner] = true;
}

void Scheduler::unschedule(const void* owner, const std::string& key) {
    for (auto& t : m_timers)
        if (t.entryId == 0 && t.owner == owner && t.key == key) t.removed = true;
    if (!m_ticking) dropRemovedTimers();
}

unsigned Scheduler::scheduleEntry(const void* owner, std::function<void(float)> fn, float interval, bool paused) {
    const unsigned id = ++m_lastEntryId;
    Timer t{owner, std::string(), std::move(fn), interval, 0, m_nextOrder++};
    // A nonzero id sets these timers apart from keyed ones, which carry 0 and are skipped by the
    // id functions.
    t.entryId = id;
    m_timers.push_back(std::move(t));
    if (paused) m_paused[owner] = true;
    return id;
}

void Scheduler::unscheduleEntry(unsigned id) {
    if (id == 0) return;
    for (auto& t : m_timers)
        if (t.entryId == id) t.removed = true;
    if (!m_ticking) dropRemovedTimers();
}

bool Scheduler::isEntryScheduled(unsigned id) const {
    for (auto& t : m_timers)
        if (id != 0 && t.entryId == id && !t.removed) return true;
    return false;
}

void Scheduler::unscheduleAll(const void* owner) {
    for (auto& t : m_timers)
        if (t.owner == owner) t.removed = true;
    // The cast is harmless for an owner that is not a Node: the pointer is only compared, never
    // dereferenced.
    unscheduleUpdate(static_cast<Node*>(const_cast<void*>(owner)));
    if (!m_ticking) dropRemovedTimers();
    // Otherwise a later object at the same address would start out paused.
    m_paused.erase(owner);
}

bool Scheduler::isScheduled(const void* owner, const std::string& key) const {
    for (auto& t : m_timers)
        if (t.entryId == 0 && t.owner == owner && t.key == key && !t.removed) return true;
    return false;
}

void Scheduler::pauseTarget(const void* owner) { m_paused[owner] = true; }
void Scheduler::resumeTarget(const void* owner) { m_paused.erase(owner); }
bool Scheduler::isTargetPaused(const void* owner) const { return m_paused.count(owner) != 0; }

void Scheduler::update(float dt) {
    dt *= m_timeScale;
    m_ticking = true;
    // Index loops: entries appended during the tick are past `n` and wait for the next one.
    size_t n = m_updates.size();
    for (size_t i = 0; i < n && i < m_updates.size(); ++i) {
        UpdateEntry e = m_updates[i];
        // Checked at each entry's turn, so a target paused or removed by an earlier callback is
        // skipped in this same tick.
        if (e.removed || isTargetPaused(e.target)) continue;
        e.target->update(dt);
    }
    // Counted after the updates have run, so a timer added by one of them is already walked in
    // this tick.
    n = m_timers.size();
    for (size_t i = 0; i < n && i < m_timers.size(); ++i) {
        Timer& t = m_timers[i];
        if (t.removed || isTargetPaused(t.owner)) continue;
        t.elapsed += dt;
        // The small tolerance lets a sum just short of the interval through. With steps of 0.2 and
        // an interval of 0.5 the timer fires on the third tick with 0.6; elapsed restarts at 0, so
        // the extra 0.1 is not carried over. An interval of 0 fires every tick.
        if (t.elapsed + 1e-6f < t.interval) continue;
        float fired = t.elapsed;
        t.elapsed = 0;
        // Adding a timer may move the stored ones, so the function is copied and t is not touched
        // after the call.
        auto fn = t.fn;  // the callback may unschedule itself or add timers
        fn(fired);
    }
    m_ticking = false;
    std::vector<UpdateEntry> pending;
    // Updates scheduled during the tick join the ordered list now, unless they were unscheduled
    // again before it ended.
    pending.swap(m_pendingUpdates);
    for (auto& e : pending)
        if (!e.removed) insertUpdate(e);
    m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(), [](const UpdateEntry& e) { return e.removed; }),
                    m_updates.end());
    dropRemovedTimers();
}

void Scheduler::dropRemovedTimers() {
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [](const Timer& t) { return t.removed; }),
                   m_timers.end());
}

}  // namespace ve
