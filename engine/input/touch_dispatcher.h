#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/ref.h"
#include "engine/input/event.h"
#include "engine/input/touch.h"

namespace ve {

// A listener that takes touches one by one: it claims a beginning touch by answering
// true and then receives that touch's later phases.
class TargetedTouchDelegate {
public:
    virtual ~TargetedTouchDelegate() = default;
    virtual bool touchBegan(Touch* touch, Event* event) = 0;
    virtual void touchMoved(Touch*, Event*) {}
    virtual void touchEnded(Touch*, Event*) {}
    virtual void touchCancelled(Touch*, Event*) {}
    // The dispatcher holds the delegate through these while it is registered
    // (retain and release for a reference-counted delegate).
    virtual void keep() = 0;
    virtual void destroy() = 0;
};

// A reference-counted delegate: the dispatcher's hold is one reference.
class RefTouchDelegate : public Ref, public TargetedTouchDelegate {
public:
    void keep() override { retain(); }
    void destroy() override { release(); }

protected:
    RefTouchDelegate() = default;
};

// A listener that takes all the touches of a phase at once, without claiming any: those that
// no targeted delegate swallowed.
class StandardTouchDelegate {
public:
    virtual ~StandardTouchDelegate() = default;
    virtual void touchesBegan(const std::vector<Touch*>&, Event*) {}
    virtual void touchesMoved(const std::vector<Touch*>&, Event*) {}
    virtual void touchesEnded(const std::vector<Touch*>&, Event*) {}
    virtual void touchesCancelled(const std::vector<Touch*>&, Event*) {}
    // As for targeted delegates: held while registered.
    virtual void keep() = 0;
    virtual void destroy() = 0;
};

// The engine's touch dispatcher.
// A beginning touch is offered to the targeted delegates in ascending priority value; among
// equal values the most recently registered is asked first. A delegate that claims a touch
// receives its moved, ended and cancelled phases; when it swallows, no later delegate
// sees the touch. Then the standard delegates, in the same order among themselves, get every
// touch of the phase that no targeted delegate swallowed, in one call.
// Registrations and removals asked for while a dispatch runs are applied after it; a delegate
// removed during a dispatch receives no further call.
class TouchDispatcher {
public:
    static TouchDispatcher* getInstance();
    static bool hasInstance();
    // Drops every delegate and every touch in contact (director teardown).
    static void destroyInstance();

    // A delegate already registered keeps its first registration.
    void addTargetedDelegate(TargetedTouchDelegate* delegate, int priority, bool swallowsTouches);
    void addStandardDelegate(StandardTouchDelegate* delegate, int priority);
    void removeDelegate(TargetedTouchDelegate* delegate);
    void removeDelegate(StandardTouchDelegate* delegate);
    void removeAllDelegates();
    // Keeps the delegate's place among equal priorities (its registration order).
    void setPriority(TargetedTouchDelegate* delegate, int priority);
    void setPriority(StandardTouchDelegate* delegate, int priority);
    // Registered, counting a registration that waits for the running dispatch to end.
    bool hasDelegate(TargetedTouchDelegate* delegate) const;
    bool hasDelegate(StandardTouchDelegate* delegate) const;
    bool isDispatching() const { return m_dispatchDepth > 0; }

    // Delivery of a set of touches in one phase.
    void touchesBegan(const std::vector<Touch*>& touches, Event* event);
    void touchesMoved(const std::vector<Touch*>& touches, Event* event);
    void touchesEnded(const std::vector<Touch*>& touches, Event* event);
    void touchesCancelled(const std::vector<Touch*>& touches, Event* event);

    // Input from the runner: finger ids with view locations (pixels, y down).
    // Each new contact gets a new Touch object, kept until its end or cancellation;
    // a beginning for an id still in contact first cancels the earlier contact.
    // Ids not in contact are ignored by move, end and cancel.
    void handleTouchesBegin(const int* ids, const float* xs, const float* ys, int n);
    void handleTouchesMove(const int* ids, const float* xs, const float* ys, int n);
    void handleTouchesEnd(const int* ids, const float* xs, const float* ys, int n);
    void handleTouchesCancel(const int* ids, const float* xs, const float* ys, int n);
    // The Touch object of a finger in contact, or null.
    Touch* touchForId(int id) const;

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    struct Entry {
        TargetedTouchDelegate* delegate = nullptr;  // one of the two
        StandardTouchDelegate* standard = nullptr;
        int priority;
        bool swallows;
        uint64_t order;  // registration order: the higher, the newer
        bool removed = false;
        std::map<Touch*, RefPtr<Touch>> claims;
    };

    TouchDispatcher() = default;
    ~TouchDispatcher();

    void dispatch(Phase phase, const std::vector<Touch*>& touches, Event* event);
    // Offers one touch to the targeted delegates; true when one swallowed it.
    bool dispatchTargeted(Phase phase, Touch* touch, Event* event);
    void dispatchStandard(Phase phase, const std::vector<Touch*>& touches, Event* event);
    void addEntry(std::unique_ptr<Entry> entry);
    // Per kind of delegate (defined in the .cpp, where they are used).
    template <class D>
    Entry* findLive(D* delegate) const;
    template <class D>
    void remove(D* delegate);
    template <class D>
    void changePriority(D* delegate, int priority);
    void applyPending();
    void sortEntries();
    static void keep(Entry& e);
    static void destroy(Entry& e);
    // Moves the known contacts among `ids` to their new places and dispatches them in `phase`;
    // `forget` ends them first.
    void updateContacts(Phase phase, const int* ids, const float* xs, const float* ys, int n, bool forget);

    std::vector<std::unique_ptr<Entry>> m_entries;  // sorted for asking
    std::vector<std::unique_ptr<Entry>> m_toAdd;
    uint64_t m_nextOrder = 0;
    int m_dispatchDepth = 0;
    bool m_needsSort = false;
    std::map<int, RefPtr<Touch>> m_contacts;
};

}  // namespace ve
