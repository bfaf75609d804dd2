// Lua face of EditText and its script events. The engine text field's functions (TextField,
// TextLabel) stay available on it.
#include <optional>
#include <string>

#include "touch/vorn_touch_handler.h"
#include "widgets/edit_text.h"
#include "widgets/widget_bindings.h"

namespace {

// textFieldWithPlaceHolder(placeholder or nil, dimensions, alignment, fontName, fontSize [, withCaret = false])
EditText* textFieldWithPlaceHolder(std::optional<std::string> placeholder, const ve::Size& dimensions, int alignment,
                                   const std::string& fontName, float fontSize, std::optional<bool> withCaret) {
    return EditText::textFieldWithPlaceHolder(placeholder ? placeholder->c_str() : nullptr, dimensions, alignment,
                                              fontName, fontSize, withCaret.value_or(false));
}

// setString(text): from code, no script call; nil changes nothing.
void setString(EditText* field, std::optional<std::string> text) {
    if (text) field->setString(*text);
}

}  // namespace

void openEditTextBindings(lua_State* L) {
    ve::lua::Class<EditText, ve::TextField>(L, "EditText")
        .staticFunction<&textFieldWithPlaceHolder>("textFieldWithPlaceHolder")
        .method("registerTextHandler", registerScriptFunction<EditText, &EditText::registerTextHandler>)
        .method<&EditText::unregisterTextHandler>("unregisterTextHandler")
        .method<&setString>("setString")
        .part<VornTouchHandler>("__VornTouchHandler__")
        .constant("kBeforeTextChange", EditText::kBeforeTextChange)
        .constant("kTextChanged", EditText::kTextChanged)
        .constant("kKeyboardAttached", EditText::kKeyboardAttached)
        .constant("kKeyboardDetached", EditText::kKeyboardDetached);
}
