#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"

using ::testing::HasSubstr;
using vorn::test::LuaTest;

namespace {

class LuaModulesTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        run(R"(
            struct = require 'struct'
            function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
            function join(...)
                local t = {}
                for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
                return table.concat(t, ' ')
            end
        )");
    }
};

// Debian's C modules load in our process: the interpreter's symbols are global.
TEST_F(LuaModulesTest, DebianModulesLoadAndWork) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"type(require('socket').gettime())", "number"},
        {"require('socket').tcp ~= nil", "true"},
        {"require('lpeg').match(require('lpeg').P('ab'), 'abc')", "3"},
        {"require('bit').band(0xff, 0x0f)", "15"},
        {"require('bit').bxor(5, 3)", "6"},
        {"(function(z) return z.inflate()(z.deflate()('hello hello hello', 'finish')) end)(require('zlib'))",
         "hello hello hello"},
        {"type(require('ssl').newcontext)", "function"},
        {"require('cjson').encode({1, 2, 'x'})", "[1,2,\"x\"]"},
        {"require('cjson').decode('{\"best\": 12}').best", "12"},
        {"require('cjson').decode('[true, null]')[2] == require('cjson').null", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(LuaModulesTest, StructPacksUnpacksAndSizesFormats) {
    struct Case {
        const char* format;
        const char* values;  // Lua expressions
        const char* bytes;   // hex of the packed string
    };
    const Case cases[] = {
        {"<i4", "1", "01000000"},
        {">i4", "1", "00000001"},
        {"<i4", "-2", "feffffff"},
        {"<h", "-2", "feff"},
        {">H", "43981", "abcd"},
        {"b", "-1", "ff"},
        {"B", "255", "ff"},
        {"<I3", "66051", "030201"},
        {">i8", "-2", "fffffffffffffffe"},
        {"<l", "1", "0100000000000000"},
        {">T", "258", "0000000000000102"},
        {"<d", "1.5", "000000000000f83f"},
        {">d", "1.5", "3ff8000000000000"},
        {">f", "1", "3f800000"},
        {"<f", "-2.5", "000020c0"},
        {"c3", "'abc'", "616263"},
        {"c0", "'hello'", "68656c6c6f"},
        {"s", "'hi'", "686900"},
        {"x>h", "1", "000001"},
        {"!4 <b i4", "1, 2", "0100000002000000"},
        {"!<b h d", "1, 2, 3", "01000200000000000000000000000840"},
        {"!2 <b i4", "1, 2", "010002000000"},
        {" < i2 c2 ", "7, 'ok'", "07006f6b"},
        {">bhc2s", "-1, 300, 'ab', 'end'", "ff012c6162656e6400"},
    };
    for (const Case& c : cases) {
        std::string fmt = std::string("'") + c.format + "'";
        EXPECT_EQ(eval("hex(struct.pack(" + fmt + ", " + c.values + "))"), c.bytes) << c.format;
        // Unpacking gives the values back, then the position after them (c0 unpacks differently).
        std::string f(c.format);
        size_t packedLength = std::string(c.bytes).size() / 2;
        if (f != "c0") {
            EXPECT_EQ(eval("join(struct.unpack(" + fmt + ", struct.pack(" + fmt + ", " + c.values + ")))"),
                      eval("join(" + std::string(c.values) + ")") + " " + std::to_string(packedLength + 1))
                << c.format;
        }
        if (f.find('s') == std::string::npos && f.find("c0") == std::string::npos) {
            EXPECT_EQ(eval("struct.size(" + fmt + ")"), std::to_string(packedLength)) << c.format;
        }
    }
}

TEST_F(LuaModulesTest, StructLengthsOffsetsAndErrors) {
    // c0 takes the number read just before as its length, in place of that number.
    EXPECT_EQ(eval("join(struct.unpack('<Hc0', struct.pack('<H', 5) .. 'hello!!'))"), "hello 8");
    EXPECT_EQ(eval("join(struct.unpack('>h', '\\0\\0\\0\\5', 3))"), "5 5");
    EXPECT_EQ(eval("join(struct.unpack('s s', 'ab\\0cd\\0'))"), "ab cd 7");
    EXPECT_EQ(eval("join(struct.unpack('<I8', struct.pack('<I8', 2^53)))"), "9.007199254741e+15 9");
    EXPECT_EQ(eval("join(struct.unpack('>I2', '\\255\\254'))"), "65534 3");
    EXPECT_EQ(eval("join(struct.unpack('>i2', '\\255\\254'))"), "-2 3");

    struct Case {
        const char* chunk;
        const char* message;
    };
    const Case errors[] = {
        {"struct.unpack('i4', 'ab')", "data string too short"},
        {"struct.unpack('<i2', 'abcd', 4)", "data string too short"},
        {"struct.unpack('i', 'abcd', 0)", "offset must be 1 or greater"},
        {"struct.unpack('s', 'abc')", "unfinished string in data"},
        {"struct.unpack('c0', 'abc')", "needs a previous number"},
        {"struct.size('s')", "no fixed size"},
        {"struct.size('i c0')", "no fixed size"},
        {"struct.pack('c5', 'abc')", "string too short"},
        {"struct.pack('s', 'a\\0b')", "string contains zeros"},
        {"struct.pack('z')", "invalid format option 'z'"},
        {"struct.pack('!3i', 1)", "alignment 3 is not a power of 2"},
        {"struct.pack('i9', 1)", "integer size 9"},
        {"struct.pack('i', 'x')", "number expected"},
        {"struct.pack('i', 1/0)", "number out of range"},
    };
    for (const Case& c : errors) EXPECT_THAT(errorOf(c.chunk), HasSubstr(c.message)) << c.chunk;
}

}  // namespace
