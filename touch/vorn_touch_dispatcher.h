#pragma once
#include <climits>

#include "engine/base/ref.h"
#include "engine/input/touch_dispatcher.h"
#include "touch/vorn_touch_handler_list.h"

// The one object the engine's touch dispatcher knows of: a targeted delegate that
// swallows, serving the handlers of the shared VornTouchDispatcher.
class VornTouchDispatcherImpl : public ve::RefTouchDelegate, public VornTouchHandlerList {
public:
    VornTouchDispatcherImpl() = default;

    int getDelegatePriority() const { return m_delegatePriority; }
    void setDelegatePriority(int priority) { m_delegatePriority = priority; }
    // Exclusive: every beginning touch is reported to the engine as claimed.
    bool isExclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive) { m_exclusive = exclusive; }

    // Engine callbacks.
    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    void touchMoved(ve::Touch* touch, ve::Event* event) override;
    void touchEnded(ve::Touch* touch, ve::Event* event) override;
    void touchCancelled(ve::Touch* touch, ve::Event* event) override;

protected:
    ~VornTouchDispatcherImpl() override = default;

private:
    int m_delegatePriority = INT_MIN;
    bool m_exclusive = false;
};

// The shared registry of the game's top-level touch handlers. It registers its
// implementation object with the engine while it has handlers.
class VornTouchDispatcher : public ve::Ref {
public:
    static VornTouchDispatcher* sharedDispatcher();
    // Destroys the shared instance, if any, and forgets it.
    static void purgeSharedDispatcher();

    int getDelegatePriority() const { return m_impl->getDelegatePriority(); }
    void setDelegatePriority(int priority);
    bool isExclusive() const { return m_impl->isExclusive(); }
    void setExclusive(bool exclusive) { m_impl->setExclusive(exclusive); }

    // `object`: an engine object that also implements VornTouchHandler; others and null are ignored.
    void addHandler(ve::Ref* object);
    void removeHandler(ve::Ref* object);
    void removeAllHandlers();

    VornTouchDispatcherImpl* getImpl() const { return m_impl; }
    bool isRegistered() const;

private:
    VornTouchDispatcher();
    ~VornTouchDispatcher() override;
    void unregisterWhenEmpty();

    VornTouchDispatcherImpl* m_impl;
    static VornTouchDispatcher* ms_instance;
};
