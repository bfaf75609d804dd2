/*
 * Checks the naming rule that stores a file under its plain name with a "--" and version tag set
 * before the last ".", or at the end when there is no ".". Building joins plain name and version,
 * parsing splits them again and hands back the tag as text, and a separate check decides whether
 * that text counts as a version. The scan form does the split, the check and the ".pvr" key change
 * in one call, so a change to the parsing rule belongs in both tables. The other tests cover the
 * length limit, the ".pvr" and ".png" conversion and the filter for acceptable content names. No
 * state passes from one test to another.
 */
#include "patch/versioned_name.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorn::patch;

namespace {

// Each row is read in both directions, so it must be reversible: a tag with leading zeros such as
// "007" cannot stand here, because building from 7 never gives it back.
struct NamePair {
    const char* plain;
    int version;
    const char* stored;
};

// Plain name and version <-> stored name, both ways.
const NamePair kRoundTrips[] = {
    {"ui/btn.png", 12, "ui/btn--12.png"},
    {"scripts/main", 3, "scripts/main--3"},
    {"a/b.c/file", 2, "a/b--2.c/file"},  // the last "." of the whole name
    {"icon", 7, "icon--7"},
    {".hidden", 1, "--1.hidden"},
    {"x-.png", 4, "x---4.png"},            // a "-" before the inserted tag
    {"icon--7.png", 1, "icon--7--1.png"},  // a plain name that looks versioned
    {"a--b", 9, "a--b--9"},
    {"bg.pvr.ccz", 5, "bg.pvr--5.ccz"},
    {"n", 2147483647, "n--2147483647"},
};

// Splitting has to use the last "--" in front of the last ".". For "x---4.png" that gives "x-.png"
// and "4", whereas the first "--" would give "x.png" and "-4".
TEST(VersionedName, BuildsAndParsesBack) {
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(GetVersionPath(c.plain, c.version), c.stored);
        std::string plain, text;
        ParseVersionedName(c.stored, &plain, &text);
        EXPECT_EQ(plain, c.plain);
        int v = 0;
        // The check also yields the number here. ASSERT ends the whole test at the first tag that
        // fails, so later rows are then not run.
        ASSERT_TRUE(VersionTextCounts(text, &v)) << text;
        EXPECT_EQ(v, c.version);
    }
}

TEST(VersionedName, ParsesStoredNames) {
    struct Case {
        const char* stored;
        const char* plain;
        // The raw tag, kept even when it is no valid version. It is empty both when there is no
        // tag and when nothing follows the "--".
        const char* text;
        // True just for a text of digits whose value lies between 1 and 2147483647. Leading zeros
        // are accepted, while a sign or a space is not.
        bool counts;
    };
    const Case cases[] = {
        {"icon--7", "icon", "7", true},
        {"icon.png", "icon.png", "", false},
        {"x--1a.png", "x.png", "1a", false},
        {"x--0.png", "x.png", "0", false},
        {"x--00.png", "x.png", "00", false},
        {"x--007.png", "x.png", "007", true},
        {"x--.png", "x.png", "", false},
        {"x--2147483648.png", "x.png", "2147483648", false},  // beyond the table's int
        {"x--99999999999999999999", "x", "99999999999999999999", false},
        {"x---3.png", "x-.png", "3", true},
        {"a--1/b.png", "a.png", "1/b", false},  // "--" before the last "." wins, wherever it is
        {"a.b/c--2", "a.b/c--2", "", false},    // "--" after the last "." is not looked at
        {"--5", "", "5", true},
        {"", "", "", false},
        {"x--+5.png", "x.png", "+5", false},
        {"x-- 5.png", "x.png", " 5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Both outputs start filled, so a parser that leaves one untouched for an untagged or
        // empty name fails the comparison.
        std::string plain = "junk", text = "junk";
        ParseVersionedName(c.stored, &plain, &text);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(VersionTextCounts(text), c.counts);
    }
}

// The scan's one-pass form: the table key (".pvr" keyed as ".png"), the version, or nothing.
// One key string for all cases, as a scan reuses it: a short key after a long one must not
// keep the long one's tail.
TEST(VersionedName, ScannedNames) {
    struct Case {
        const char* stored;
        bool counts;
        const char* key;
        int version;
        bool pvr;
    };
    const Case cases[] = {
        {"ui/btn--12.png", true, "ui/btn.png", 12, false},
        {"bg--9.pvr", true, "bg.png", 9, true},
        {"a.pvr/b--3.pvr", true, "a.png/b.pvr", 3, true},  // only the first ".pvr"
        {"a/b--2.c/file", true, "a/b.c/file", 2, false},
        {"icon--7", true, "icon", 7, false},
        {"x--007.png", true, "x.png", 7, false},
        {"x---3.png", true, "x-.png", 3, false},
        {"n--2147483647", true, "n", 2147483647, false},
        {"--5", true, "", 5, false},
        {"icon.png", false, "", 0, false},
        {"x--1a.png", false, "", 0, false},
        {"x--0.png", false, "", 0, false},
        {"x--.png", false, "", 0, false},
        {"x--2147483648.png", false, "", 0, false},
        {"a--1/b.png", false, "", 0, false},
        {"a.b/c--2", false, "", 0, false},
        {"", false, "", 0, false},
        {"x--+5.png", false, "", 0, false},
    };
    std::string key = "a key longer than any of the cases";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        int version = -1;
        // Starts as the opposite of the expected flag, so the call has to write it for false as
        // well as for true.
        bool pvr = !c.pvr;
        ASSERT_EQ(parseScannedName(c.stored, &key, &version, &pvr), c.counts);
        // For a refused name only the return value is tested; what the outputs then hold is left
        // open.
        if (!c.counts) continue;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(pvr, c.pvr);
    }
}

