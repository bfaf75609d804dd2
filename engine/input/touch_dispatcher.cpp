/*
 * Turns finger ids and positions into Touch objects and delivers them, phase by phase, to
 * registered delegates. The handle calls create or look up contacts and end in dispatch, which
 * offers touches one at a time to the targeted delegates and passes what they leave to the
 * standard ones. Callbacks may re-enter, so a depth counter protects the entry list: while it is
 * above zero, additions are queued, removals set a mark and sorting is put off, and the outermost
 * dispatch settles these at its end.
 */
#include "engine/input/touch_dispatcher.h"

#include <algorithm>
#include <type_traits>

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
    // The global is cleared before the delete, so hasInstance answers false to code that runs
    // while delegates are released; Layer::unregisterTouches tests this before it asks for the
    // dispatcher.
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
        destroy(*e);
    }
}

void TouchDispatcher::keep(Entry& e) {
    if (e.delegate)
        e.delegate->keep();
    else
        e.standard->keep();
}

void TouchDispatcher::destroy(Entry& e) {
    if (e.delegate)
        e.delegate->destroy();
    else
        e.standard->destroy();
}

// Skips entries marked removed, so a delegate removed during a dispatch counts as unregistered and
// can be added again before that dispatch ends. The old entry and the new one then exist side by
// side, each with its own hold. Queued entries need no such test, because removal takes them out
// at once.
template <class D>
TouchDispatcher::Entry* TouchDispatcher::findLive(D* delegate) const {
    auto matches = [delegate](const Entry& e) {
        if constexpr (std::is_same_v<D, TargetedTouchDelegate>)
            return e.delegate == delegate;
        else
            return e.standard == delegate;
    };
    for (const auto& e : m_entries)
        if (matches(*e) && !e->removed) return e.get();
    for (const auto& e : m_toAdd)
        if (matches(*e)) return e.get();
    return nullptr;
}

bool TouchDispatcher::hasDelegate(TargetedTouchDelegate* delegate) const {
    return delegate && findLive(delegate) != nullptr;
}

bool TouchDispatcher::hasDelegate(StandardTouchDelegate* delegate) const {
    return delegate && findLive(delegate) != nullptr;
}

void TouchDispatcher::addEntry(std::unique_ptr<Entry> e) {
    // The hold is taken for a queued entry too, so the delegate stays until applyPending merges
    // it. The order number is given here and not at the merge, so of two queued delegates with
    // equal priority the later one is still asked first.
    keep(*e);
    e->order = m_nextOrder++;
    if (isDispatching()) {
        m_toAdd.push_back(std::move(e));
        return;
    }
    m_entries.push_back(std::move(e));
    sortEntries();
}

void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches) {
    if (!delegate || findLive(delegate)) return;
    auto e = std::make_unique<Entry>();
    e->delegate = delegate;
    e->priority = priority;
    e->swallows = swallowsTouches;
    addEntry(std::move(e));
}

void TouchDispatcher::addStandardDelegate(StandardTouchDelegate* delegate, int priority) {
    if (!delegate || findLive(delegate)) return;
    auto e = std::make_unique<Entry>();
    e->standard = delegate;
    e->priority = priority;
    e->swallows = false;
    addEntry(std::move(e));
}

template <class D>
void TouchDispatcher::remove(D* delegate) {
    Entry* found = delegate ? findLive(delegate) : nullptr;
    if (!found) return;
    for (auto it = m_toAdd.begin(); it != m_toAdd.end(); ++it) {
        if (it->get() != found) continue;
        // Never asked yet: goes at once.
        std::unique_ptr<Entry> e = std::move(*it);
        m_toAdd.erase(it);
        destroy(*e);
        return;
    }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->get() != found) continue;
        if (isDispatching()) {
            // The running loop skips it; the entry goes after the dispatch.
            found->removed = true;
            found->claims.clear();
            return;
        }
        // Taken out of the list before the release, which may run code that changes m_entries and
        // would invalidate the iterator.
        std::unique_ptr<Entry> gone = std::move(*it);
        m_entries.erase(it);
        destroy(*gone);
        return;
    }
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* delegate) { remove(delegate); }
void TouchDispatcher::removeDelegate(StandardTouchDelegate* delegate) { remove(delegate); }

