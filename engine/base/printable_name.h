#pragma once
// How a name from outside input is shown in a log line or an error message. One rule for the
// engine, the game library, the runner and the tools. It sits in a header of its own, with no
// dependencies, because the runner links no engine and the tools do not link the game library.
#include <string>

namespace ve {

// A byte that must never reach a log line as it is: it could end the line or steer a terminal.
inline bool isControlByte(unsigned char ch) { return ch < 0x20 || ch == 0x7f; }

// The name with control bytes and the backslash shown as \xNN (two lower-case hex digits); every
// other byte, UTF-8 included, stays as it is. Escaping the backslash as well keeps the shown form
// unambiguous: "\x0a" in a message is always a line break in the name, never four characters.
inline std::string printableName(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (unsigned char ch : name) {
        if (isControlByte(ch) || ch == '\\') {
            out += "\\x";
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

}  // namespace ve
