/*
 * Collects callbacks in a locked list, which updateCallbacks swaps out and runs in the order they
 * were pushed.
 */
#include "sdk/callback_queue.h"

namespace VornSDK {

std::list<callback<void()>>& g_callbackList = *new std::list<callback<void()>>();
std::mutex& g_callbackMutex = *new std::mutex();
lua_State* g_lua_state = nullptr;

void pushCallback(callback<void()> fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    g_callbackList.push_back(std::move(fn));
}

void clearCallbacks() {
    // Declared before the lock, so it is destroyed after the unlock.
    std::list<callback<void()>> dropped;
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    dropped.swap(g_callbackList);
}

void updateCallbacks() {
    std::list<callback<void()>> due;
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        if (g_callbackList.empty()) return;
        due.swap(g_callbackList);
    }
    // The lock is free here, so an entry can push another without deadlock.
    for (auto& fn : due) fn();
}

}  // namespace VornSDK