// Queued entries are released at once, even during a dispatch, since no loop has reached them.
// Listed ones are then just marked, because the running loops index into m_entries. The lists are
// swapped into locals first, so a release that registers a delegate does not alter the list being
// walked.
void TouchDispatcher::removeAllDelegates() {
    std::vector<std::unique_ptr<Entry>> added;
    added.swap(m_toAdd);
    for (auto& e : added) destroy(*e);
    if (isDispatching()) {
        for (auto& e : m_entries) {
            e->removed = true;
            e->claims.clear();
        }
        return;
    }
    std::vector<std::unique_ptr<Entry>> entries;
    entries.swap(m_entries);
    for (auto& e : entries) destroy(*e);
}

template <class D>
void TouchDispatcher::changePriority(D* delegate, int priority) {
    Entry* e = delegate ? findLive(delegate) : nullptr;
    if (!e || e->priority == priority) return;
    // Stored at once for a queued entry as well; the sort after the merge then uses the new value.
    e->priority = priority;
    // Reordering under a running loop would move entries under its index.
    if (isDispatching())
        m_needsSort = true;
    else
        sortEntries();
}

void TouchDispatcher::setPriority(TargetedTouchDelegate* delegate, int priority) { changePriority(delegate, priority); }
void TouchDispatcher::setPriority(StandardTouchDelegate* delegate, int priority) { changePriority(delegate, priority); }

void TouchDispatcher::sortEntries() {
    // Entries with (priority, order) of (0, 1), (0, 4) and (-1, 2) come out as (-1, 2), (0, 4),
    // (0, 1). Order numbers differ between entries, so there are no ties and the unstable
    // std::sort still gives one definite result.
    std::sort(m_entries.begin(), m_entries.end(), [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->order > b->order;
    });
    m_needsSort = false;
}

// Runs with the depth back at zero, so code called from the releases changes m_entries directly.
// By then the marked entries are out, the queue is merged and the order is restored.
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
    for (auto& e : gone) destroy(*e);
}

// m_entries keeps its size and order while dispatching: additions wait in m_toAdd, removals
// only mark their entry.
bool TouchDispatcher::dispatchTargeted(Phase phase, Touch* touch, Event* event) {
    if (phase == Phase::Began) {
        // A touch object that begins again starts a new claim round.
        for (auto& e : m_entries) e->claims.erase(touch);
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry* e = m_entries[i].get();
        if (e->removed || !e->delegate) continue;
        bool claimed = false;
        switch (phase) {
            case Phase::Began:
                claimed = e->delegate->touchBegan(touch, event);
                // A delegate that removed itself inside touchBegan gets no claim, but its answer
                // still counts below: if it swallows, the touch goes no further.
                if (claimed && !e->removed) e->claims[touch] = RefPtr<Touch>(touch);
                break;
            case Phase::Moved:
                claimed = e->claims.count(touch) > 0;
                if (claimed) e->delegate->touchMoved(touch, event);
                break;
            case Phase::Ended:
            case Phase::Cancelled:
                // The claim is erased before the callback, so a nested end or cancel of the same
                // touch finds none and does not tell the delegate twice.
                claimed = e->claims.erase(touch) > 0;
                if (!claimed) break;
                if (phase == Phase::Ended)
                    e->delegate->touchEnded(touch, event);
                else
                    e->delegate->touchCancelled(touch, event);
                break;
        }
        // With A (priority 0, claims without swallowing), B (priority 1, claims and swallows) and
        // C (priority 2), A and B get the touch, while C and the standard delegates do not. Later
        // phases stop at B again because its claim is still there.
        if (claimed && e->swallows) return true;
    }
    return false;
}

// No claims are checked here, so a standard delegate registered in the middle of a contact can
// receive a move or an end without having seen the beginning.
void TouchDispatcher::dispatchStandard(Phase phase, const std::vector<Touch*>& touches, Event* event) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry* e = m_entries[i].get();
        if (e->removed || !e->standard) continue;
        switch (phase) {
            case Phase::Began: e->standard->touchesBegan(touches, event); break;
            case Phase::Moved: e->standard->touchesMoved(touches, event); break;
            case Phase::Ended: e->standard->touchesEnded(touches, event); break;
            case Phase::Cancelled: e->standard->touchesCancelled(touches, event); break;
        }
    }
}

