#pragma once
#include <string>

#include "engine/actions/action.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/text_field.h"
#include "engine/script/script_engine.h"
#include "touch/dialog_helper.h"
#include "touch/vorn_touch_handler.h"

// The game's one-line text entry: the engine's text field made touchable, with a blinking
// caret, masking of secret entries (bit 0 of the input type: one "*" per byte) and a script
// function told about every keyboard edit and about the keyboard attaching and detaching.
// A touch that begins on the field and ends (anywhere) attaches it to the keyboard. Inside an
// open dialog, the dialog layer moves the dialog up out of the keyboard's way while the field
// is attached, and gives the field the first chance at touches.
//
// The script function receives one number: kBeforeTextChange (0) and kTextChanged (1) around a
// keyboard edit, kKeyboardAttached (2), kKeyboardDetached (3). Text set from code calls nothing.
class EditText : public ve::TextField, public VornTouchHandler, public VornEditTextBase {
public:
    enum Event { kBeforeTextChange = 0, kTextChanged = 1, kKeyboardAttached = 2, kKeyboardDetached = 3 };
    static constexpr float kCaretWidth = 2;

    // Null when the field cannot be made. `alignment`: 0 left, 1 centre, 2 right.
    static EditText* textFieldWithPlaceHolder(const char* placeholder, const ve::Size& dimensions, int alignment,
                                              const std::string& fontName, float fontSize, bool withCaret);
    bool initWithPlaceHolder(const std::string& placeholder, const ve::Size& dimensions, int alignment,
                             const std::string& fontName, float fontSize, bool withCaret);

    // Held until replaced, unregistered, the field leaves the running scene or goes.
    void registerTextHandler(ve::ScriptHandler handler);
    void unregisterTextHandler() { m_textHandler.reset(); }
    int getTextHandler() const { return m_textHandler.id(); }

    // A keyboard edit: the keyboard's whole new text.
    void setText(const std::string& text) override;
    // From code: the keyboard (when this field is attached) is given the new text too.
    void setString(const std::string& text) override;
    void setRawString(const std::string& text);
    void updateCaret(const std::string& text);
    void updateFontHeight();
    float getFontHeightOfA() const { return m_fontHeight; }
    ve::LayerColor* getCaret() const { return m_caret.get(); }

    void didAttachWithKeyboard() override;
    void didDetachWithKeyboard() override;

    bool touchBegan(ve::Touch* touch, ve::Event* event) override;
    bool touchMoved(ve::Touch* touch, ve::Event* event) override;
    bool touchEnded(ve::Touch* touch, ve::Event* event) override;
    bool touchCancelled(ve::Touch* touch, ve::Event* event) override;

    // VornEditTextBase: what the dialog layer uses.
    ve::Node* getEditTextNode() override { return this; }
    VornTouchHandler* getEditTextHandler() override { return this; }
    void detachFromKeyboard() override { detachWithKeyboard(); }

    void onExit() override;

protected:
    EditText();
    // Never attached here (the keyboard holds the field it types into), so the dialog layer
    // does not know it either.
    ~EditText() override = default;

private:
    void tell(int event);

    bool m_touchInside = false;
    ve::ScriptHandler m_textHandler;
    ve::RefPtr<ve::LayerColor> m_caret;  // also a child
    ve::RefPtr<ve::Action> m_caretAction;
    float m_fontHeight = 0;
    ve::Size m_dimensions;
};
