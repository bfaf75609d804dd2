#include "engine/input/touch_dispatcher.h"

#include <algorithm>

namespace ve {

namespace {
TouchDispatcher* g_touchDispatcher = nullptr;
}

TouchDispatcher* TouchDispatcher::getInstance() {
    if (!g_touchDispatcher) g_touchDispatcher = new TouchDispatcher();
    return g_touchDispatcher;
}

bool TouchDispatcher::hasInstance() { return g_touchDispatcher != nullptr; }

void TouchDispatcher::destroyInstance() {
    TouchDispatcher* d = g_touchDispatcher;
    g_touchDispatcher = nullptr;
    delete d;
}

TouchDispatcher::~TouchDispatcher() {
    m_contacts.clear();
    // Delegates may unregister themselves from other dispatchers while they go.
    std::vector<std::unique_ptr<Entry>> entries;
    entries.swap(m_entries);
    for (auto& e : m_toAdd) entries.push_back(std::move(e));
    m_toAdd.clear();
    // Every entry holds the delegate, marked-removed ones too (their release waits for the dispatch end).
    for (auto& e : entries) {
        e->claims.clear();
        e->delegate->destroy();
    }
}

TouchDispatcher::Entry* TouchDispatcher::findLive(TargetedTouchDelegate* delegate) const {
    for (const auto& e : m_entries)
        if (e->delegate == delegate && !e->removed) return e.get();
    for (const auto& e : m_toAdd)
        if (e->delegate == delegate) return e.get();
    return nullptr;
}

bool TouchDispatcher::hasDelegate(TargetedTouchDelegate* delegate) const {
    return delegate && findLive(delegate) != nullptr;
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (!delegate || findLive(delegate)) return;
    delegate->keep();
    auto e = std::make_unique<Entry>();
    e->delegate = delegate;
    e->priority = priority;
    e->swallows = swallowsTouches;
    e->order = m_nextOrder++;
    if (isDispatching()) {
        m_toAdd.push_back(std::move(e));
        return;
    }
    m_entries.push_back(std::move(e));
    sortEntries();
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* delegate) {
    if (!delegate) return;
    for (auto it = m_toAdd.begin(); it != m_toAdd.end(); ++it) {
        if ((*it)->delegate == delegate) {
            // Never asked yet: goes at once.
            std::unique_ptr<Entry> e = std::move(*it);
            m_toAdd.erase(it);
            delegate->destroy();
            return;
        }
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry* e = it->get();
        if (e->delegate != delegate || e->removed) continue;
        if (isDispatching()) {
            // The running loop skips it; the entry goes after the dispatch.
            e->removed = true;
            e->claims.clear();
            return;
        }
        std::unique_ptr<Entry> gone = std::move(*it);
        m_entries.erase(it);
        delegate->destroy();
        return;
    }
}

void TouchDispatcher::removeAllDelegates() {
    std::vector<std::unique_ptr<Entry>> added;
    added.swap(m_toAdd);
    for (auto& e : added) e->delegate->destroy();
    if (isDispatching()) {
        for (auto& e : m_entries) {
            e->removed = true;
            e->claims.clear();
        }
        return;
    }
    std::vector<std::unique_ptr<Entry>> entries;
    entries.swap(m_entries);
    for (auto& e : entries) e->delegate->destroy();
}

void TouchDispatcher::setPriority(TargetedTouchDelegate* delegate, int priority) {
    Entry* e = delegate ? findLive(delegate) : nullptr;
    if (!e || e->priority == priority) return;
    e->priority = priority;
    // Reordering under a running loop would move entries under its index.
    if (isDispatching())
        m_needsSort = true;
    else
        sortEntries();
}

void TouchDispatcher::sortEntries() {
    std::sort(m_entries.begin(), m_entries.end(), [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->order > b->order;
    });
    m_needsSort = false;
}

void TouchDispatcher::applyPending() {
    std::vector<std::unique_ptr<Entry>> gone;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((*it)->removed) {
            gone.push_back(std::move(*it));
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    bool added = !m_toAdd.empty();
    for (auto& e : m_toAdd) m_entries.push_back(std::move(e));
    m_toAdd.clear();
    if (added || m_needsSort) sortEntries();
    // Last: a delegate's release may run code that registers or removes delegates.
    for (auto& e : gone) e->delegate->destroy();
}

void TouchDispatcher::dispatch(Phase phase, const std::vector<Touch*>& touches, Event* event) {
    ++m_dispatchDepth;
    for (Touch* touch : touches) {
        if (!touch) continue;
        RefPtr<Touch> hold(touch);
        if (phase == Phase::Began) {
            // A touch object that begins again starts a new claim round.
            for (auto& e : m_entries) e->claims.erase(touch);
        }
        // m_entries keeps its size and order while dispatching: additions wait in
        // m_toAdd, removals only mark their entry.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            Entry* e = m_entries[i].get();
            if (e->removed) continue;
            bool claimed = false;
            switch (phase) {
                case Phase::Began:
                    claimed = e->delegate->touchBegan(touch, event);
                    if (claimed && !e->removed) e->claims[touch] = RefPtr<Touch>(touch);
                    break;
                case Phase::Moved:
                    claimed = e->claims.count(touch) > 0;
                    if (claimed) e->delegate->touchMoved(touch, event);
                    break;
                case Phase::Ended:
                case Phase::Cancelled:
                    claimed = e->claims.erase(touch) > 0;
                    if (!claimed) break;
                    if (phase == Phase::Ended)
                        e->delegate->touchEnded(touch, event);
                    else
                        e->delegate->touchCancelled(touch, event);
                    break;
            }
            if (claimed && e->swallows) break;
        }
    }
    if (--m_dispatchDepth == 0) applyPending();
}

void TouchDispatcher::touchesBegan(const std::vector<Touch*>& touches, Event* event) {
    dispatch(Phase::Began, touches, event);
}
void TouchDispatcher::touchesMoved(const std::vector<Touch*>& touches, Event* event) {
    dispatch(Phase::Moved, touches, event);
}
void TouchDispatcher::touchesEnded(const std::vector<Touch*>& touches, Event* event) {
    dispatch(Phase::Ended, touches, event);
}
void TouchDispatcher::touchesCancelled(const std::vector<Touch*>& touches, Event* event) {
    dispatch(Phase::Cancelled, touches, event);
}

Touch* TouchDispatcher::touchForId(int id) const {
    auto it = m_contacts.find(id);
    return it == m_contacts.end() ? nullptr : it->second.get();
}

void TouchDispatcher::handleTouchesBegin(const int* ids, const float* xs, const float* ys, int n) {
    if (!ids || !xs || !ys || n <= 0) return;
    // A lost end leaves an id in contact: that contact is over now.
    std::vector<int> stale;
    for (int i = 0; i < n; ++i)
        if (m_contacts.count(ids[i])) stale.push_back(ids[i]);
    if (!stale.empty()) {
        std::vector<float> sx, sy;
        for (int id : stale) {
            Vec2 p = m_contacts[id]->getLocationInView();
            sx.push_back(p.x);
            sy.push_back(p.y);
        }
        finishContacts(Phase::Cancelled, stale.data(), sx.data(), sy.data(), static_cast<int>(stale.size()));
    }
    std::vector<Touch*> began;
    for (int i = 0; i < n; ++i) {
        if (m_contacts.count(ids[i])) continue;  // the same id twice in one call
        RefPtr<Touch> t = RefPtr<Touch>::adopt(new Touch());
        t->setTouchInfo(ids[i], xs[i], ys[i]);
        began.push_back(t.get());
        m_contacts[ids[i]] = t;
    }
    Event event;
    dispatch(Phase::Began, began, &event);
}

void TouchDispatcher::handleTouchesMove(const int* ids, const float* xs, const float* ys, int n) {
    if (!ids || !xs || !ys || n <= 0) return;
    std::vector<RefPtr<Touch>> held;
    std::vector<Touch*> moved;
    for (int i = 0; i < n; ++i) {
        auto it = m_contacts.find(ids[i]);
        if (it == m_contacts.end()) continue;
        it->second->setTouchInfo(ids[i], xs[i], ys[i]);
        held.push_back(it->second);
        moved.push_back(it->second.get());
    }
    Event event;
    dispatch(Phase::Moved, moved, &event);
}

void TouchDispatcher::finishContacts(Phase phase, const int* ids, const float* xs, const float* ys, int n) {
    if (!ids || !xs || !ys || n <= 0) return;
    // The contacts are forgotten first: a delegate that feeds input from its callback
    // starts fresh contacts. The local list keeps the objects alive for the dispatch.
    std::vector<RefPtr<Touch>> held;
    std::vector<Touch*> finished;
    for (int i = 0; i < n; ++i) {
        auto it = m_contacts.find(ids[i]);
        if (it == m_contacts.end()) continue;
        it->second->setTouchInfo(ids[i], xs[i], ys[i]);
        held.push_back(it->second);
        finished.push_back(it->second.get());
        m_contacts.erase(it);
    }
    Event event;
    dispatch(phase, finished, &event);
}

void TouchDispatcher::handleTouchesEnd(const int* ids, const float* xs, const float* ys, int n) {
    finishContacts(Phase::Ended, ids, xs, ys, n);
}

void TouchDispatcher::handleTouchesCancel(const int* ids, const float* xs, const float* ys, int n) {
    finishContacts(Phase::Cancelled, ids, xs, ys, n);
}

}  // namespace ve
