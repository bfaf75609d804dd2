#pragma once
#include "engine/input/delegate_list.h"

namespace ve {

// Receives the device's Back and Menu keys.
class KeypadDelegate {
public:
    virtual ~KeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

enum class KeypadKey { Back, Menu };

// Hands each key press to every registered delegate, oldest first. Delegates are not owned:
// a delegate removes itself before it goes.
class KeypadDispatcher {
public:
    static KeypadDispatcher* getInstance();
    static void destroyInstance();

    void addDelegate(KeypadDelegate* delegate) { m_delegates.add(delegate); }
    void removeDelegate(KeypadDelegate* delegate) { m_delegates.remove(delegate); }
    bool hasDelegate(KeypadDelegate* delegate) const { return m_delegates.contains(delegate); }

    // Runner input; true when some delegate received the key.
    bool dispatchKeypad(KeypadKey key);

private:
    KeypadDispatcher() = default;
    DelegateList<KeypadDelegate> m_delegates;
};

}  // namespace ve
