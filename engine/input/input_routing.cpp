/*
 * Connects the raw input handlers to the engine's dispatchers, so that a delivered event reaches
 * the touch, keypad, accelerometer or keyboard singleton. Each handler looks its singleton up at
 * every event and keeps no pointer to it. Calling the function again installs the same four
 * handlers anew; whatever was set before is dropped.
 */
#include "engine/input/input_routing.h"

#include <sys/time.h>

#include "engine/input/accelerometer.h"
#include "engine/input/input_events.h"
#include "engine/input/keyboard.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch_dispatcher.h"

namespace ve::input {

void routeInputToDispatchers() {
    setTouchHandler([](TouchPhase phase, int id, float x, float y) {
        TouchDispatcher* d = TouchDispatcher::getInstance();
        switch (phase) {
            // The dispatcher takes parallel arrays, so one touch goes in as three arrays of length
            // 1.
            case TouchPhase::kBegan: d->handleTouchesBegin(&id, &x, &y, 1); break;
            case TouchPhase::kMoved: d->handleTouchesMove(&id, &x, &y, 1); break;
            case TouchPhase::kEnded: d->handleTouchesEnd(&id, &x, &y, 1); break;
            case TouchPhase::kCancelled: d->handleTouchesCancel(&id, &x, &y, 1); break;
        }
    });
    // Other key codes, such as 66, fall through and do nothing.
    setKeyHandler([](int code) {
        if (code == kKeyBack)
            KeypadDispatcher::getInstance()->dispatchKeypad(KeypadKey::Back);
        else if (code == kKeyMenu)
            KeypadDispatcher::getInstance()->dispatchKeypad(KeypadKey::Menu);
        else if (code == kKeyDelete)
            Keyboard::getInstance()->deleteBackward();
    });
    setAccelerationHandler([](float x, float y, float z) {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        Acceleration a;
        a.x = x;
        a.y = y;
        a.z = z;
        // The handler gets no sensor time, so the reading is stamped with the wall clock on
        // delivery: 10 s and 250000 µs give 10.25.
        a.timestamp = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
        AccelerometerDispatcher::getInstance()->didAccelerate(a);
    });
    setTextHandler([](const std::string& text) { Keyboard::getInstance()->commitText(text); });
}

}  // namespace ve::input
