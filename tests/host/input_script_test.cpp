/*
 * Checks parseInputScript, which turns the text of an input script into events ordered by frame,
 * or fails with a line number and a message. Well-formed scripts go through parseOk, which hands
 * the events back for checks field by field. Malformed ones sit in a table of script, expected
 * line and message fragment, and one loop parses them all. The tests share no state, so they can
 * run in any order.
 */
#include "host/input_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vorn::host::EventKind;
using vorn::host::InputEvent;
using vorn::host::parseInputScript;

namespace {

// Uses EXPECT because a gtest ASSERT needs a function that returns void. After a failed parse the
// caller still gets whatever is in the vector, so callers check the count before they index it.
std::vector<InputEvent> parseOk(const std::string& script) {
    std::vector<InputEvent> events;
    int line = 0;
    std::string error;
    EXPECT_TRUE(parseInputScript(script, &events, &line, &error)) << "line " << line << ": " << error;
    return events;
}

TEST(InputScript, EveryEventKindWithItsArguments) {
    auto events = parseOk(
        "1 touch began 0 10 20.5\n"
        "1 touch moved 3 -1.5 2e2\n"
        "2 touch ended 3 0 0\n"
        "2 touch cancelled 4 1 1\n"
        "3 key back\n"
        "3 key menu\n"
        "4 accel 0.1 -0.2 0.98\n"
        "5 text \"say \\\"hi\\\" \\\\ then\\nnext\"\n"
        "5 notification \"  spaced  \"\n"
        "6 text \"\"\n"
        "7 pause\n"
        "8 resume\n"
        "9 reachability\n"
        "10 context-loss\n");
    // An ASSERT, since the indexed checks below would read past the end of a shorter vector.
    ASSERT_EQ(events.size(), 14u);

    EXPECT_EQ(events[0].kind, EventKind::kTouch);
    // The phases are numbered in the order began 0, moved 1, ended 2, cancelled 3.
    EXPECT_EQ(events[0].touchPhase, 0);
    EXPECT_EQ(events[0].touchId, 0);
    EXPECT_FLOAT_EQ(events[0].x, 10);
    EXPECT_FLOAT_EQ(events[0].y, 20.5f);
    EXPECT_EQ(events[1].touchPhase, 1);
    EXPECT_EQ(events[1].touchId, 3);
    EXPECT_FLOAT_EQ(events[1].x, -1.5f);
    // Coordinates may be written with an exponent: 2e2 is 200.
    EXPECT_FLOAT_EQ(events[1].y, 200);
    EXPECT_EQ(events[2].touchPhase, 2);
    EXPECT_EQ(events[3].touchPhase, 3);
    EXPECT_EQ(events[4].keyCode, 4);   // android.view.KeyEvent.KEYCODE_BACK
    EXPECT_EQ(events[5].keyCode, 82);  // KEYCODE_MENU
    EXPECT_EQ(events[6].kind, EventKind::kAccel);
    EXPECT_FLOAT_EQ(events[6].z, 0.98f);
    EXPECT_EQ(events[7].kind, EventKind::kText);
    // Two layers of escaping meet here. The C++ literal puts a backslash and an n into the script,
    // and the parser turns that pair into a real line break; likewise the script's doubled
    // backslash becomes a single one.
    EXPECT_EQ(events[7].text, "say \"hi\" \\ then\nnext");
    EXPECT_EQ(events[8].kind, EventKind::kNotification);
    // Blanks inside the quotes belong to the text and are kept.
    EXPECT_EQ(events[8].text, "  spaced  ");
    EXPECT_EQ(events[9].text, "");
    EXPECT_EQ(events[10].kind, EventKind::kPause);
    EXPECT_EQ(events[11].kind, EventKind::kResume);
    EXPECT_EQ(events[12].kind, EventKind::kReachability);
    EXPECT_EQ(events[13].kind, EventKind::kContextLoss);
    EXPECT_EQ(events[13].frame, 10);
    EXPECT_EQ(events[13].line, 14);
}

TEST(InputScript, CommentsBlanksAndLineEndsAreSkippedAndFramesSortStably) {
    // The frames are written as 5, 2, 5, 2, 1 and must come back as 1, 2, 2, 5, 5. Events of one
    // frame keep their written order, so pause stays before resume and back before menu; an
    // unstable sort could swap them.
    auto events = parseOk(
        "# a comment\n"
        "\n"
        "   \t\n"
        "  # indented comment\r\n"
        "5 key back\r\n"
        "2 pause\n"
        "5 key menu\n"
        "\t2   resume   \n"
        "1 reachability");  // no final line break
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, EventKind::kReachability);
    EXPECT_EQ(events[1].kind, EventKind::kPause);
    EXPECT_EQ(events[2].kind, EventKind::kResume);
    EXPECT_EQ(events[3].keyCode, 4);
    EXPECT_EQ(events[3].line, 5);
    EXPECT_EQ(events[4].keyCode, 82);
}

