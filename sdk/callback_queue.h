#pragma once
// Every SDK result reaches the game through this queue: Java threads, the HTTP layer and checks
// made before anything is sent all push here, and the game thread runs the entries when scripts
// call VornSDK.updateCallbacks.
#include <list>
#include <mutex>

#include "sdk/sdk_types.h"

struct lua_State;

namespace VornSDK {

// Java threads may still push while the process exits (a script's os.exit), so the queue and its
// lock are never destroyed.
extern std::list<callback<void()>>& g_callbackList;
// Held for every push, for the swap in updateCallbacks and for the bridge's native callback map:
// the desktop Java layer answers on its own threads.
extern std::mutex& g_callbackMutex;
// The draining Lua state while VornSDK.updateCallbacks runs, null otherwise.
extern lua_State* g_lua_state;

void pushCallback(callback<void()> fn);
// Runs what was queued before the call; entries pushed meanwhile wait for the next drain.
void updateCallbacks();
// Drops what is queued without running it (the entries are destroyed outside the lock).
void clearCallbacks();

}  // namespace VornSDK
