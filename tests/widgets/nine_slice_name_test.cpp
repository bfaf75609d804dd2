// Nine-slice file names: the scan of base.X.Y.W.H.WORD.EXT, bounded, and the file name part.
#include <gtest/gtest.h>

#include <string>

#include "widgets/nine_slice_name.h"

namespace {

// One row of the table below. The text in why only labels a failure, name goes to the parser, and
// expected is compared field by field when parsed is true. Rows that must fail leave it as {}, and
// nothing checks what the parser leaves in its output then.
struct NameCase {
    const char* why;
    std::string name;
    bool parsed;
    NineSliceName expected;  // when parsed
};

TEST(NineSliceName, ReadsTheSevenFieldsOrNothing) {
    // 255 characters are the longest base taken. The 300-character string is refused as a base but
    // accepted as an extension, which is then cut to 255.
    const std::string base255(255, 'b'), long300(300, 'b');
    // The smallest int is spelled -2147483647 - 1 because 2147483648 alone does not fit an int
    // before the minus applies.
    const NameCase cases[] = {
        {"the usual stretch name", "btn_ok.12.10.8.6.stretch.png", true, {"btn_ok", 12, 10, 8, 6, "stretch", "png"}},
        {"repeat", "name.4.4.4.4.repeat.png", true, {"name", 4, 4, 4, 4, "repeat", "png"}},
        {"six fields: the extension is no word", "name.4.4.4.4.png", false, {}},
        {"any word of the scan set's letters", "name.4.4.4.4.tape.png", true, {"name", 4, 4, 4, 4, "tape", "png"}},
        {"the bar belongs to the set",
         "name.1.2.3.4.stretch|repeat.png",
         true,
         {"name", 1, 2, 3, 4, "stretch|repeat", "png"}},
        {"signs and leading blanks, as %d reads them",
         "n.-4.+4. 4.4.repeat.png",
         true,
         {"n", -4, 4, 4, 4, "repeat", "png"}},
        {"int limits",
         "n.2147483647.-2147483648.0.0.repeat.png",
         true,
         {"n", 2147483647, -2147483647 - 1, 0, 0, "repeat", "png"}},
        {"a number past int", "n.4.4.4.2147483648.repeat.png", false, {}},
        {"a sign without digits", "n.4.-.4.4.repeat.png", false, {}},
        {"no base", ".4.4.4.4.repeat.png", false, {}},
        {"no extension", "name.4.4.4.4.repeat.", false, {}},
        {"the extension ends at a blank",
         "name.4.4.4.4.repeat.png trailing",
         true,
         {"name", 4, 4, 4, 4, "repeat", "png"}},
        {"a word with other letters", "name.4.4.4.4.stretchy.png", false, {}},
        {"a base filling the buffer", base255 + ".1.2.3.4.stretch.png", true, {base255, 1, 2, 3, 4, "stretch", "png"}},
        {"a base longer than the buffer", long300 + ".1.2.3.4.stretch.png", false, {}},
        {"a word longer than the buffer", "n.1.2.3.4." + std::string(300, 'r') + ".png", false, {}},
        {"a long extension is cut to the buffer",
         "n.1.2.3.4.repeat." + long300,
         true,
         {"n", 1, 2, 3, 4, "repeat", base255}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh result for each row, so that a field left from an earlier name cannot satisfy a
        // later check.
        NineSliceName got;
        ASSERT_EQ(parseNineSliceName(c.name, &got), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(got.base, c.expected.base);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.w, c.expected.w);
        EXPECT_EQ(got.h, c.expected.h);
        EXPECT_EQ(got.word, c.expected.word);
        EXPECT_EQ(got.extension, c.expected.extension);
        // Exactly "repeat" turns stretching off. Any other accepted word counts as stretch, so
        // "tape" and "stretch|repeat" both give true.
        EXPECT_EQ(got.stretch(), c.expected.word != "repeat");
    }
}

TEST(NineSliceName, FileNamePartIsLowercased) {
    // The cut comes at the last separator of either kind: "a/b\c/D.png" loses everything up to its
    // second slash. Dots in a directory name do not matter, and a path ending in a separator
    // leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"UI/Sub/Btn.4.4.4.4.REPEAT.PNG", "btn.4.4.4.4.repeat.png"},
        {"dir.1.2.3.4.stretch/plain.png", "plain.png"},
        {"skin\\Frame.PNG", "frame.png"},
        {"a/b\\c/D.png", "d.png"},
        {"Plain", "plain"},
        {"ends/", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(lowercaseFileName(path), name) << path;
}

}  // namespace
