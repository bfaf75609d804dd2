#pragma once
#include "engine/base/ref.h"
#include "engine/input/accelerometer.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/script/script_engine.h"

// Hands the device's accelerometer readings to one script function: fn(x, y, z, timestamp),
// called straight from the accelerometer's callback. Class-wide: one delegate, one function.
class VornAccel : public ve::AccelerometerDelegate {
public:
    // Replaces the function (the earlier one is let go); the first call installs the delegate.
    static void registerAccelHandler(ve::ScriptHandler handler);
    // Lets go of the function and the delegate.
    static void unregisterAccelHandler();
    static void removeLuaHandler();
    static bool isRegistered() { return s_delegate != nullptr; }

    void didAccelerate(const ve::Acceleration& acceleration) override;

private:
    VornAccel() = default;
    static VornAccel* s_delegate;
    static ve::ScriptHandler s_handler;
};

// Script constants: the argument of the keypad function.
constexpr int kTypeBackClicked = 1;
constexpr int kTypeMenuClicked = 2;

// Hands the Back and Menu keys to one script function: fn(kTypeBackClicked) or
// fn(kTypeMenuClicked). Class-wide like VornAccel.
class VornKeypad : public ve::KeypadDelegate, public ve::Ref {
public:
    static void registerKeypadHandler(ve::ScriptHandler handler);
    static void unregisterKeypadHandler();
    static void removeLuaHandler();
    static bool isRegistered() { return s_delegate != nullptr; }

    void keyBackClicked() override;
    void keyMenuClicked() override;

private:
    VornKeypad() = default;
    static VornKeypad* s_delegate;
    static ve::ScriptHandler s_handler;
};