TEST(VersionedName, OverlongResultIsRefused) {
    const std::string fits(kMaxVersionedNameLength - 3, 'a');  // + "--1" = 511
    EXPECT_EQ(GetVersionPath(fits, 1).size(), kMaxVersionedNameLength);
    // The tag "--10" is four characters long, so 508 + 4 = 512 goes one over the limit. The answer
    // is an empty string, not a shortened name.
    EXPECT_EQ(GetVersionPath(fits, 10), "");
    EXPECT_EQ(GetVersionPath(std::string(600, 'a') + ".png", 1), "");
}

TEST(VersionedName, PvrKeys) {
    struct Case {
        const char* name;
        const char* key;
        bool pvr;
        // A plain "bg.png" also turns into "bg.pvr", so the key alone does not tell which form was
        // stored. The flag has to be kept beside it.
        const char* back;  // the key turned back into the stored form
    };
    const Case cases[] = {
        {"bg.pvr", "bg.png", true, "bg.pvr"},
        {"bg--9.pvr", "bg--9.png", true, "bg--9.pvr"},
        {"bg.png", "bg.png", false, "bg.pvr"},
        {"a.pvr/b.pvr", "a.png/b.pvr", true, "a.pvr/b.pvr"},  // only the first one
        {"script.lua", "script.lua", false, "script.lua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool pvr = !c.pvr;
        EXPECT_EQ(PvrNameToPngKey(c.name, &pvr), c.key);
        EXPECT_EQ(pvr, c.pvr);
        EXPECT_EQ(PngKeyToPvrName(c.key), c.back);
    }
    // The patcher's path for a ".pvr" stored under a ".png" key: versioned key, then back.
    EXPECT_EQ(PngKeyToPvrName(GetVersionPath("bg.png", 9)), "bg--9.pvr");
}

TEST(VersionedName, SafeContentNames) {
    struct Case {
        // A std::string rather than a char pointer, because one row has a zero byte in the middle,
        // which would otherwise end the name early.
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"ui/btn--12.png", true},
        {"a", true},
        {".hidden/file", true},
        {"a/..b/c..", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/../../b", false},
        {"a/..", false},
        {"./a", false},
        {"a/./b", false},
        {"/etc/x", false},
        {"a//b", false},
        {"a/", false},
        {"a\\b", false},
        {"..\\x", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a\r", false},
        {"tab\there", false},
        {"del\x7f", false},
        {std::string(kMaxVersionedNameLength, 'n'), true},
        {std::string(600, 'n'), false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters, which keeps the trace readable for rows with a
        // newline or a zero byte.
        SCOPED_TRACE(testing::PrintToString(c.name));
        const char* reason = nullptr;
        EXPECT_EQ(IsSafeContentName(c.name, &reason), c.safe);
        // The reason is set exactly when the name is refused and stays null when it is accepted.
        EXPECT_EQ(reason == nullptr, c.safe);
    }
}

}  // namespace
