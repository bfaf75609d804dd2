/*
 * Checks the C modules that scripts load with require, comparing results as text produced by Lua's
 * tostring. The first test samples several modules; the rest concentrate on struct: its byte
 * layouts, alignment, positions, error messages and integer widths from 1 to 32 bytes. Packed
 * strings are turned into hex inside Lua by the helpers that SetUp defines, and expected bytes
 * come from tables or from the C++ long division below. Most round trips also check the extra last
 * result of unpack, the position just after the data.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "lua_fixture.h"

using ::testing::HasSubstr;
using vorn::test::LuaTest;

namespace {

class LuaModulesTest : public LuaTest {
protected:
    // The helpers are Lua globals, so they must be defined after the base SetUp has made the
    // engine and before a test evaluates an expression that uses hex, join or struct.
    void SetUp() override {
        LuaTest::SetUp();
        // The parentheses around gsub drop its second result, the replacement count. In join,
        // select('#', ...) counts nil arguments too, so join(1, nil) gives "1 nil" instead of
        // stopping early.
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
    // A successful lpeg match without captures returns the position after the match, so 'ab' at
    // the start of 'abc' gives 3. JSON null decodes to a sentinel value, since a nil would leave a
    // hole in the table.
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
    // Numbers are chosen so that byte order shows: 43981 is 0xabcd and 66051 is 0x010203, which
    // little-endian is 03 02 01. With "!" fields are aligned: in "!<b h d" the byte sits at 0, the
    // short at 2 and the double at 8, giving 16 bytes, while "!2" caps the alignment of i4 at 2
    // and leaves a single padding byte.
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
        // Two hex digits stand for one byte, so "01000000" is 4 bytes and its round trip must read
        // "1 5".
        size_t packedLength = std::string(c.bytes).size() / 2;
        // Packing with c0 takes the whole string, but unpacking needs a number before it for the
        // length, so c0 alone cannot make the round trip.
        if (f != "c0") {
            EXPECT_EQ(eval("join(struct.unpack(" + fmt + ", struct.pack(" + fmt + ", " + c.values + ")))"),
                      eval("join(" + std::string(c.values) + ")") + " " + std::to_string(packedLength + 1))
                << c.format;
        }
        // A zero-terminated string or a c0 has no fixed length, and struct.size raises an error
        // for both.
        if (f.find('s') == std::string::npos && f.find("c0") == std::string::npos) {
            EXPECT_EQ(eval("struct.size(" + fmt + ")"), std::to_string(packedLength)) << c.format;
        }
    }
}

// In the first check the number takes 2 bytes and the text 5, so the next position is 8 and the
// two exclamation marks stay unread.
TEST_F(LuaModulesTest, StructLengthsOffsetsAndErrors) {
    // c0 takes the number read just before as its length, in place of that number.
    EXPECT_EQ(eval("join(struct.unpack('<Hc0', struct.pack('<H', 5) .. 'hello!!'))"), "hello 8");
    // Reading starts at byte 3, so the two bytes 0 and 5 give 5, and the position after them is
    // also 5.
    EXPECT_EQ(eval("join(struct.unpack('>h', '\\0\\0\\0\\5', 3))"), "5 5");
    EXPECT_EQ(eval("join(struct.unpack('s s', 'ab\\0cd\\0'))"), "ab cd 7");
    // 2^53 is 9007199254740992, but tostring prints 14 significant digits; the expected text is
    // that rounding, not a loss in the packed bytes.
    EXPECT_EQ(eval("join(struct.unpack('<I8', struct.pack('<I8', 2^53)))"), "9.007199254741e+15 9");
    // The same two bytes are 0xfffe: 65534 when unsigned, and 65534 - 65536 = -2 when signed in
    // the next check.
    EXPECT_EQ(eval("join(struct.unpack('>I2', '\\255\\254'))"), "65534 3");
    EXPECT_EQ(eval("join(struct.unpack('>i2', '\\255\\254'))"), "-2 3");

    struct Case {
        const char* chunk;
        const char* message;
    };
    // Only a part of each message is compared, so the position and argument prefix may vary. The
    // second case starts at the last byte of four, where one byte is left for a two-byte integer.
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
        {"struct.pack('i33', 1)", "integer size 33 not in 1..32"},
        {"struct.pack('I0', 1)", "integer size 0 not in 1..32"},
        {"struct.pack('i', 'x')", "number expected"},
        {"struct.pack('i', 1/0)", "number out of range"},
    };
    for (const Case& c : errors) EXPECT_THAT(errorOf(c.chunk), HasSubstr(c.message)) << c.chunk;
}

// Little-endian bytes of v in n bytes, as hex, by long division (two's complement for
// negative values, whose bytes past the value's are all ones).
std::string littleEndianHex(int64_t v, int n) {
    std::string hex;
    for (int i = 0; i < n; ++i) {
        // C++ % keeps the sign of the dividend, so 256 is added to bring the digit into 0..255.
        // For -2 the first byte is 254 (fe).
        int64_t byte = ((v % 256) + 256) % 256;
        // Subtracting the digit first makes the division exact. For -2 this gives (-2 - 254) / 256
        // = -1, and -1 then yields ff and stays -1 for the remaining bytes.
        v = (v - byte) / 256;
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<int>(byte));
        hex += two;
    }
    return hex;
}

std::string reversedHex(const std::string& hex) {
    std::string out;
    // Walks back one byte, two digits, at a time: "0102" becomes "0201". The test i >= 2 keeps the
    // unsigned index from wrapping below zero; the input must have an even number of digits.
    for (size_t i = hex.size(); i >= 2; i -= 2) out += hex.substr(i - 2, 2);
    return out;
}

// Integers of every size the format allows: wider than eight bytes, the value is sign- or
// zero-extended on the way out and only its low eight bytes count on the way in.
TEST_F(LuaModulesTest, StructIntegersOfEverySizeUpTo32Bytes) {
    struct Value {
        const char* lua;
        int64_t value;
        int minSize;  // the smallest field that holds it
    };
    // A signed byte reaches only from -128 to 127, so 5001 and -5001 need two bytes while 1 and -2
    // fit in one.
    const Value values[] = {{"1", 1, 1}, {"5001", 5001, 2}, {"-2", -2, 1}, {"-5001", -5001, 2}};
    for (int size = 1; size <= 32; ++size) {
        for (const char* order : {"<", ">"}) {
            for (const Value& v : values) {
                // A value wider than the field would not come back unchanged, so the round trip
                // starts at the first size that holds it.
                if (size < v.minSize) continue;
                const bool little = order[0] == '<';
                const std::string fmt = "'" + std::string(order) + "i" + std::to_string(size) + "'";
                const std::string expected = littleEndianHex(v.value, size);
                EXPECT_EQ(eval("hex(struct.pack(" + fmt + ", " + v.lua + "))"),
                          little ? expected : reversedHex(expected))
                    << fmt << " " << v.lua;
                EXPECT_EQ(eval("join(struct.unpack(" + fmt + ", struct.pack(" + fmt + ", " + v.lua + ")))"),
                          std::string(v.lua) + " " + std::to_string(size + 1))
                    << fmt << " " << v.lua;
                EXPECT_EQ(eval("struct.size(" + fmt + ")"), std::to_string(size)) << fmt;
            }
            if (size > 8) {  // 'I': zeros past the value, even for the bytes of a negative one
                const std::string fmt = "'" + std::string(order) + "I" + std::to_string(size) + "'";
                // The first 16 digits are -2 as eight little-endian bytes, and each byte beyond
                // them adds two zeros. Size 9 gives feffffffffffffff00, which reversed is
                // 00fffffffffffffffe.
                const std::string expected = "feffffffffffffff" + std::string(2 * (size - 8), '0');
                EXPECT_EQ(eval("hex(struct.pack(" + fmt + ", -2))"), order[0] == '<' ? expected : reversedHex(expected))
                    << fmt;
            }
        }
    }
    EXPECT_EQ(eval("hex(struct.pack('>i16', 1))"), "00000000000000000000000000000001");
    EXPECT_EQ(eval("join(struct.unpack('<i32', struct.pack('<i32', 5001)))"), "5001 33");
    // Bytes above the low eight are not read: a 9-byte field of 01 then eight zeros is 1.
    EXPECT_EQ(eval("join(struct.unpack('<I9', '\\1' .. string.rep('\\0', 7) .. '\\255'))"), "1 10");
}

TEST_F(LuaModulesTest, StructLongRunsOfWideFieldsRoundTripUpTo2To52) {
    // The values alternate in sign and lie just below 2^52 in magnitude, where a double still
    // holds each integer exactly, so the comparison in Lua needs no tolerance.
    run(R"(
        values = {}
        for i = 1, 200 do values[i] = (i % 2 == 0 and -1 or 1) * (2^52 - i * 7919) end
        fmt = '<' .. string.rep('i16', #values)
        packed = struct.pack(fmt, unpack(values))
        back = {struct.unpack(fmt, packed)}
        mismatches = 0
        for i = 1, #values do if back[i] ~= values[i] then mismatches = mismatches + 1 end end
    )");
    // 200 fields of 16 bytes make 3200 bytes.
    EXPECT_EQ(eval("#packed"), "3200");
    EXPECT_EQ(eval("mismatches"), "0");
    // unpack returns the 200 values and then the next position, which lands in slot 201 of the
    // table.
    EXPECT_EQ(eval("back[#values + 1]"), "3201");
}

}  // namespace
