/*
 * Turns platform key input into edits of one text buffer and reports the resulting text to the
 * attached field. Field callbacks can re-enter the keyboard, so the attachment is updated before
 * the field is told of it, and the text calls take an extra hold around their callbacks.
 */
#include "engine/input/keyboard.h"

#include "engine/base/log.h"
#include "engine/base/ref.h"

namespace ve {

namespace {
Keyboard* g_keyboard = nullptr;
}

Keyboard* Keyboard::getInstance() {
    if (!g_keyboard) g_keyboard = new Keyboard();
    return g_keyboard;
}

bool Keyboard::hasInstance() { return g_keyboard != nullptr; }

void Keyboard::destroyInstance() {
    Keyboard* k = g_keyboard;
    g_keyboard = nullptr;
    delete k;
}

// The pointer is cleared first, because releasing the field can run its destructor while this
// object is still being torn down.
Keyboard::~Keyboard() {
    KeyboardDelegate* field = m_attached;
    m_attached = nullptr;
    letGo(field);
}

// KeyboardDelegate does not derive from Ref, so this is a cast across the object at run time; a
// field without reference counting gives null.
void Keyboard::hold(KeyboardDelegate* field) { safeRetain(dynamic_cast<Ref*>(field)); }
void Keyboard::letGo(KeyboardDelegate* field) { safeRelease(dynamic_cast<Ref*>(field)); }

void Keyboard::attach(KeyboardDelegate* field, const std::string& text) {
    if (!field) return;
    m_text = text;
    if (field == m_attached) return;
    if (m_attached) detach(m_attached);
    // The field before may have attached another one from its detach callback.
    if (m_attached) return;
    hold(field);
    m_attached = field;
    log("keyboard: attached");
    field->didAttachWithKeyboard();
}

void Keyboard::detach(KeyboardDelegate* field) {
    if (!field || field != m_attached) return;
    // Cleared before the callback, so the field sees the keyboard closed and may attach another
    // one from inside it.
    m_attached = nullptr;
    log("keyboard: detached");
    field->didDetachWithKeyboard();
    letGo(field);
}

void Keyboard::commitText(const std::string& typed) {
    KeyboardDelegate* field = m_attached;
    if (!field) {
        log("keyboard: text typed while no field is attached; dropped");
        return;
    }
    // Without a line break, find gives npos and substr takes the whole string; "ab\ncd" gives
    // "ab".
    const size_t done = typed.find('\n');
    const std::string added = typed.substr(0, done);
    // Held across the calls: the field may detach itself or be removed from the scene.
    hold(field);
    if (!added.empty()) {
        m_text += added;
        field->keyboardTextChanged(m_text);
    }
    // detach compares again, so nothing happens if the field was already detached during the
    // callback.
    if (done != std::string::npos) detach(field);
    letGo(field);
}

void Keyboard::deleteBackward() {
    KeyboardDelegate* field = m_attached;
    if (!field || m_text.empty()) return;
    // For "a" followed by the bytes C3 A9, end goes from 2 back to 1, and erasing from there
    // leaves "a".
    size_t end = m_text.size() - 1;
    // Back over continuation bytes to the start of the last character.
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80) --end;
    m_text.erase(end);
    hold(field);
    field->keyboardTextChanged(m_text);
    letGo(field);
}

}  // namespace ve
