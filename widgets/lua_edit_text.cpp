// Lua face of EditText and its script events. The engine text field's functions (TextField,
// TextLabel) stay available on it.
#include "touch/vorn_touch_handler.h"
#include "widgets/edit_text.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// textFieldWithPlaceHolder(placeholder or nil, dimensions, alignment, fontName, fontSize [, withCaret = false])
int textFieldWithPlaceHolder(lua_State* L) {
    const char* placeholder = lua_isnoneornil(L, 1) ? nullptr : check<const char*>(L, 1);
    const ve::Size dimensions = check<ve::Size>(L, 2);
    const int alignment = static_cast<int>(checkNumber(L, 3));
    const char* fontName = check<const char*>(L, 4);
    const float fontSize = static_cast<float>(checkNumber(L, 5));
    const bool withCaret = optional(L, 6, false);
    pushObject(L,
               EditText::textFieldWithPlaceHolder(placeholder, dimensions, alignment, fontName, fontSize, withCaret));
    return 1;
}

// setString(text): from code, no script call; nil changes nothing.
int setString(lua_State* L) {
    EditText* field = checkObject<EditText>(L, 1);
    if (lua_isnoneornil(L, 2)) return 0;
    const char* text = check<const char*>(L, 2);
    field->setString(text);
    return 0;
}

}  // namespace

void openEditTextBindings(lua_State* L) {
    Class<EditText, ve::TextField>(L, "EditText")
        .staticFunction("textFieldWithPlaceHolder", textFieldWithPlaceHolder)
        .method("registerTextHandler", registerScriptFunction<EditText, &EditText::registerTextHandler>)
        .method<&EditText::unregisterTextHandler>("unregisterTextHandler")
        .method("setString", setString)
        .part<VornTouchHandler>("__VornTouchHandler__")
        .constant("kBeforeTextChange", EditText::kBeforeTextChange)
        .constant("kTextChanged", EditText::kTextChanged)
        .constant("kKeyboardAttached", EditText::kKeyboardAttached)
        .constant("kKeyboardDetached", EditText::kKeyboardDetached);
}
