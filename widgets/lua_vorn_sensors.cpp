// Lua face of VornAccel and VornKeypad.
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "widgets/vorn_sensors.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// registerAccelHandler(function(x, y, z, timestamp)) / registerKeypadHandler(function(kind)):
// another call replaces the function.
template <void (*Register)(ve::ScriptHandler)>
int registerHandler(lua_State* L) {
    // Checked before Register runs, so a wrong argument does not replace a function registered
    // earlier.
    if (!lua_isfunction(L, 1)) argError(L, 1, "function");
    // Register is a template argument, so each sensor gets its own plain Lua C function and needs
    // no upvalue to know where the handler goes.
    Register(ve::ScriptHandler::fromStack(L, 1));
    return 0;
}

}  // namespace

void openSensorBindings(lua_State* L) {
    Class<VornAccel>(L, "VornAccel")
        .staticFunction("registerAccelHandler", registerHandler<&VornAccel::registerAccelHandler>)
        .staticFunction<&VornAccel::unregisterAccelHandler>("unregisterAccelHandler");
    // The two constants let a script compare the kind its handler receives by name.
    Class<VornKeypad>(L, "VornKeypad")
        .staticFunction("registerKeypadHandler", registerHandler<&VornKeypad::registerKeypadHandler>)
        .staticFunction<&VornKeypad::unregisterKeypadHandler>("unregisterKeypadHandler")
        .constant("kTypeBackClicked", kTypeBackClicked)
        .constant("kTypeMenuClicked", kTypeMenuClicked);
}
