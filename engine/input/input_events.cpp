/*
 * Holds one replaceable handler for each kind of input and calls it when the platform glue
 * delivers an event. The setters swap a handler in and hand back the old one, so a caller can put
 * it back later. There is no lock and no queue: a delivery runs its handler before it returns.
 */
#include "engine/input/input_events.h"

#include <utility>

namespace ve::input {

namespace {
struct Handlers {
    TouchHandler touch;
    KeyHandler key;
    AccelerationHandler acceleration;
    TextHandler text;
};
// Never destroyed: exit() may run on another thread while the GL thread still delivers.
Handlers& handlers() {
    static auto* h = new Handlers();
    return *h;
}

// Moves both ways, so the replaced handler reaches the caller without being copied.
template <class F>
F swapIn(F& slot, F h) {
    F old = std::move(slot);
    slot = std::move(h);
    return old;
}

// A handler may replace itself while it runs: call a copy.
template <class F, class... A>
void callCopy(const F& slot, A&&... args) {
    // Calling an empty std::function throws, so an event without a handler ends here.
    if (!slot) return;
    F fn = slot;
    fn(std::forward<A>(args)...);
}
}  // namespace

TouchHandler setTouchHandler(TouchHandler h) { return swapIn(handlers().touch, std::move(h)); }
KeyHandler setKeyHandler(KeyHandler h) { return swapIn(handlers().key, std::move(h)); }
AccelerationHandler setAccelerationHandler(AccelerationHandler h) {
    return swapIn(handlers().acceleration, std::move(h));
}
TextHandler setTextHandler(TextHandler h) { return swapIn(handlers().text, std::move(h)); }

void deliverTouch(TouchPhase phase, int id, float x, float y) { callCopy(handlers().touch, phase, id, x, y); }
void deliverKey(int keyCode) { callCopy(handlers().key, keyCode); }
void deliverAcceleration(float x, float y, float z) { callCopy(handlers().acceleration, x, y, z); }
void deliverText(const std::string& text) { callCopy(handlers().text, text); }

bool touchPhaseFromInt(int value, TouchPhase* out) {
    // The range matches the enumerators 0 to 3: a 4 is refused and leaves *out untouched.
    if (value < 0 || value > 3) return false;
    *out = static_cast<TouchPhase>(value);
    return true;
}

const char* touchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::kBegan: return "began";
        case TouchPhase::kMoved: return "moved";
        case TouchPhase::kEnded: return "ended";
        case TouchPhase::kCancelled: return "cancelled";
    }
    return "?";
}

}  // namespace ve::input
