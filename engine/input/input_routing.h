#pragma once

namespace ve::input {

// Routes the platform's raw input to the engine's dispatchers: touches to the touch
// dispatcher, back and menu to the keypad, acceleration to the accelerometer, typed text to
// the keyboard.
void routeInputToDispatchers();

}  // namespace ve::input
