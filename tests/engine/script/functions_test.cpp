// The builder of module functions and globals: the three places a function can go, the three
// argument rules, the result shapes and the stack check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/script/functions.h"
#include "lua_fixture.h"

using ::testing::HasSubstr;
using ve::lua::Arguments;
using ve::lua::Functions;
using vorn::test::LuaTest;

namespace {

// Binds small C++ functions into a Lua state through the Functions builder and checks what reaches
// them and what comes back. The bound functions append a text describing their arguments to this
// shared list, and the tests compare that text with the expected one after calling from a script.
// An empty list therefore means the builder refused the call before the function ran. The list
// outlives a single test, so it has to be cleared before each call that is to be judged.
std::vector<std::string> g_calls;

// Quotes a real text so that a null pointer, shown as a bare null, can't be confused with the text
// "null".
std::string shown(const char* text) { return text ? '"' + std::string(text) + '"' : std::string("null"); }

// Records how each argument arrived; answers one value.
int record(const char* text, int number, double real, bool flag) {
    // A stream prints doubles briefly, 2.5 as 2.5 and 0.0 as 0, which is the form the tables below
    // expect.
    std::ostringstream s;
    s << shown(text) << ' ' << number << ' ' << real << ' ' << (flag ? "true" : "false");
    g_calls.push_back(s.str());
    return 1;
}

// Tells an argument that was not given, shown as nullopt, from one that arrived.
void maybe(std::optional<const char*> text, std::optional<int> number) {
    g_calls.push_back((text ? shown(*text) : "nullopt") + ' ' + (number ? std::to_string(*number) : "nullopt"));
}

// Takes a value of whatever Lua type and shows its type name with its truth by Lua's rule, where
// only nil, false and no value at all count as false; 0 is therefore "number true".
void any(ve::lua::AnyValue v) {
    g_calls.push_back(lua_typename(v.L, v.type()) + std::string(v.get<bool>() ? " true" : " false"));
}

std::optional<std::string> nothingOrText(bool give) {
    if (!give) return std::nullopt;
    return std::string("text");
}
std::pair<std::string, double> twoResults() { return {"status", 0.5}; }
// The null text at the end must still take up a place among the results, so a caller counts three
// values, the last of them nil.
std::tuple<int, bool, const char*> threeResults() { return {7, true, nullptr}; }

// Lua itself accepts this: it takes the top value as the one result and drops the rest, so nothing
// but an explicit stack check can notice the extra push.
int unbalancedFunction(lua_State* L) {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    return 1;  // one value too many left on the stack
}

class FunctionsTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        // Calls recorded by an earlier test would otherwise still be in the global list.
        g_calls.clear();
    }
    // What a call of `function` with `args` did: the recorded call, "error: ..." or "no values".
    std::string outcome(const std::string& function, const std::string& args) {
        g_calls.clear();
        // select('#', ...) counts the results, including nils, and the global n carries the count
        // out of the chunk. For raising.record with no arguments the chunk reads n = select('#',
        // raising.record()).
        std::string error = errorOf("n = select('#', " + function + "(" + args + "))");
        // Cuts the text through its first space, which ends the position prefix. With no space at
        // all, find gives npos, npos + 1 wraps to 0 and the whole message is kept.
        if (!error.empty()) return "error: " + error.substr(error.find(' ') + 1);  // without the position
        std::string results = eval("n");
        // With nothing recorded, only a count of 0 is a quiet refusal; another count is reported
        // as a distinct text so the comparison fails with a useful message.
        if (g_calls.empty()) return results == "0" ? "no values" : "no call but " + results + " values";
        // record answers one value, so a good call leaves exactly one entry and a count of 1.
        return g_calls.size() == 1 && results == "1" ? g_calls[0] : "unexpected: " + results + " values";
    }
};

