#include "widgets/vorn_sensors.h"

#include <utility>

VornAccel* VornAccel::s_delegate = nullptr;
ve::ScriptHandler VornAccel::s_handler;
VornKeypad* VornKeypad::s_delegate = nullptr;
ve::ScriptHandler VornKeypad::s_handler;

void VornAccel::registerAccelHandler(ve::ScriptHandler handler) {
    if (!s_delegate) s_delegate = new VornAccel();
    // The dispatcher is made again with the director: the delegate goes back in if it is gone.
    ve::AccelerometerDispatcher* accelerometer = ve::AccelerometerDispatcher::getInstance();
    if (!accelerometer->hasDelegate(s_delegate)) accelerometer->setDelegate(s_delegate);
    removeLuaHandler();
    s_handler = std::move(handler);
}

void VornAccel::unregisterAccelHandler() {
    removeLuaHandler();
    if (!s_delegate) return;
    ve::AccelerometerDispatcher::getInstance()->setDelegate(nullptr);
    delete s_delegate;
    s_delegate = nullptr;
}

// The script engine that made the reference lets go of it (nothing when it is gone).
void VornAccel::removeLuaHandler() { s_handler.reset(); }

void VornAccel::didAccelerate(const ve::Acceleration& a) {
    if (s_handler) s_handler.call(0, a.x, a.y, a.z, a.timestamp);
}

void VornKeypad::registerKeypadHandler(ve::ScriptHandler handler) {
    if (!s_delegate) s_delegate = new VornKeypad();
    ve::KeypadDispatcher::getInstance()->addDelegate(s_delegate);  // once; again after a new dispatcher
    removeLuaHandler();
    s_handler = std::move(handler);
}

void VornKeypad::unregisterKeypadHandler() {
    removeLuaHandler();
    if (!s_delegate) return;
    ve::KeypadDispatcher::getInstance()->removeDelegate(s_delegate);
    s_delegate->autorelease();
    s_delegate = nullptr;
}

void VornKeypad::removeLuaHandler() { s_handler.reset(); }

void VornKeypad::keyBackClicked() {
    if (s_handler) s_handler.call(0, kTypeBackClicked);
}

void VornKeypad::keyMenuClicked() {
    if (s_handler) s_handler.call(0, kTypeMenuClicked);
}
