// Lua face of StylishLabelTTF. The engine label's functions (TextLabel) stay available on it.
#include "widgets/stylish_label.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// labelWithString(text, fontName, fontSize) / labelWithString(text, dimensions, alignment, fontName, fontSize)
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

struct BoxArguments {
    ve::Size dimensions;
    ve::TextAlignment alignment;
    const char* fontName;
    float fontSize;
};

// (dimensions, alignment, fontName, fontSize) from index `first` on.
BoxArguments checkBoxArguments(lua_State* L, int first) {
    BoxArguments a;
    a.dimensions = check<ve::Size>(L, first);
    a.alignment = static_cast<ve::TextAlignment>(static_cast<int>(checkNumber(L, first + 1)));
    a.fontName = check<const char*>(L, first + 2);
    a.fontSize = static_cast<float>(checkNumber(L, first + 3));
    return a;
}

int labelWithoutString(lua_State* L) {
    const BoxArguments a = checkBoxArguments(L, 1);
    pushObject(L, StylishLabelTTF::labelWithoutString(a.dimensions, a.alignment, a.fontName, a.fontSize));
    return 1;
}

int initWithoutString(lua_State* L) {
    StylishLabelTTF* label = checkObject<StylishLabelTTF>(L, 1);
    const BoxArguments a = checkBoxArguments(L, 2);
    lua_pushboolean(L, label->initWithoutString(a.dimensions, a.alignment, a.fontName, a.fontSize));
    return 1;
}

// setString(text): nil changes nothing.
int setString(lua_State* L) {
    StylishLabelTTF* label = checkObject<StylishLabelTTF>(L, 1);
    if (lua_isnoneornil(L, 2)) return 0;
    const char* text = check<const char*>(L, 2);
    label->setString(text);
    return 0;
}

// setDimensions(size) or setDimensions(width, height): the content size.
int setDimensions(lua_State* L) {
    StylishLabelTTF* label = checkObject<StylishLabelTTF>(L, 1);
    if (lua_istable(L, 2)) {
        label->setDimensions(ValueOf<ve::Size>::get(L, 2));
        return 0;
    }
    const lua_Number w = checkNumber(L, 2);
    const lua_Number h = checkNumber(L, 3);
    label->setDimensions(ve::Size(static_cast<float>(w), static_cast<float>(h)));
    return 0;
}

}  // namespace

void openStylishLabelBindings(lua_State* L) {
    Class<StylishLabelTTF, ve::TextLabel>(L, "StylishLabelTTF")
        .staticFunction("labelWithString", labelWithString)
        .staticFunction("labelWithoutString", labelWithoutString)
        .method("initWithoutString", initWithoutString)
        .method("setString", setString)
        .method<&StylishLabelTTF::addStroke>("addStroke")
        .method<&StylishLabelTTF::removeStroke>("removeStroke")
        .method("setDimensions", setDimensions);
}