void TouchDispatcher::dispatch(Phase phase, const std::vector<Touch*>& touches, Event* event) {
    // A count and not a flag, because dispatches nest: a callback that feeds input raises it to 2,
    // and the inner return to 1 leaves the pending changes for the end of the outer dispatch.
    ++m_dispatchDepth;
    std::vector<RefPtr<Touch>> held;  // a delegate may feed input, ending contacts, from its callback
    std::vector<Touch*> unswallowed;
    for (Touch* touch : touches) {
        if (!touch) continue;
        held.emplace_back(touch);
        if (!dispatchTargeted(phase, touch, event)) unswallowed.push_back(touch);
    }
    // Standard delegates get no call with an empty list, for example when the touches were
    // swallowed or none of the ids was in contact.
    if (!unswallowed.empty()) dispatchStandard(phase, unswallowed, event);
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

// The pointer is borrowed: the map drops its reference when the contact ends, so a caller that
// keeps the touch longer must retain it.
Touch* TouchDispatcher::touchForId(int id) const {
    auto it = m_contacts.find(id);
    return it == m_contacts.end() ? nullptr : it->second.get();
}

void TouchDispatcher::handleTouchesBegin(const int* ids, const float* xs, const float* ys, int n) {
    if (!ids || !xs || !ys || n <= 0) return;
    // A lost end leaves an id in contact: that contact is over now.
    std::vector<int> stale;
    // An id listed twice lands in stale twice; updateContacts forgets the contact at the first and
    // skips the second, so one cancellation goes out.
    for (int i = 0; i < n; ++i)
        if (m_contacts.count(ids[i])) stale.push_back(ids[i]);
    if (!stale.empty()) {
        std::vector<float> sx, sy;
        for (int id : stale) {
            // The cancellation is placed at the finger's last known point, not at the new press,
            // so its previous and current points become equal.
            Vec2 p = m_contacts[id]->getLocationInView();
            sx.push_back(p.x);
            sy.push_back(p.y);
        }
        updateContacts(Phase::Cancelled, stale.data(), sx.data(), sy.data(), static_cast<int>(stale.size()), true);
    }
    std::vector<Touch*> began;
    for (int i = 0; i < n; ++i) {
        // This also skips an id for which a callback of the cancellation above has already started
        // a contact.
        if (m_contacts.count(ids[i])) continue;  // the same id twice in one call
        RefPtr<Touch> t = RefPtr<Touch>::adopt(new Touch());
        t->setTouchInfo(ids[i], xs[i], ys[i]);
        began.push_back(t.get());
        m_contacts[ids[i]] = t;
    }
    // The event lives on the stack for this one dispatch, so a delegate must not keep its pointer.
    Event event;
    dispatch(Phase::Began, began, &event);
}

void TouchDispatcher::handleTouchesMove(const int* ids, const float* xs, const float* ys, int n) {
    updateContacts(Phase::Moved, ids, xs, ys, n, false);
}

void TouchDispatcher::handleTouchesEnd(const int* ids, const float* xs, const float* ys, int n) {
    updateContacts(Phase::Ended, ids, xs, ys, n, true);
}

void TouchDispatcher::handleTouchesCancel(const int* ids, const float* xs, const float* ys, int n) {
    updateContacts(Phase::Cancelled, ids, xs, ys, n, true);
}

void TouchDispatcher::updateContacts(Phase phase, const int* ids, const float* xs, const float* ys, int n,
                                     bool forget) {
    if (!ids || !xs || !ys || n <= 0) return;
    // Ended contacts are forgotten before the dispatch: a delegate that feeds input from its
    // callback starts fresh contacts. The local list keeps the objects alive for the dispatch.
    std::vector<RefPtr<Touch>> held;
    std::vector<Touch*> touches;
    for (int i = 0; i < n; ++i) {
        auto it = m_contacts.find(ids[i]);
        if (it == m_contacts.end()) continue;
        // An end or a cancellation records its position too, so the callback reads that point as
        // current and the sample before it as previous.
        it->second->setTouchInfo(ids[i], xs[i], ys[i]);
        held.push_back(it->second);
        touches.push_back(it->second.get());
        // Erased after held has taken its reference; the other way round, the map's reference
        // could be the last and the pointer in touches would dangle.
        if (forget) m_contacts.erase(it);
    }
    Event event;
    dispatch(phase, touches, &event);
}

}  // namespace ve
