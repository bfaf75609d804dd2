#pragma once

namespace ve {

// The engine's input event: handed through to delegates unchanged. Cancellations that
// a listener synthesizes on its own pass null instead, so a delegate can tell them apart.
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

}  // namespace ve
