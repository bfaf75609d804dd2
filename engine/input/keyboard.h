#pragma once
#include <string>

namespace ve {

// A text field the on-screen keyboard can type into.
class KeyboardDelegate {
public:
    virtual ~KeyboardDelegate() = default;
    virtual void didAttachWithKeyboard() {}
    virtual void didDetachWithKeyboard() {}
    // The keyboard's whole text after an edit.
    virtual void keyboardTextChanged(const std::string& text) = 0;
};

// The on-screen keyboard: at most one field is attached at a time, and the keyboard keeps a
// copy of its text (the platform keyboard's buffer). Typing adds to that text and hands the
// whole new text to the attached field. While attached, the keyboard holds a reference on the
// field's object (when it is reference counted), so the field cannot go while it is typed into.
// Attaching and detaching are logged ("keyboard: attached", "keyboard: detached"); the text
// never is, since it may be a password. GL thread only.
class Keyboard {
public:
    static Keyboard* getInstance();
    static bool hasInstance();
    // Forgets the attached field without telling it (director teardown).
    static void destroyInstance();

    // Makes `field` the one typed into, with `text` in the keyboard; a field attached before
    // is detached first. Attaching the attached field again only replaces the text.
    void attach(KeyboardDelegate* field, const std::string& text);
    // Detaches `field` when it is the attached one (its didDetachWithKeyboard runs).
    void detach(KeyboardDelegate* field);
    KeyboardDelegate* getAttached() const { return m_attached; }
    bool isOpen() const { return m_attached != nullptr; }

    // The platform keyboard's text, replaced from code (the field's text set by a script).
    void setText(const std::string& text) { m_text = text; }
    const std::string& getText() const { return m_text; }

    // Platform input: text the player typed. It is added to the keyboard's text and the whole
    // text goes to the attached field; a line break is the keyboard's Done key: the text before
    // it is delivered, then the field is detached, and what follows it is dropped. With no
    // field attached the text is dropped (logged).
    void commitText(const std::string& typed);
    // Platform input: the keyboard's delete key. The last character (UTF-8) of the keyboard's
    // text goes and the whole text goes to the attached field; nothing happens to an empty
    // text or with no field attached.
    void deleteBackward();

private:
    Keyboard() = default;
    ~Keyboard();
    void hold(KeyboardDelegate* field);
    void letGo(KeyboardDelegate* field);

    KeyboardDelegate* m_attached = nullptr;
    std::string m_text;
};

}  // namespace ve
