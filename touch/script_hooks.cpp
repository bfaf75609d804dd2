/*
 * Keeps one program-wide set of hooks and forwards script calls and reference drops to it, doing
 * nothing where a hook is null.
 */
#include "touch/script_hooks.h"

namespace {
TouchScriptHooks g_hooks;
}

void setTouchScriptHooks(const TouchScriptHooks& hooks) { g_hooks = hooks; }

const TouchScriptHooks& getTouchScriptHooks() { return g_hooks; }

void callTouchScriptHandler(int handler, int argument) {
    if (g_hooks.callHandler) g_hooks.callHandler(handler, argument);
}

void dropTouchScriptHandler(int handler) {
    if (handler && g_hooks.dropHandler) g_hooks.dropHandler(handler);
}
