// Lua face of TextLabel and TextField.
#include "engine/nodes/text_field.h"
#include "engine/nodes/text_label.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/textures/texture2d.h"

namespace ve::lua {

namespace {

// The arguments after the text of both factories: (fontName, fontSize) or
// (dimensions, alignment, fontName, fontSize), from index `idx`. Checked before anything is made.
struct TextArguments {
    // Says which create overload to call. It is kept apart from the dimensions so that a table
    // with zero width and height still selects the long form.
    bool withDimensions = false;
    Size dimensions;
    TextAlignment alignment = TextAlignment::kLeft;
    // Points at a literal or into a Lua string on the stack, so the struct must not outlive the
    // binding call that filled it. Being a plain pointer, it also leaves nothing to free when a
    // later check raises a Lua error.
    const char* fontName = "";
    float fontSize = TextLabel::kDefaultFontSize;
};

// The type at idx decides the form. For create("Hi", {width=200, height=50}, 1, "f", 24), idx is
// 2: the table is there, the alignment is at 3, idx moves to 4, and the font name and size are
// read from 4 and 5. For create("Hi", "f", 24) there is no table, so they come from 2 and 3.
TextArguments checkTextArguments(lua_State* L, int idx) {
    TextArguments a;
    if (lua_istable(L, idx)) {
        a.withDimensions = true;
        a.dimensions = check<Size>(L, idx);
        // Once dimensions are given the alignment is required, unlike the font arguments. Scripts
        // pass one of the kTextAlignment constants registered below, which are the enum's own
        // values as ints, so the cast only turns them back.
        a.alignment = static_cast<TextAlignment>(static_cast<int>(checkNumber(L, idx + 1)));
        // Steps over the table and the alignment, so that the two reads below serve both forms.
        idx += 2;
    }
    a.fontName = optional<const char*>(L, idx, "");
    // lua_Number is named so that the argument is read as Lua's own number type, whatever the type
    // of the default; the result is narrowed to float afterwards.
    a.fontSize = static_cast<float>(optional<lua_Number>(L, idx + 1, TextLabel::kDefaultFontSize));
    return a;
}

// create() / create(text, fontName, fontSize) / create(text, dimensions, alignment, fontName, fontSize)
int createLabel(lua_State* L) {
    // Only a missing or nil text gives the empty label, and whatever follows a nil is ignored:
    // create(nil, "f", 24) does not use the font.
    if (lua_isnoneornil(L, 1)) {
        pushObject(L, TextLabel::create());
        return 1;
    }
    const char* text = check<const char*>(L, 1);
    // Every argument is read before create is called, so no label or std::string exists yet if one
    // of them is wrong.
    const TextArguments a = checkTextArguments(L, 2);
    pushObject(L, a.withDimensions ? TextLabel::create(text, a.dimensions, a.alignment, a.fontName, a.fontSize)
                                   : TextLabel::create(text, a.fontName, a.fontSize));
    return 1;
}

// create(placeholder, fontName, fontSize) / create(placeholder, dimensions, alignment, fontName, fontSize)
int createField(lua_State* L) {
    // The placeholder may be left out, so a field needs no separate branch for create(): the call
    // falls through with the default text, font name and size. A nil placeholder still lets the
    // font arguments after it count, unlike a nil text in createLabel.
    const char* placeholder = optional<const char*>(L, 1, "");
    const TextArguments a = checkTextArguments(L, 2);
    // Same choice of overload as in createLabel, but through TextField's own factories, so the
    // script gets a field and not a plain label.
    pushObject(L, a.withDimensions ? TextField::create(placeholder, a.dimensions, a.alignment, a.fontName, a.fontSize)
                                   : TextField::create(placeholder, a.fontName, a.fontSize));
    return 1;
}

// setDimensions(width, height) or setDimensions({width=, height=})
int setDimensions(lua_State* L) {
    // Asks for a TextLabel, the base that TextField is registered with, so the one function serves
    // both classes.
    checkObject<TextLabel>(L, 1)->setDimensions(checkSizeArguments(L, 2));
    return 0;
}

}  // namespace

// The label is registered before the field that names it as base. Colour, opacity and blending can
// be reached in two ways, as methods of the label and through the two protocol parts;
// setOpacityModifyRGB is bound only on the RGBAProtocol part. fontHeight is static and called on
// the class, while getFontHeight asks one label.
void openTextLabelBindings(lua_State* L) {
    Class<TextLabel, Node>(L, "TextLabel")
        .staticFunction("create", createLabel)
        .method<&TextLabel::setString>("setString")
        .method<&TextLabel::getString>("getString")
        .method<&TextLabel::setFontName>("setFontName")
        .method<&TextLabel::getFontName>("getFontName")
        .method<&TextLabel::setFontSize>("setFontSize")
        .method<&TextLabel::getFontSize>("getFontSize")
        .method("setDimensions", setDimensions)
        .method<&TextLabel::getDimensions>("getDimensions")
        .method<&TextLabel::setHorizontalAlignment>("setHorizontalAlignment")
        .method<&TextLabel::getHorizontalAlignment>("getHorizontalAlignment")
        .method<&TextLabel::setVerticalAlignment>("setVerticalAlignment")
        .method<&TextLabel::getVerticalAlignment>("getVerticalAlignment")
        .method<&TextLabel::setAutoResize>("setAutoResize")
        .method<&TextLabel::isAutoResize>("isAutoResize")
        .method<&TextLabel::getRenderedFontSize>("getRenderedFontSize")
        .method<&TextLabel::getTextSize>("getTextSize")
        .method<&TextLabel::getFontHeight>("getFontHeight")
        .staticFunction<&TextLabel::fontHeight>("fontHeight")
        .method<&TextLabel::getTexture>("getTexture")
        .method<&TextLabel::setColor>("setColor")
        .method<&TextLabel::getColor>("getColor")
        .method<&TextLabel::setOpacity>("setOpacity")
        .method<&TextLabel::getOpacity>("getOpacity")
        .method<&TextLabel::setBlendFunc>("setBlendFunc")
        .method<&TextLabel::getBlendFunc>("getBlendFunc")
        .part<RGBAProtocol>("__RGBAProtocol__")
        .part<BlendProtocol>("__BlendProtocol__")
        .constant("kTextAlignmentLeft", static_cast<int>(TextAlignment::kLeft))
        .constant("kTextAlignmentCenter", static_cast<int>(TextAlignment::kCenter))
        .constant("kTextAlignmentRight", static_cast<int>(TextAlignment::kRight))
        .constant("kVerticalTextAlignmentTop", static_cast<int>(VerticalTextAlignment::kTop))
        .constant("kVerticalTextAlignmentCenter", static_cast<int>(VerticalTextAlignment::kCenter))
        .constant("kVerticalTextAlignmentBottom", static_cast<int>(VerticalTextAlignment::kBottom));

    // Only what a field adds is listed; string, font, alignment and colour methods come from
    // TextLabel. create is bound again under the same name, so TextField.create runs createField
    // and not the label's factory.
    Class<TextField, TextLabel>(L, "TextField")
        .staticFunction("create", createField)
        .method<&TextField::setPlaceHolder>("setPlaceHolder")
        .method<&TextField::getPlaceHolder>("getPlaceHolder")
        .method<&TextField::getInputText>("getInputText")
        .method<&TextField::getCharCount>("getCharCount")
        .method<&TextField::setInputType>("setInputType")
        .method<&TextField::getInputType>("getInputType")
        .method<&TextField::attachWithKeyboard>("attachWithKeyboard")
        .method<&TextField::detachWithKeyboard>("detachWithKeyboard")
        .method<&TextField::isAttachedWithKeyboard>("isAttachedWithKeyboard")
        .constant("kTextFieldInputSecret", TextField::kInputSecret);
}

}  // namespace ve::lua
