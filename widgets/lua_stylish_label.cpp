// Lua face of StylishLabelTTF. The engine label's functions (TextLabel) stay available on it,
// setDimensions included (here it sets the content size).
#include <optional>
#include <string>

#include "widgets/stylish_label.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// labelWithString(text, fontName, fontSize) / labelWithString(text, dimensions, alignment, fontName, fontSize):
// two forms told apart by the second argument's type.
int labelWithString(lua_State* L) {
    const char* text = check<const char*>(L, 1);
    if (!lua_istable(L, 2)) {
        const char* fontName = check<const char*>(L, 2);
        const float fontSize = static_cast<float>(checkNumber(L, 3));
        pushObject(L, StylishLabelTTF::labelWithString(text, fontName, fontSize));
        return 1;
    }
    const ve::Size dimensions = check<ve::Size>(L, 2);
    const auto alignment = static_cast<ve::TextAlignment>(static_cast<int>(checkNumber(L, 3)));
    const char* fontName = check<const char*>(L, 4);
    const float fontSize = static_cast<float>(checkNumber(L, 5));
    pushObject(L, StylishLabelTTF::labelWithString(text, dimensions, alignment, fontName, fontSize));
    return 1;
}

// setString(text): nil changes nothing.
void setString(StylishLabelTTF* label, std::optional<std::string> text) {
    if (text) label->setString(*text);
}

}  // namespace

void openStylishLabelBindings(lua_State* L) {
    Class<StylishLabelTTF, ve::TextLabel>(L, "StylishLabelTTF")
        .staticFunction("labelWithString", labelWithString)
        .staticFunction<&StylishLabelTTF::labelWithoutString>("labelWithoutString")
        .method<&StylishLabelTTF::initWithoutString>("initWithoutString")
        .method<&setString>("setString")
        .method<&StylishLabelTTF::addStroke>("addStroke")
        .method<&StylishLabelTTF::removeStroke>("removeStroke");
}
