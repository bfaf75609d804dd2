/*
 * Loads Lua text whose layer{...} calls describe pictures on a canvas, from memory or from a file,
 * and checks the resulting entries and the log. The outcomes are kept apart: a good load replaces
 * the list and logs nothing, a failed one empties the list and logs one line, and a load without
 * data changes nothing and logs nothing. Most failure tests therefore fill the list first, so that
 * an emptied list can be told from one that was never filled.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "character/adhoc_layer_list.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// The chunk name turns up in the logged messages, as in [string "adhoc"].
bool loadText(VornCharacterAdhocLayerList& list, const std::string& text, const std::string& chunkName = "adhoc") {
    return list.load(text.data(), text.size(), chunkName);
}

// The second call gives numbers as names and texts as offsets, which are converted; the third has
// two extra arguments in front of its table, which are skipped.
const char* const kThreeLayers = R"(
layer{ name = "effect/photo", canvas = "effect/board", offset = { 3.7, -2.5 }, rotated = false }
layer{ name = 12, canvas = 7.5, offset = { "4", " -1.9 " }, rotated = true }
layer(1, "ignored", { name = "effect/badge", canvas = "effect/board", offset = { 0, 100 }, rotated = false })
)";

void expectThreeLayers(const VornCharacterAdhocLayerList& list) {
    ASSERT_EQ(list.layers().size(), 3u);
    const auto& l = list.layers();
    EXPECT_EQ(l[0].name, "effect/photo");
    EXPECT_EQ(l[0].canvas, "effect/board");
    // Offsets are cut towards zero: 3.7 becomes 3 and -2.5 becomes -2, where rounding down would
    // give -3. The text " -1.9 " below becomes -1 in the same way, spaces and all.
    EXPECT_EQ(l[0].offset, ve::Vec2(3, -2));
    EXPECT_FALSE(l[0].rotated);
    EXPECT_EQ(l[1].name, "12");
    EXPECT_EQ(l[1].canvas, "7.5");
    EXPECT_EQ(l[1].offset, ve::Vec2(4, -1));
    EXPECT_TRUE(l[1].rotated);
    EXPECT_EQ(l[2].name, "effect/badge");
    EXPECT_EQ(l[2].offset, ve::Vec2(0, 100));
}

// Precompiled form of a chunk, made by a full interpreter.
std::string compileChunk(const std::string& source) {
    lua_State* L = luaL_newstate();
    std::string out;
    // EXPECT, because the ASSERT macros return without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(luaL_loadstring(L, source.c_str()), 0);
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            // lua_dump may hand over the chunk in several pieces, so each is appended. The length
            // is passed along because the bytes can include zeros.
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &out);
    lua_close(L);
    return out;
}

}  // namespace

TEST(AdhocLayerList, CallsBecomeEntriesInOrder) {
    VornCharacterAdhocLayerList list;
    LogCapture log;
    EXPECT_TRUE(loadText(list, kThreeLayers));
    expectThreeLayers(list);
    EXPECT_TRUE(log.lines().empty());
}

TEST(AdhocLayerList, RunsWithoutStandardLibraries) {
    VornCharacterAdhocLayerList list;
    // The chunk tests its own surroundings: if one of these globals existed, layer would not be
    // called and the size check below would fail.
    EXPECT_TRUE(loadText(list, R"(
        if print == nil and string == nil and require == nil and _G == nil then
            layer{ name = "bare", canvas = "c", offset = { 0, 0 }, rotated = false }
        end)"));
    ASSERT_EQ(list.layers().size(), 1u);
    EXPECT_EQ(list.layers()[0].name, "bare");
}

TEST(AdhocLayerList, FromAFile) {
    TempDir dir;
    VornCharacterAdhocLayerList list;
    EXPECT_TRUE(list.load(dir.write("adhoc.lua", kThreeLayers)));
    expectThreeLayers(list);

    // Capturing starts after the good load, so the one line counted belongs to the missing file.
    LogCapture log;
    EXPECT_FALSE(list.load(dir.path() + "missing.lua"));
    EXPECT_TRUE(list.layers().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("cannot open"), std::string::npos) << log.lines()[0];
}

TEST(AdhocLayerList, AnyErrorFailsTheWholeDescription) {
    const std::string good = R"(layer{ name = "a", canvas = "c", offset = { 1, 2 }, rotated = false }
)";
    struct Case {
        const char* chunk;
        const char* logged;  // part of the logged message
    };
    // The fields differ in strictness: names and offsets accept what Lua converts, but rotated = 1
    // is refused. 1e300 and 0/0 are numbers, yet have no integer value in range, so they get a
    // message of their own.
    const Case cases[] = {
        {R"(layer{ name = "b", canvas = "c", offset = { 3.7, -2.5 } })",
         "adhoc\"]:2: layer: field 'rotated' must be a boolean (got nil)"},
        {R"(layer{ name = "b", canvas = "c", offset = { 1, 2 }, rotated = 1 })",
         "field 'rotated' must be a boolean (got number)"},
        {R"(layer{ canvas = "c", offset = { 1, 2 }, rotated = true })", "field 'name' must be a string (got nil)"},
        {R"(layer{ name = {}, canvas = "c", offset = { 1, 2 }, rotated = true })",
         "field 'name' must be a string (got table)"},
        {R"(layer{ name = "b", canvas = true, offset = { 1, 2 }, rotated = true })",
         "field 'canvas' must be a string (got boolean)"},
        {R"(layer{ name = "b", canvas = "c", rotated = true })", "field 'offset' must be a table (got nil)"},
        {R"(layer{ name = "b", canvas = "c", offset = 5, rotated = true })",
         "field 'offset' must be a table (got number)"},
        {R"(layer{ name = "b", canvas = "c", offset = { 1 }, rotated = true })",
         "field 'offset[2]' must be a number (got nil)"},
        {R"(layer{ name = "b", canvas = "c", offset = { "x", 1 }, rotated = true })",
         "field 'offset[1]' must be a number (got string)"},
        {R"(layer{ name = "b", canvas = "c", offset = { 1e300, 1 }, rotated = true })",
         "field 'offset[1]' must be an integer in range"},
        {R"(layer{ name = "b", canvas = "c", offset = { 0, 0/0 }, rotated = true })",
         "field 'offset[2]' must be an integer in range"},
        {"layer()", "bad argument #1 to 'layer' (table expected, got no value)"},
        {R"(layer("b"))", "bad argument #1 to 'layer' (table expected, got string)"},
        {"layer{ name = = }", "[string \"adhoc\"]:2: unexpected symbol near '='"},
        {"print('hello')", "attempt to call global 'print' (a nil value)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        VornCharacterAdhocLayerList list;
        ASSERT_TRUE(loadText(list, good));
        LogCapture log;
        // The faulty call stands between two good ones. The entry made before it must not survive,
        // nor the one from the earlier load.
        EXPECT_FALSE(loadText(list, good + c.chunk + "\n" + good));
        EXPECT_TRUE(list.layers().empty());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
    }
}

TEST(AdhocLayerList, NoDataLeavesTheListAsItWas) {
    VornCharacterAdhocLayerList list;
    ASSERT_TRUE(loadText(list, kThreeLayers));
    LogCapture log;
    // Both kinds of missing data are tried: a null pointer with a length, and a valid pointer with
    // length 0.
    EXPECT_FALSE(list.load(nullptr, 10, "adhoc"));
    EXPECT_FALSE(list.load(kThreeLayers, 0, "adhoc"));
    expectThreeLayers(list);
    EXPECT_TRUE(log.lines().empty());
}

TEST(AdhocLayerList, PrecompiledChunksAreRefused) {
    const std::string binary = compileChunk(kThreeLayers);
    // Lua's precompiled chunks start with the escape byte; this makes sure that the test really
    // has one.
    ASSERT_EQ(binary[0], '\x1b');
    TempDir dir;
    const std::string binaryFile = dir.write("adhoc.luac", binary);
    // Lua's file loader skips a first line that starts with '#', so a binary chunk can follow it.
    // Looking at the first byte of the file alone would miss this case.
    const std::string binaryAfterComment = dir.write("shebang.luac", "#!/usr/bin/lua\n" + binary);

    VornCharacterAdhocLayerList list;
    ASSERT_TRUE(loadText(list, kThreeLayers));
    LogCapture log;
    EXPECT_FALSE(loadText(list, binary, "adhoc.luac"));
    EXPECT_TRUE(list.layers().empty());
    // Filled again, so that the empty list after the next refusal comes from that refusal.
    ASSERT_TRUE(loadText(list, kThreeLayers));
    EXPECT_FALSE(list.load(binaryFile));
    EXPECT_TRUE(list.layers().empty());
    EXPECT_FALSE(list.load(binaryAfterComment));

    ASSERT_EQ(log.lines().size(), 3u);
    // A load from memory is logged under its chunk name, a load from a file under its path.
    EXPECT_EQ(log.lines()[0], "[CharacterSystem] ad hoc layer list adhoc.luac: precompiled chunks are not accepted");
    EXPECT_EQ(log.lines()[1],
              "[CharacterSystem] ad hoc layer list " + binaryFile + ": precompiled chunks are not accepted");

    // A source file that starts with a comment line still runs.
    EXPECT_TRUE(list.load(dir.write("shebang.lua", std::string("#!/usr/bin/lua\n") + kThreeLayers)));
    expectThreeLayers(list);
}
