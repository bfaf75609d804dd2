#pragma once

// The touch layer's only way to a script function. It builds and runs without the script
// engine; the boot code installs hooks that reach the running Lua engine.
//
// A script function is an integer handler reference of the script engine (0: none).
// Installed hooks decide themselves whether a script engine exists and do nothing when
// none does; a hook left null means the same.
struct TouchScriptHooks {
    // Calls script function `handler` with one integer argument; its results are dropped.
    void (*callHandler)(int handler, int argument) = nullptr;
    // Drops the script engine's reference `handler`.
    void (*dropHandler)(int handler) = nullptr;
};

// Replaces the installed hooks (all at once; a default-constructed value removes them).
void setTouchScriptHooks(const TouchScriptHooks& hooks);
const TouchScriptHooks& getTouchScriptHooks();

// What the touch classes call. Reference 0 is called all the same (the script engine finds
// nothing); it is never dropped.
void callTouchScriptHandler(int handler, int argument);
void dropTouchScriptHandler(int handler);
