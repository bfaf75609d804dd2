/*
 * Runs vorn-motion as a child process, compiling JSON descriptions of motions to the binary form
 * and dumping them back. The compiled bytes are also decoded directly with decodeMotionFile, so a
 * mistake made alike in both directions of the tool would still show. The round trip has to end in
 * the same bytes it started from. Bad descriptions and damaged binaries, some cut from a valid
 * one, must each give one line on standard error and nothing on standard output.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "character/motion_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using vorn::test::ToolRun;

ToolRun runTool(std::vector<std::string> args) {
    args.insert(args.begin(), vorn::test::BinaryPath("vorn-motion"));
    return vorn::test::RunTool(args);
}

// Gives each test its own folder. path() only builds a name in it, for files the tool is to
// create, while write() makes the file and returns its path.
class VornMotionTool : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_dir.path() + name; }
    std::string write(const std::string& name, const std::string& bytes) const { return m_dir.write(name, bytes); }
    std::string read(const std::string& p) const { return vorn::test::readText(p); }

    vorn::test::TempDir m_dir;
};

// Parses output that should be valid. A failure is recorded with the parser's message and the test
// goes on with whatever value is left.
Json::Value parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
    return v;
}

// The frames list the two layers in opposite order, and the second leaves most numbers out. That
// covers both the order of records and the defaults, which are a = d = 1 and 0 for the rest.
const char* const kDescription = R"({
  "frames": [
    [ {"layer": "body/torso", "a": 1, "b": 0, "c": 0, "d": 1, "tx": 0, "ty": 0},
      {"layer": "body/arm", "a": 0.5, "b": -0.25, "c": 0.1, "d": 0.5, "tx": 12.5, "ty": -3} ],
    [ {"layer": "body/arm", "tx": 4},
      {"layer": "body/torso"} ]
  ]
})";

}  // namespace

TEST_F(VornMotionTool, CompileDumpRoundTrip) {
    const std::string in = write("walk.json", kDescription);
    ToolRun compiled = runTool({"compile", in, path("walk")});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    EXPECT_EQ(compiled.out, "");
    EXPECT_EQ(compiled.err, "");

    const std::string bytes = read(path("walk"));
    MotionDescription motion;
    std::string error;
    ASSERT_TRUE(decodeMotionFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), motion, error))
        << error;
    ASSERT_EQ(motion.frames.size(), 2u);
    EXPECT_EQ(motion.frames[0][1].layer, "body/arm");
    // All these numbers but 0.1 are exact in binary, and 0.1 is rounded to the same float on both
    // sides, so exact equality works.
    EXPECT_EQ(motion.frames[0][1].placement, Matrix::affine(0.5f, -0.25f, 0.1f, 0.5f, 12.5f, -3));
    // Only tx was given; the other five numbers are the defaults.
    EXPECT_EQ(motion.frames[1][0].placement, Matrix::affine(1, 0, 0, 1, 4, 0));

    ToolRun dumped = runTool({"dump", path("walk"), path("walk.out.json")});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    Json::Value back = parseJson(read(path("walk.out.json")));
    EXPECT_EQ(back["frames"][0][1]["layer"].asString(), "body/arm");
    // Widened to a double, 0.1f is about 0.1000000015, so this holds only if the dump writes the
    // short form.
    EXPECT_EQ(back["frames"][0][1]["c"].asDouble(), 0.1);  // the short form of 0.1f
    EXPECT_EQ(back["frames"][1][0]["tx"].asDouble(), 4.0);
    EXPECT_EQ(back["frames"][1][0]["d"].asDouble(), 1.0);  // defaults are written out

    // The dump compiles to the same bytes; without OUT it goes to standard output.
    ASSERT_EQ(runTool({"compile", path("walk.out.json"), path("walk2")}).exitCode, 0);
    // Equal bytes mean that the dump lost nothing: names, order of records and each float survive.
    EXPECT_EQ(read(path("walk2")), bytes);
    ToolRun toStdout = runTool({"dump", path("walk")});
    ASSERT_EQ(toStdout.exitCode, 0);
    // The two dumps are compared as parsed values, so differences in layout would not matter.
    EXPECT_EQ(parseJson(toStdout.out), back);
}

TEST_F(VornMotionTool, BadInputIsExplainedInOneLine) {
    const std::string valid = write("valid.json", kDescription);
    // Compiles a valid file first, because the damaged binaries below are made from its bytes.
    ASSERT_EQ(runTool({"compile", valid, path("valid")}).exitCode, 0);
    const std::string bytes = read(path("valid"));
    std::string unnamed = bytes;
    // Byte 0 is the first record's reference to a name. The description uses only two names, so 9
    // points past the table.
    unnamed[0] = 9;

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of the one line
    };
    // The write() calls run while this array is built, before the first case is tried, so each
    // file needs a name of its own. The first record takes bytes 0 to 24; cutting at 40 therefore
    // breaks the second, reported at byte 25. The names come last in the file, so losing the final
    // two bytes breaks a name. 1e39 is above the largest float, about 3.4e38, and 256 letters are
    // one more than a name may have.
    const Case cases[] = {
        {{}, 2, "usage: vorn-motion"},
        {{"compile", valid}, 2, "usage: vorn-motion"},
        {{"pack", valid, path("x")}, 2, "usage: vorn-motion"},
        {{"compile", path("missing.json"), path("x")}, 1, "missing.json: cannot read (No such file or directory)"},
        {{"compile", write("syntax.json", "{\"frames\": [[}"), path("x")},
         1,
         "syntax.json: not JSON at line 1, column 14: Syntax error: value, object or array expected"},
        {{"compile", write("top.json", "[]"), path("x")}, 1, "the top level must be an object"},
        {{"compile", write("key.json", R"({"frames": [], "fps": 24})"), path("x")}, 1, "fps: unknown key"},
        {{"compile", write("frames.json", R"({"frames": {}})"), path("x")}, 1, "frames: must be an array"},
        {{"compile", write("frame.json", R"({"frames": [[{"layer": "a"}], 3]})"), path("x")},
         1,
         "frames[1]: a frame must be an array"},
        {{"compile", write("nolayer.json", R"({"frames": [[{"a": 1}]]})"), path("x")},
         1,
         "frames[0][0].layer: missing"},
        {{"compile", write("number.json", R"({"frames": [[{"layer": "a", "tx": "1"}]]})"), path("x")},
         1,
         "frames[0][0].tx: must be a number"},
        {{"compile", write("range.json", R"({"frames": [[{"layer": "a", "ty": 1e39}]]})"), path("x")},
         1,
         "frames[0][0].ty: out of range for a 32-bit float"},
        {{"compile", write("typo.json", R"({"frames": [[{"layer": "a", "Tx": 1}]]})"), path("x")},
         1,
         "frames[0][0].Tx: unknown key"},
        {{"compile", write("empty.json", R"({"frames": [[{"layer": "a"}], []]})"), path("x")},
         1,
         "frames[1]: a frame needs at least one record"},
        {{"compile", write("long.json", "{\"frames\": [[{\"layer\": \"" + std::string(256, 'n') + "\"}]]}"), path("x")},
         1,
         "frames[0][0].layer: the layer name is longer than 255 bytes"},
        {{"dump", path("missing")}, 1, "missing: cannot read (No such file or directory)"},
        {{"dump", write("cut", bytes.substr(0, 40))}, 1, "byte 25: data ends inside a record"},
        {{"dump", write("cutname", bytes.substr(0, bytes.size() - 2))}, 1, "data ends inside a name"},
        {{"dump", write("unnamed", unnamed)}, 1, "byte 0: the record refers to name 9 but the name table holds 2"},
    };
    for (const Case& c : cases) {
        // The arguments go into the trace, since several cases share the same status and usage
        // text.
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Needed for the next check: in an empty text find gives npos, and size() - 1 wraps round
        // to the same value, so the comparison would pass.
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The failing compile cases that name an output all use x, so this one check shows that none
    // of them left a file behind.
    EXPECT_FALSE(std::filesystem::exists(path("x")));
}

namespace {

// Asking for help is no usage error: the usage goes to standard output and the status is 0.
TEST(VornMotionHelp, HelpGoesToStandardOutputWithStatusZero) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        vorn::test::ToolRun run = vorn::test::RunTool({vorn::test::BinaryPath("vorn-motion"), flag});
        EXPECT_EQ(run.exitCode, 0);
        // Only the start of the text is compared, so further lines of help may follow the usage
        // line.
        EXPECT_EQ(run.out.rfind("usage: vorn-motion compile IN.json OUT | vorn-motion dump IN [OUT.json]\n", 0), 0u)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
