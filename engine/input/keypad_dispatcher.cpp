/*
 * Passes a Back or Menu press to the registered delegates. The answer tells whether the list had
 * delegates before the callbacks ran, so one that leaves during them does not change it.
 */
#include "engine/input/keypad_dispatcher.h"

namespace ve {

namespace {
KeypadDispatcher* g_keypad = nullptr;
}

KeypadDispatcher* KeypadDispatcher::getInstance() {
    if (!g_keypad) g_keypad = new KeypadDispatcher();
    return g_keypad;
}

void KeypadDispatcher::destroyInstance() {
    delete g_keypad;
    g_keypad = nullptr;
}

bool KeypadDispatcher::dispatchKeypad(KeypadKey key) {
    if (m_delegates.empty()) return false;
    m_delegates.forEach([key](KeypadDelegate* d) {
        if (key == KeypadKey::Back)
            d->keyBackClicked();
        else
            d->keyMenuClicked();
    });
    return true;
}

}  // namespace ve
