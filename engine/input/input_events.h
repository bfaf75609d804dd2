#pragma once
#include <functional>
#include <string>

// Raw input as the platform glue reports it, handed to whichever engine part consumes it
// (touch dispatcher, keypad, accelerometer, keyboard). One handler per kind; an event of a
// kind with no handler is dropped. Delivery and handler changes happen on the GL thread.
namespace ve::input {

enum class TouchPhase : int { kBegan = 0, kMoved = 1, kEnded = 2, kCancelled = 3 };

// Key codes as the Android glue passes them (android.view.KeyEvent).
enum KeyCode : int { kKeyBack = 4, kKeyDelete = 67, kKeyMenu = 82 };

// Touch positions are view pixels, y down; the consumer converts them to world points.
using TouchHandler = std::function<void(TouchPhase phase, int id, float x, float y)>;
using KeyHandler = std::function<void(int keyCode)>;
// Acceleration in g along the device axes.
using AccelerationHandler = std::function<void(float x, float y, float z)>;
// Text committed by the on-screen keyboard, UTF-8.
using TextHandler = std::function<void(const std::string& text)>;

// Each setter returns the handler it replaces; pass an empty function to remove one.
TouchHandler setTouchHandler(TouchHandler h);
KeyHandler setKeyHandler(KeyHandler h);
AccelerationHandler setAccelerationHandler(AccelerationHandler h);
TextHandler setTextHandler(TextHandler h);

void deliverTouch(TouchPhase phase, int id, float x, float y);
void deliverKey(int keyCode);
void deliverAcceleration(float x, float y, float z);
void deliverText(const std::string& text);

// A phase from the glue's integer; false for a value outside the four phases.
bool touchPhaseFromInt(int value, TouchPhase* out);
const char* touchPhaseName(TouchPhase phase);

}  // namespace ve::input
