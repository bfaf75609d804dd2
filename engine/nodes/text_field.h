#pragma once
#include <cstddef>
#include <string>

#include "engine/input/keyboard.h"
#include "engine/nodes/text_label.h"

namespace ve {

// A text label the on-screen keyboard can type into: one line (never wrapped, cut at the
// dimensions). It keeps the input text apart from what it shows: the input text itself, a "*"
// per byte of it for secret entry (bit 0 of the input type), or the placeholder while the input
// text is empty.
class TextField : public TextLabel, public KeyboardDelegate {
public:
    static constexpr int kInputSecret = 1;

    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);
    static TextField* create(const std::string& placeholder, const Size& dimensions, TextAlignment alignment,
                             const std::string& fontName, float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextAlignment alignment,
                             const std::string& fontName, float fontSize);

    void setPlaceHolder(const std::string& placeholder);
    const std::string& getPlaceHolder() const { return m_placeHolder; }
    // Sets the input text (and what is shown for it).
    void setString(const std::string& text) override;
    const std::string& getInputText() const { return m_inputText; }
    // Characters of the input text: its bytes that are not UTF-8 continuation bytes.
    size_t getCharCount() const { return m_charCount; }
    void setInputType(int type);
    int getInputType() const { return m_inputType; }
    bool isSecret() const { return (m_inputType & kInputSecret) != 0; }

    // The keyboard types into this field (another field attached loses it).
    void attachWithKeyboard();
    void detachWithKeyboard();
    bool isAttachedWithKeyboard() const;

    // The keyboard's whole new text after an edit; a field shows it with setString.
    virtual void setText(const std::string& text) { setString(text); }
    void keyboardTextChanged(const std::string& text) override { setText(text); }

    // Leaving the stage closes the keyboard.
    void onExit() override;

protected:
    TextField() = default;
    // Never attached here: the keyboard holds the field it types into.
    ~TextField() override = default;
    // Stores the input text and its character count; nothing is shown yet.
    void storeInputText(const std::string& text);
    // The display string for the input text: masked for secret entry.
    std::string displayOf(const std::string& text) const;

private:
    void showInputText();

    std::string m_placeHolder;
    std::string m_inputText;
    size_t m_charCount = 0;
    int m_inputType = 0;
};

}  // namespace ve
