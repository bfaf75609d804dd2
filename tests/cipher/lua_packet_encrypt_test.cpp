/*
 * Calls PacketEncrypt from Lua chunks and compares what it returns, the next key and then the
 * encrypted text, with PacketEncrypter called directly. Each test gets a fresh interpreter: exec
 * runs a chunk that leaves its results in globals, and globalString and globalNumber fetch them
 * once the chunk's error text has been found empty.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "cipher/lua_packet_encrypt.h"
#include "cipher/packet_encrypter.h"
#include "tests/support/script_runner.h"

namespace {

// A bare interpreter with only the function under test as "PacketEncrypt".
class PacketEncryptScript : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        // The chunks themselves use select, ipairs and table.concat.
        luaL_openlibs(L);
        OpenPacketEncrypt(L);
    }
    void TearDown() override { lua_close(L); }

    // Runs a chunk; returns its error text or "".
    std::string exec(const std::string& code) { return vorn::test::luaErrorOf(L, code); }
    std::string globalString(const char* name) {
        lua_getglobal(L, name);
        // Encrypted text may contain zero bytes, so the length comes from Lua. The copy is made
        // before the pop, after which Lua may free the string.
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        std::string out = s ? std::string(s, len) : std::string("<not a string>");
        lua_pop(L, 1);
        return out;
    }
    double globalNumber(const char* name) {
        lua_getglobal(L, name);
        // Yields 0 for a value that is not a number, a global never set included.
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    lua_State* L = nullptr;
};

// Produces the expected text and advances key in place past the message.
std::string cipherOf(const std::string& m, uint32_t* key) {
    std::string out(m.size(), '\0');
    PacketEncrypter::encrypt(reinterpret_cast<uint8_t*>(&out[0]), reinterpret_cast<const uint8_t*>(m.data()), m.size(),
                             key);
    return out;
}

}  // namespace

TEST_F(PacketEncryptScript, EmptyMessageKeepsTheKey) {
    ASSERT_EQ(exec("k, c = PacketEncrypt(-123456, '')"), "");
    EXPECT_EQ(globalNumber("k"), -123456);
    EXPECT_EQ(globalString("c"), "");
}

TEST_F(PacketEncryptScript, AnyBytesPassAndMatchTheCipher) {
    ASSERT_EQ(exec("k, c = PacketEncrypt(77, 'a\\0b\\255\\0')"), "");
    // The length is given because the text holds zero bytes; the doubled backslashes above leave
    // the escapes to Lua.
    const std::string message("a\0b\xff\0", 5);
    uint32_t key = 77;
    const std::string expected = cipherOf(message, &key);
    EXPECT_EQ(globalString("c"), expected);
    EXPECT_EQ(globalString("c").size(), 5u);
    EXPECT_EQ(globalNumber("k"), static_cast<int32_t>(key));
}

TEST_F(PacketEncryptScript, KeyCrossesAsSigned32Bits) {
    // A script hands back what it was given, and literals above 2^31 mean the same bits.
    struct Case {
        const char* literal;
        uint32_t bits;
    };
    // Only the low 32 bits count: 4294967296 + 5 is 2^32 + 5 and acts as 5, while 0xDEADBEEF comes
    // in as a positive number above 2^31. A string that reads as a number is taken as one.
    const Case cases[] = {{"0", 0},
                          {"2147483647", 0x7FFFFFFF},
                          {"-1", 0xFFFFFFFF},
                          {"-2147483648", 0x80000000},
                          {"0xDEADBEEF", 0xDEADBEEF},
                          {"4294967296 + 5", 5},
                          {"'42'", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        ASSERT_EQ(exec(std::string("k, c = PacketEncrypt(") + c.literal + ", 'x')"), "");
        uint32_t key = c.bits;
        cipherOf("x", &key);
        EXPECT_EQ(globalNumber("k"), static_cast<double>(static_cast<int32_t>(key)));
        EXPECT_GE(globalNumber("k"), -2147483648.0);
        EXPECT_LE(globalNumber("k"), 2147483647.0);
    }
}

TEST_F(PacketEncryptScript, ChainedCallsEqualOneCall) {
    // The empty piece must pass the key on unchanged, or 'third' would be encrypted differently.
    ASSERT_EQ(exec("local k = 99\n"
                   "local parts = {}\n"
                   "for _, piece in ipairs({'first ', 'second ', '', 'third'}) do\n"
                   "  local c\n"
                   "  k, c = PacketEncrypt(k, piece)\n"
                   "  parts[#parts + 1] = c\n"
                   "end\n"
                   "chained, chainedKey = table.concat(parts), k\n"
                   "wholeKey, whole = PacketEncrypt(99, 'first second third')"),
              "");
    EXPECT_EQ(globalString("chained"), globalString("whole"));
    EXPECT_EQ(globalNumber("chainedKey"), globalNumber("wholeKey"));
}

TEST_F(PacketEncryptScript, BadArgumentsGiveNoValues) {
    // select('#', ...) counts results, so even a single nil would give 1; bad arguments must
    // neither return anything nor raise an error.
    ASSERT_EQ(exec("n1 = select('#', PacketEncrypt())\n"
                   "n2 = select('#', PacketEncrypt('not a number', 'x'))\n"
                   "n3 = select('#', PacketEncrypt(1, {}))\n"
                   "n4 = select('#', PacketEncrypt(1))"),
              "");
    for (const char* n : {"n1", "n2", "n3", "n4"}) EXPECT_EQ(globalNumber(n), 0) << n;
}
