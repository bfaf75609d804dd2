// Lua face of Button.
#include "engine/input/touch.h"
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "widgets/button.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// An image path: a string, or nil for none.
const char* optionalPath(lua_State* L, int idx) {
    // Covers both a missing trailing argument and an explicit nil, so a script can skip the
    // selected image and still give a disabled one: (normal, nil, disabled). Lua keeps a string
    // alive while it is on the stack, and the arguments stay there for the length of the binding
    // call.
    return lua_isnoneornil(L, idx) ? nullptr : check<const char*>(L, idx);
}

// itemFromFilePath(normal [, selected [, disabled]]): nil without an idle image.
int itemFromFilePath(lua_State* L) {
    const char* normal = optionalPath(L, 1);
    const char* selected = optionalPath(L, 2);
    const char* disabled = optionalPath(L, 3);
    // A button that could not be made reaches the script as nil, still counted as the one result.
    pushObject(L, Button::itemFromFilePath(normal, selected, disabled));
    return 1;
}

// button:initFromFilePath(normal [, selected [, disabled]]) -> boolean
int initFromFilePath(lua_State* L) {
    // The button itself is argument 1 in a method call, so the paths start at 2, one later than in
    // itemFromFilePath.
    Button* button = checkObject<Button>(L, 1);
    const char* normal = optionalPath(L, 2);
    const char* selected = optionalPath(L, 3);
    const char* disabled = optionalPath(L, 4);
    lua_pushboolean(L, button->initFromFilePath(normal, selected, disabled));
    return 1;
}

// The touch phases take a Touch; scripts have no engine event to pass.
template <bool (Button::*Phase)(ve::Touch*, ve::Event*)>
bool touchPhase(Button* button, ve::Touch* touch) {
    // Phase is a template argument, so each touch method gets its own plain function of this shape
    // to bind. The event is null on this path, so Button's touch methods must not depend on having
    // one.
    return (button->*Phase)(touch, nullptr);
}

}  // namespace

// The two functions with optional paths are written by hand above, and the handler registrations
// go through registerScriptFunction, which takes the member that stores the handler. The others
// are bound directly from function pointers, with the touch phases wrapped by touchPhase.
void openButtonBindings(lua_State* L) {
    Class<Button, TouchNode>(L, "Button")
        .staticFunction("itemFromFilePath", itemFromFilePath)
        .method("initFromFilePath", initFromFilePath)
        .method<&Button::activate>("activate")
        .method<&Button::selected>("selected")
        .method<&Button::unselected>("unselected")
        .method("registerClickHandler", registerScriptFunction<Button, &Button::registerClickHandler>)
        .method<&Button::unregisterClickHandler>("unregisterClickHandler")
        .method<&Button::executeClickHandler>("executeClickHandler")
        .method("registerSelectedHandler", registerScriptFunction<Button, &Button::registerSelectedHandler>)
        .method<&Button::unregisterSelectedHandler>("unregisterSelectedHandler")
        .method<&Button::setIsEnabled>("setIsEnabled")
        .method<&Button::getIsEnabled>("getIsEnabled")
        .method<&Button::getIsSelected>("getIsSelected")
        .method<&touchPhase<&Button::touchBegan>>("touchBegan")
        .method<&touchPhase<&Button::touchMoved>>("touchMoved")
        .method<&touchPhase<&Button::touchEnded>>("touchEnded")
        .method<&touchPhase<&Button::touchCancelled>>("touchCancelled")
        .method<&Button::getSfxForSelection>("getSfxForSelection")
        .method<&Button::setSfxForSelection>("setSfxForSelection");
}
