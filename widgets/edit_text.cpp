/*
 * Keeps the stored input text, the string the label draws and the caret in step. Keyboard edits
 * arrive through setText, which wraps setRawString in two script events; code uses setString,
 * which skips unchanged text, calls no script and passes the new text to the keyboard while this
 * field is attached. Attaching and detaching swap the placeholder and start or stop the blinking
 * caret. A touch claimed by the field itself attaches the keyboard when it ends.
 */
#include "widgets/edit_text.h"

#include <algorithm>

#include "engine/actions/action_interval.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"

EditText::EditText() { setTarget(this); }

EditText* EditText::textFieldWithPlaceHolder(const char* placeholder, const ve::Size& dimensions, int alignment,
                                             const std::string& fontName, float fontSize, bool withCaret) {
    auto* field = new EditText();
    if (!ve::autoreleasedIfInit(field,
                                field->initWithPlaceHolder("", dimensions, alignment, fontName, fontSize, withCaret)))
        return nullptr;
    // A null placeholder leaves the empty one given to init above.
    if (placeholder) field->setPlaceHolder(placeholder);
    return field;
}

bool EditText::initWithPlaceHolder(const std::string& placeholder, const ve::Size& dimensions, int alignment,
                                   const std::string& fontName, float fontSize, bool withCaret) {
    m_dimensions = dimensions;
    if (withCaret) {
        ve::LayerColor* caret = ve::LayerColor::create(ve::Color4B(0, 0, 0, 255));
        if (!caret) return false;
        m_caret = ve::RefPtr<ve::LayerColor>(caret);
        caret->setVisible(false);
        // One blink a second, without end. The action is kept in a member because attaching runs
        // it and detaching must stop that same object.
        m_caretAction = ve::RefPtr<ve::Action>(ve::RepeatForever::create(ve::Blink::create(1.0f, 1)));
    }
    if (!TextField::initWithPlaceHolder(placeholder, dimensions, static_cast<ve::TextAlignment>(alignment), fontName,
                                        fontSize))
        return false;
    // The caret sits at half the height: a field of fixed height shows its line there too.
    setVerticalAlignment(ve::VerticalTextAlignment::kCenter);
    updateFontHeight();
    if (m_caret) {
        // With a fixed height the caret hangs from its left middle, matching the half-height
        // position that updateCaret gives it; otherwise it shares the field's own anchor.
        m_caret->setAnchorPoint(dimensions.height > 0 ? ve::Vec2(0, 0.5f) : getAnchorPoint());
        m_caret->setContentSize(ve::Size(kCaretWidth, m_fontHeight));
        addChild(m_caret.get());
    }
    return true;
}

void EditText::updateFontHeight() { m_fontHeight = getFontHeight(); }

// --- text ---

void EditText::setRawString(const std::string& text) {
    storeInputText(text);
    // Empty and not typed into, the field shows its placeholder, as it does when created.
    if (text.empty() && !isAttachedWithKeyboard())
        TextLabel::setString(getPlaceHolder());
    else
        TextLabel::setString(displayOf(text));
    // Comes after the label has its new string, because the position is worked out from the
    // measured text and content size.
    updateCaret(text);
    if (isAutoResize()) {
        updateFontHeight();
        if (m_caret) m_caret->setContentSize(ve::Size(kCaretWidth, m_fontHeight));
    }
}

void EditText::updateCaret(const std::string& text) {
    if (!m_caret) return;
    m_caret->setAnchorPoint(text.empty() || m_dimensions.height > 0 ? ve::Vec2(0, 0.5f) : getAnchorPoint());
    const ve::Size& size = getContentSize();
    const float w = size.width, h = size.height;
    // The text width is capped at the field's width, so long text leaves the caret at the edge and
    // not beyond it.
    const float t = std::min(getString().empty() ? 0.0f : getTextSize().width, w);
    float x = 0;
    // Puts the caret at the right end of the text. In a field 200 wide with text 80 wide, left
    // alignment gives 80, centre gives (200 + 80) / 2 = 140 and right gives 200.
    switch (static_cast<int>(getHorizontalAlignment())) {
        case 0: x = t; break;
        case 1: x = (w + t) * 0.5f; break;
        case 2: x = w; break;
        default: x = 0; break;
    }
    m_caret->setPosition(ve::Vec2(x, h * 0.5f));
}

void EditText::setText(const std::string& text) {
    ve::RefPtr<ve::Node> hold(this);  // the script may remove the field
    // Sent while the old text is still stored, so the script can read it before the edit replaces
    // it.
    tell(kBeforeTextChange);
    setRawString(text);
    tell(kTextChanged);
}

void EditText::setString(const std::string& text) {
    // Unchanged text reaches neither the label nor the keyboard; only the caret is placed again.
    if (text == getInputText()) {
        updateCaret(text);
        return;
    }
    setRawString(text);
    // Only the attached field's text is the keyboard's: another field's would be typed over.
    if (isAttachedWithKeyboard())
        if (ve::GLView* view = ve::Director::getInstance()->getOpenGLView()) view->setKeyboardText(getInputText());
}

// --- keyboard ---

void EditText::didAttachWithKeyboard() {
    ve::RefPtr<ve::Node> hold(this);
    DialogHelper::onAttachWithIME(this);
    if (getInputText().empty()) TextLabel::setString("");  // the placeholder goes while typing
    if (m_caret) {
        // The caret is placed after the placeholder has gone and before it is shown.
        updateCaret(getInputText());
        m_caret->runAction(m_caretAction.get());
        m_caret->setVisible(true);
    }
    tell(kKeyboardAttached);
}

void EditText::didDetachWithKeyboard() {
    ve::RefPtr<ve::Node> hold(this);
    DialogHelper::onDetachWithIME();
    if (getInputText().empty()) TextLabel::setString(getPlaceHolder());
    if (m_caret) {
        // The blink toggles visibility, so it has to stop before the caret is hidden, or it could
        // show the caret again.
        m_caret->stopAction(m_caretAction.get());
        m_caret->setVisible(false);
    }
    tell(kKeyboardDetached);
}

// --- script function ---

void EditText::registerTextHandler(ve::ScriptHandler handler) {
    unregisterTextHandler();
    m_textHandler = std::move(handler);
}

void EditText::tell(int event) {
    if (m_textHandler) m_textHandler.call(0, event);
}

void EditText::onExit() {
    TextField::onExit();  // closes the keyboard: the function still hears it
    unregisterTextHandler();
}

// --- touches ---

bool EditText::touchBegan(ve::Touch* touch, ve::Event* event) {
    // The shared handler goes first. If it claims the touch, m_touchInside stays unset and the end
    // of the touch goes to that handler too.
    if (VornTouchHandler::touchBegan(touch, event)) return true;
    if (!isTouchInMyRect(touch)) return false;
    m_touchInside = true;
    return true;
}

bool EditText::touchMoved(ve::Touch* touch, ve::Event* event) { return VornTouchHandler::touchMoved(touch, event); }

bool EditText::touchEnded(ve::Touch* touch, ve::Event* event) {
    if (!m_touchInside) return VornTouchHandler::touchEnded(touch, event);
    m_touchInside = false;
    attachWithKeyboard();  // wherever the touch ended
    return true;
}

bool EditText::touchCancelled(ve::Touch* touch, ve::Event* event) {
    // A cancelled touch must not open the keyboard, so the claim is dropped before the handler
    // hears of it.
    m_touchInside = false;
    return VornTouchHandler::touchCancelled(touch, event);
}
