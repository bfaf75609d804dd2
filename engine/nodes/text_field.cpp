/*
 * Keeps the typed text apart from the text the label draws, and links the field to the keyboard.
 * An edit arrives through setText() and setString(), is stored with its character count, and is
 * then shown by the base label as plain text, asterisks or the placeholder. The base label's own
 * string is therefore the displayed one, not the input.
 */
#include "engine/nodes/text_field.h"

#include "engine/base/utf8.h"

namespace ve {

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize) {
    auto* f = new TextField();
    return autoreleasedIfInit(f, f->initWithPlaceHolder(placeholder, fontName, fontSize));
}

TextField* TextField::create(const std::string& placeholder, const Size& dimensions, TextAlignment alignment,
                             const std::string& fontName, float fontSize) {
    auto* f = new TextField();
    return autoreleasedIfInit(f, f->initWithPlaceHolder(placeholder, dimensions, alignment, fontName, fontSize));
}

bool TextField::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize) {
    return initWithPlaceHolder(placeholder, Size(), TextAlignment::kLeft, fontName, fontSize);
}

bool TextField::initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextAlignment alignment,
                                    const std::string& fontName, float fontSize) {
    m_placeHolder = placeholder;
    // On a new field this only stores the flag, as the label does not render before it is
    // initialised; the call below then renders once.
    setWrapsLines(false);  // one line of entry
    return TextLabel::initWithString(placeholder, dimensions, alignment, fontName, fontSize);
}

void TextField::setPlaceHolder(const std::string& placeholder) {
    m_placeHolder = placeholder;
    if (m_inputText.empty()) TextLabel::setString(m_placeHolder);
}

void TextField::storeInputText(const std::string& text) {
    m_inputText = text;
    m_charCount = utf8::countCharacters(text);
}

std::string TextField::displayOf(const std::string& text) const {
    // Counted in bytes: a two-byte UTF-8 character gives two asterisks.
    return isSecret() ? std::string(text.size(), '*') : text;
}

// Names the base setString() explicitly: the override would store the placeholder or the asterisks
// as input and call back here without end.
void TextField::showInputText() { TextLabel::setString(m_inputText.empty() ? m_placeHolder : displayOf(m_inputText)); }

void TextField::setString(const std::string& text) {
    storeInputText(text);
    showInputText();
}

void TextField::setInputType(int type) {
    if (type == m_inputType) return;
    m_inputType = type;
    // With no input the placeholder is on show, and it is never masked, so there is nothing to
    // redraw.
    if (!m_inputText.empty()) showInputText();
}

void TextField::attachWithKeyboard() { Keyboard::getInstance()->attach(this, m_inputText); }

void TextField::detachWithKeyboard() {
    if (Keyboard::hasInstance()) Keyboard::getInstance()->detach(this);
}

bool TextField::isAttachedWithKeyboard() const {
    return Keyboard::hasInstance() && Keyboard::getInstance()->getAttached() == this;
}

void TextField::onExit() {
    detachWithKeyboard();
    TextLabel::onExit();
}

}  // namespace ve