TEST_F(FunctionsTest, EachModuleChoosesWhatABadArgumentDoes) {
    // The same function goes into three tables that differ only in their rule, so any difference
    // in outcome comes from the rule.
    Functions::globalTable(L, "raising", Arguments::kRaise).function<&record>("record");
    Functions::globalTable(L, "quiet", Arguments::kNoValues).function<&record>("record");
    Functions::globalTable(L, "lenient", Arguments::kLenient).function<&record>("record");
    struct Case {
        const char* args;
        const char* raising;
        const char* quiet;
        const char* lenient;
    };
    // A raising table stops at the first bad argument, a quiet one skips the call and gives no
    // values, and a lenient one calls with a substitute: null for a table as text, 0 for 'x' or
    // nil as a number, and the Lua truth for a boolean, so 0 becomes true and an absent flag
    // false. Good arguments give the same record under all three, with 4.9 cut to 4 for the int.
    const Case cases[] = {
        {"'a', 2, 2.5, true", R"("a" 2 2.5 true)", R"("a" 2 2.5 true)", R"("a" 2 2.5 true)"},
        // Lua's own conversions between numbers and texts are accepted by every rule.
        {"3, '4', '0.5', false", R"("3" 4 0.5 false)", R"("3" 4 0.5 false)", R"("3" 4 0.5 false)"},
        {"'a', 4.9, -1, false", R"("a" 4 -1 false)", R"("a" 4 -1 false)", R"("a" 4 -1 false)"},
        {"{}, 2, 2.5, true", "error: bad argument #1 to 'record' (string expected, got table)", "no values",
         "null 2 2.5 true"},
        {"'a', 'x', 2.5, true", "error: bad argument #2 to 'record' (number expected, got string)", "no values",
         R"("a" 0 2.5 true)"},
        {"'a', 2, nil, true", "error: bad argument #3 to 'record' (number expected, got nil)", "no values",
         R"("a" 2 0 true)"},
        {"'a', 2, 2.5, 0", "error: bad argument #4 to 'record' (boolean expected, got number)", "no values",
         R"("a" 2 2.5 true)"},  // by its truth
        {"'a', 2, 2.5", "error: bad argument #4 to 'record' (boolean expected, got no value)", "no values",
         R"("a" 2 2.5 false)"},
        {"", "error: bad argument #1 to 'record' (string expected, got no value)", "no values", "null 0 0 false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(outcome("raising.record", c.args), c.raising);
        EXPECT_EQ(outcome("quiet.record", c.args), c.quiet);
        EXPECT_EQ(outcome("lenient.record", c.args), c.lenient);
    }
    // Argument errors name the function as Lua does, after the call site.
    EXPECT_THAT(errorOf("local alias = raising.record alias(1, 2, 3)"),
                HasSubstr("bad argument #4 to 'alias' (boolean expected, got no value)"));
    // Objects are named by their class.
    EXPECT_EQ(outcome("raising.record", "Node:create(), 2, 2.5, true"),
              "error: bad argument #1 to 'record' (string expected, got Node)");
}

TEST_F(FunctionsTest, OptionalAndAnyArguments) {
    // With globals() the functions go straight into the global scope, and a script calls them by
    // bare name.
    Functions::globals(L, Arguments::kRaise).function<&maybe>("maybe").function<&any>("any");
    struct Case {
        const char* function;
        const char* args;
        const char* outcome;
    };
    // For an optional argument nil and absence are the same, but a value of the wrong type is
    // still refused. An any argument keeps the two apart, as "nil" and "no value".
    const Case cases[] = {
        {"maybe", "", "nullopt nullopt"},
        {"maybe", "nil, nil", "nullopt nullopt"},
        {"maybe", "'t', 5", R"("t" 5)"},
        {"maybe", "nil, 5", "nullopt 5"},
        {"maybe", "{}", "error: bad argument #1 to 'maybe' (string expected, got table)"},
        {"maybe", "'t', 'five'", "error: bad argument #2 to 'maybe' (number expected, got string)"},
        {"any", "", "no value false"},
        {"any", "nil", "nil false"},
        {"any", "false", "boolean false"},
        {"any", "0", "number true"},
        {"any", "{}", "table true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "(" + c.args + ")");
        g_calls.clear();
        // Called as a plain statement and not through outcome(), which expects one result; maybe
        // and any return nothing.
        std::string error = errorOf(std::string(c.function) + "(" + c.args + ")");
        std::string got = error.empty()
                              ? (g_calls.size() == 1 ? g_calls[0] : "calls: " + std::to_string(g_calls.size()))
                              : "error: " + error.substr(error.find(' ') + 1);
        EXPECT_EQ(got, c.outcome);
    }
}

TEST_F(FunctionsTest, ResultsComeOutAsNoneOneOrSeveralValues) {
    Functions::globals(L)
        .function<&nothingOrText>("nothingOrText")
        .function<&twoResults>("twoResults")
        .function<&threeResults>("threeResults");
    // The count is what tells the two apart, since an assignment in Lua would turn no value into
    // nil.
    EXPECT_EQ(eval("select('#', nothingOrText(false))"), "0") << "an empty optional is no value, not nil";
    EXPECT_EQ(eval("select('#', nothingOrText(true))"), "1");
    EXPECT_EQ(eval("nothingOrText(true)"), "text");
    EXPECT_EQ(eval("select('#', twoResults())"), "2");
    EXPECT_EQ(eval("select(1, twoResults())"), "status");
    EXPECT_EQ(eval("select(2, twoResults())"), "0.5");
    EXPECT_EQ(eval("select('#', threeResults())"), "3");
    EXPECT_EQ(eval("select(1, threeResults())"), "7");
    EXPECT_EQ(eval("select(2, threeResults())"), "true");
    // type() raises when it is given no argument, so getting "nil" also proves that a third value
    // was there.
    EXPECT_EQ(eval("type(select(3, threeResults()))"), "nil") << "a null text is nil";
}

TEST_F(FunctionsTest, AGlobalTableIsMadeAnewWithItsValues) {
    // A second reference keeps the first table reachable after the global name is bound to the new
    // one.
    run("Kit = {old = true} kept = Kit");
    const int top = lua_gettop(L);
    Functions::globalTable(L, "Kit")
        .function<&twoResults>("status")
        .value("flag", true)
        .value("count", 3)
        .value("name", "kit");
    EXPECT_EQ(lua_gettop(L), top) << "nothing left on the stack";
    EXPECT_EQ(eval("Kit.old"), "nil");
    EXPECT_EQ(eval("kept.old"), "true") << "the old table is left alone";
    EXPECT_EQ(eval("Kit.status()"), "status");
    EXPECT_EQ(eval("Kit.flag"), "true");
    EXPECT_EQ(eval("Kit.count"), "3");
    EXPECT_EQ(eval("Kit.name"), "kit");
}

// An opener in the form require expects: module() leaves the table on the stack and returning 1
// hands it over as the result.
int openKit(lua_State* L) {
    Functions::module(L, "kit").function<&twoResults>("status").value("version", 2);
    return 1;
}

TEST_F(FunctionsTest, AModuleIsRequiredLikeACModule) {
    // Registers the opener in package.preload, where require looks before it searches for files.
    // setfield pops the function, so the two tables are what remains to pop.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, openKit);
    lua_setfield(L, -2, "kit");
    lua_pop(L, 2);
    run("m = require 'kit'");
    EXPECT_EQ(eval("m.status()"), "status");
    EXPECT_EQ(eval("m.version"), "2");
    EXPECT_EQ(eval("rawequal(m, kit)"), "true") << "also the global of its name";
    EXPECT_EQ(eval("rawequal(m, package.loaded.kit)"), "true");
    EXPECT_EQ(eval("rawequal(m, require 'kit')"), "true");

    // Opened again it fills the table already loaded; a global of another kind is a conflict.
    const int top = lua_gettop(L);
    // Called directly from C++, so its return value is ignored and the table stays on this stack;
    // it is then compared with m, pushed on top of it, before both are removed.
    openKit(L);
    EXPECT_EQ(lua_gettop(L), top + 1) << "the module's table stays on the stack";
    lua_getglobal(L, "m");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, top);
    // Clearing package.loaded makes require run the opener again instead of answering from its
    // cache, and the number in the global kit is then in the way of the module's table.
    run("package.loaded.kit = nil kit = 5");
    EXPECT_THAT(errorOf("require 'kit'"), HasSubstr("name conflict for module 'kit'"));
}

TEST_F(FunctionsTest, StackChecksCatchAnUnbalancedFunction) {
    // Here the plain lua_CFunction is passed as an argument, while status is wrapped from its C++
    // signature; status is balanced and shows that the check leaves correct functions alone.
    Functions::globalTable(L, "Kit").function("unbalanced", &unbalancedFunction).function<&twoResults>("status");
#ifdef VORN_SCRIPT_STACK_CHECKS
    EXPECT_THAT(errorOf("Kit.unbalanced()"), HasSubstr("stack check failed in 'Kit.unbalanced'"));
    EXPECT_EQ(errorOf("Kit.status()"), "");
#else
    GTEST_SKIP() << "stack checks are on in Debug builds only";
#endif
}

}  // namespace
