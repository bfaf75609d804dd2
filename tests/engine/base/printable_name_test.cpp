/*
 * Checks that a name is turned into text that stays on one line and can be read back without
 * doubt: control bytes, DEL and the backslash come out as \x and two hex digits, the table's other
 * bytes unchanged.
 */
#include "engine/base/printable_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableName, EscapesWhatCouldBreakOrForgeALine) {
    struct Case {
        const char* why;
        // A std::string rather than a char pointer, so the zero byte row can carry its length of
        // 3; a pointer would end that name after "a".
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"plain names stay as they are", "ui/btn_ok.png", "ui/btn_ok.png"},
        {"empty", "", ""},
        {"a line break cannot start a forged line", "a\nb", "a\\x0ab"},
        {"carriage return", "a\rb", "a\\x0db"},
        {"tab", "\t", "\\x09"},
        {"the zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"a terminal escape sequence", "\x1b[2J", "\\x1b[2J"},
        {"the last control byte below the space", "\x1f", "\\x1f"},
        {"DEL", "\x7f", "\\x7f"},
        {"the backslash, so a shown \\x0a is always a line break", "a\\x0a", "a\\x5cx0a"},
        {"space and the printable end stay", " ~", " ~"},
        {"UTF-8 stays readable", "\xe3\x83\x87\xe3\x83\xa2.png", "\xe3\x83\x87\xe3\x83\xa2.png"},
        {"a high byte that is no UTF-8 stays too", "\xff", "\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(ve::printableName(c.name), c.shown) << c.why;
}

}  // namespace
