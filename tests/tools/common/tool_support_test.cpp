/*
 * Pins down how the tools' shared input helpers behave: the strict JSON parser, the whole-file
 * reader, and the function that does both for a path. Error texts are compared in full, so a
 * change of wording, line or column fails here. The tests also hold the helpers to their output
 * rule: success replaces what the caller passed in, and failure leaves it as it was. Files come
 * from a TempDir that each test makes for itself.
 */
#include "tools/common/tool_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using vorn::tools::parseStrictJson;
using vorn::tools::readStrictJsonFile;
using vorn::tools::readWholeFile;

TEST(StrictJson, FaultsNameTheSourceLineAndWhatWasWrong) {
    struct Case {
        const char* why;
        std::string text;
        std::string error;
    };
    // Columns count from 1 and point at the character that could not be accepted: in {"frames":
    // [[} the closing brace is the 14th. When the text just ends, the column is one past the last
    // character, as in "[1, 2", which has 5 characters and fails at column 6.
    const Case cases[] = {
        {"a syntax error", "{\"frames\": [[}",
         "in.json: not JSON at line 1, column 14: Syntax error: value, object or array expected"},
        {"on a later line", "{\n  \"a\": 1,\n  \"b\" 2\n}",
         "in.json: not JSON at line 3, column 7: Missing ':' after object member name"},
        {"an unclosed array", "[1, 2",
         "in.json: not JSON at line 1, column 6: Missing ',' or ']' in array declaration"},
        {"no comments", "// note\n{}",
         "in.json: not JSON at line 1, column 1: Syntax error: value, object or array expected"},
        {"no duplicate keys", R"({"slot": 0, "slot": 1})",
         "in.json: not JSON at line 1, column 13: Duplicate key: 'slot'"},
        {"nothing after the value", "{} x",
         "in.json: not JSON at line 1, column 4: Extra non-whitespace after JSON value"},
        {"an object or an array at the top", "12",
         "in.json: not JSON at line 1, column 1: A valid JSON document must be either an array or an object value"},
        {"no single quotes", "{'a': 1}", "in.json: not JSON at line 1, column 2: Missing '}' or object member name"},
        {"empty", "", "in.json: not JSON: empty"},
        {"only blanks", " \n\t\r\n", "in.json: not JSON: empty"},
        {"a control byte in a key stays on the line", "{\"a\\u000a\": 1, \"a\\u000a\": 2}",
         "in.json: not JSON at line 1, column 16: Duplicate key: 'a\\x0a'"},
    };
    for (const Case& c : cases) {
        // 7 is a marker: a failed parse that cleared or partly filled the value would no longer
        // compare equal to it.
        Json::Value value(7);
        std::string error;
        EXPECT_FALSE(parseStrictJson(c.text, "in.json", value, error)) << c.why;
        EXPECT_EQ(error, c.error) << c.why;
        EXPECT_EQ(value, Json::Value(7)) << c.why << ": the value is left alone";
    }

    Json::Value value;
    std::string error;
    EXPECT_FALSE(parseStrictJson("[", "", value, error));
    EXPECT_EQ(error, "not JSON at line 1, column 2: Syntax error: value, object or array expected")
        << "without a source the message starts with what was wrong";
}

TEST(StrictJson, ReadsObjectsAndArrays) {
    Json::Value value;
    std::string error;
    // The text starts with a UTF-8 byte order mark, which must be skipped, and ends in a newline,
    // which must not count as trailing content.
    ASSERT_TRUE(parseStrictJson("\xef\xbb\xbf{\"a\": [1, \"x\"], \"b\": {}}\n", "in.json", value, error)) << error;
    EXPECT_EQ(value["a"][0], 1);
    EXPECT_EQ(value["a"][1], "x");
    EXPECT_TRUE(value["b"].isObject());
    // The same value is passed again, so the array has to replace the object from the first call.
    ASSERT_TRUE(parseStrictJson("[]", "in.json", value, error)) << error;
    EXPECT_TRUE(value.isArray());
}

TEST(WholeFile, ReadsEveryByteOrSaysWhyNot) {
    vorn::test::TempDir dir;
    // The length is given because the text starts with a zero byte, where the constructor without
    // a length would stop. The "\r\n" shows that line ends are not translated.
    const std::string bytes("\x00\x01\xff\r\n\x00", 6);
    // Old content must be replaced, not appended to; the empty file below checks the same with the
    // bytes of the first read.
    std::string out = "old";
    std::string error;
    ASSERT_TRUE(readWholeFile(dir.write("bytes", bytes), out, error)) << error;
    EXPECT_EQ(out, bytes);
    ASSERT_TRUE(readWholeFile(dir.write("empty", ""), out, error)) << error;
    EXPECT_EQ(out, "");
    const std::string big(300 * 1000, 'b');  // more than one read
    ASSERT_TRUE(readWholeFile(dir.write("big", big), out, error)) << error;
    EXPECT_EQ(out.size(), big.size());

    out = "old";
    EXPECT_FALSE(readWholeFile(dir.path() + "missing", out, error));
    EXPECT_EQ(error, dir.path() + "missing: cannot read (No such file or directory)");
    EXPECT_EQ(out, "old") << "left alone on failure";
    EXPECT_FALSE(readWholeFile(dir.path(), out, error));
    // path() ends in "/", so the message has the slash before its colon.
    EXPECT_EQ(error, dir.path() + ": cannot read (Is a directory)");
    if (geteuid() != 0) {  // root reads it anyway
        const std::string locked = dir.write("locked", "x");
        // Only the file loses its permissions. Deleting it depends on those of the directory, so
        // the cleanup still works.
        chmod(locked.c_str(), 0);
        EXPECT_FALSE(readWholeFile(locked, out, error));
        EXPECT_EQ(error, locked + ": cannot read (Permission denied)");
    }
}

TEST(StrictJsonFile, NamesTheFileInEitherFault) {
    vorn::test::TempDir dir;
    Json::Value value;
    std::string error;
    EXPECT_FALSE(readStrictJsonFile(dir.path() + "none.json", value, error));
    EXPECT_EQ(error, dir.path() + "none.json: cannot read (No such file or directory)");
    // The misspelt literal starts at column 7, after the 6 characters of {"a": and the blank.
    const std::string bad = dir.write("bad.json", "{\"a\": tru}");
    EXPECT_FALSE(readStrictJsonFile(bad, value, error));
    EXPECT_EQ(error, bad + ": not JSON at line 1, column 7: Syntax error: value, object or array expected");
    ASSERT_TRUE(readStrictJsonFile(dir.write("good.json", "{\"a\": true}"), value, error)) << error;
    EXPECT_EQ(value["a"], true);
}

}  // namespace