// A comment may follow an event, as in the README's example.
TEST(InputScript, ACommentMayFollowAnEvent) {
    // Covers a mark after blanks, inside quotes, directly followed by text, and as the last
    // character of a line.
    auto events = parseOk(
        "3 touch began 0 640 360     # view pixels, y down\n"
        "4 text \"a # b\"             # keyboard input\n"
        "5 pause #no blank needed after the mark\n"
        "6 touch ended 0 1 2 #\n");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].y, 360.0f);
    EXPECT_EQ(events[1].text, "a # b") << "a # inside the quotes is text";
    EXPECT_EQ(events[2].kind, EventKind::kPause);
    EXPECT_EQ(events[3].y, 2.0f);
}

// One bad script with the place and the part of the message it must produce.
struct Malformed {
    const char* script;
    // Counted from 1, with blank and comment lines included.
    int line;
    const char* reason;  // part of the message
};

TEST(InputScript, MalformedLinesNameTheirLine) {
    // The rows also fix some limits. Frames start at 1, so 0 is refused, as is a number too large
    // for a 32-bit int. A position must be finite and fit a float, which rules out nan and 1e99. A
    // # opens a comment only at the start of a word, so 0#x is read whole and refused as a
    // position.
    const Malformed cases[] = {
        {"1 touch began 1 100\n", 1, "missing touch position"},
        {"# ok\n1 pause\n0 pause\n", 3, "frame number"},
        {"-1 pause\n", 1, "frame number"},
        {"x pause\n", 1, "frame number"},
        {"1.5 pause\n", 1, "frame number"},
        {"99999999999 pause\n", 1, "frame number"},
        {"7\n", 1, "event expected"},
        {"1 pause\n2 jump\n", 2, "unknown event 'jump'"},
        {"1 touch pressed 1 0 0\n", 1, "touch phase"},
        {"1 touch began -1 0 0\n", 1, "touch id"},
        {"1 touch began one 0 0\n", 1, "touch id"},
        {"1 touch began 1 0 y\n", 1, "touch position expected, got 'y'"},
        {"1 touch began 1 0 nan\n", 1, "touch position"},
        {"1 touch began 1 0 1e99\n", 1, "touch position"},
        {"1 touch began 1 0 0 0\n", 1, "unexpected '0'"},
        {"1 key home\n", 1, "key must be back or menu"},
        {"1 accel 1 2\n", 1, "missing acceleration"},
        {"1 text hello\n", 1, "double quotes"},
        {"1 text \"open\n", 1, "no closing quote"},
        {"1 text \"trailing\\\"\n", 1, "no closing quote"},
        {"1 text \"bad \\t escape\"\n", 1, "unknown escape \\t"},
        {"1 text \"a\"b\n", 1, "after the closing quote"},
        {"1 notification \"a\" extra\n", 1, "unexpected 'extra'"},
        {"1 pause now\n", 1, "unexpected 'now' after the pause event"},
        {"1 pause now # why\n", 1, "unexpected 'now' after the pause event"},
        {"1 touch began 1 0#x\n", 1, "touch position expected, got '0#x'"},
        {"\n\n\n1 context-loss x\n", 4, "unexpected 'x'"},
        // What the line holds is quoted with control bytes escaped, so the message stays one line.
        {"1 jump\x1b[2J\n", 1, "unknown event 'jump\\x1b[2J'"},
        {"1 key back\x0b\n", 1, "got 'back\\x0b'"},
        {"1 text \"bell \\\x07\"\n", 1, "unknown escape \\\\x07 (only"},
    };
    for (const auto& c : cases) {
        // The rows share the same assertions, so the trace is what tells which script failed.
        SCOPED_TRACE(c.script);
        // Made anew for each row, so a line or message left by the row before can't satisfy this
        // one.
        std::vector<InputEvent> events;
        int line = 0;
        std::string error;
        EXPECT_FALSE(parseInputScript(c.script, &events, &line, &error));
        EXPECT_EQ(line, c.line);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
