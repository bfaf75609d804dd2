#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ve {

class Node;

// Per-frame work. Update targets run in ascending priority (equal priorities in
// order of scheduling), then timers in order of scheduling. Targets and timers
// removed during a tick do not run later in that tick; ones added wait for the next.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    void scheduleUpdate(Node* target, int priority, bool paused);
    void unscheduleUpdate(Node* target);

    // A repeating callback; `owner` groups timers for pause and removal (any stable address).
    void schedule(const void* owner, const std::string& key, std::function<void(float)> fn, float interval,
                  bool paused);
    void unschedule(const void* owner, const std::string& key);
    void unscheduleAll(const void* owner);
    bool isScheduled(const void* owner, const std::string& key) const;

    // An entry: a repeating callback known by an id of its own (never 0, not reused), for
    // callers that keep no key (the scripts). `owner` pauses and removes it like a timer's
    // owner (a node: paused off the stage, removed at its cleanup); null for none.
    unsigned scheduleEntry(const void* owner, std::function<void(float)> fn, float interval, bool paused);
    // Safe from inside the entry's own callback; an unknown id does nothing.
    void unscheduleEntry(unsigned id);
    bool isEntryScheduled(unsigned id) const;

    void pauseTarget(const void* owner);
    void resumeTarget(const void* owner);
    bool isTargetPaused(const void* owner) const;

    void setTimeScale(float s) { m_timeScale = s; }
    float getTimeScale() const { return m_timeScale; }

    void update(float dt);

private:
    struct UpdateEntry {
        Node* target;
        int priority;
        uint64_t order;
        bool removed = false;
    };
    struct Timer {
        const void* owner;
        std::string key;
        std::function<void(float)> fn;
        float interval;
        float elapsed = 0;
        uint64_t order;
        bool removed = false;
        unsigned entryId = 0;  // 0: a keyed timer
    };

    void insertUpdate(const UpdateEntry& e);
    void dropRemovedTimers();

    std::vector<UpdateEntry> m_updates;
    std::vector<UpdateEntry> m_pendingUpdates;
    std::vector<Timer> m_timers;
    std::map<const void*, bool> m_paused;
    uint64_t m_nextOrder = 0;
    unsigned m_lastEntryId = 0;
    float m_timeScale = 1;
    bool m_ticking = false;
};

}  // namespace ve
