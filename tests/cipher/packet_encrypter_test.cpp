/*
 * Tests PacketEncrypter against PlainCipher, a second and more literal implementation of the same
 * cipher, and against fixed answers. Each byte is shuffled and combined with a table entry picked
 * by the key, then the plaintext byte moves the key on, so every byte affects how the next ones
 * are encrypted. The other tests cover what follows from that: decryption ends with the same key,
 * a message may be sent in pieces, and one buffer can serve as input and output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cipher/packet_encrypter.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const Bytes& b) {
    std::string out;
    char buf[3];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The key is advanced in place; with null the cipher starts from kDefaultPacketKey and the final
// key is not reported.
Bytes encrypted(const Bytes& m, uint32_t* key) {
    Bytes out(m.size());
    PacketEncrypter::encrypt(out.data(), m.data(), m.size(), key);
    return out;
}

// The cipher written out plainly, the way a peer would from the document: the key as four
// bytes, the bit shuffle bit by bit, the rotation as arithmetic.
struct PlainCipher {
    static uint32_t morph(uint32_t key, int c) {
        const uint8_t* T = kMorphTable;
        int k0 = key % 256, k1 = key / 256 % 256, k2 = key / 65536 % 256, k3 = key / 16777216 % 256;
        // The remainder of a negative number is negative in C++, so 256 is added and the remainder
        // taken again: -1 becomes 255.
        int n0 = ((k0 - c + T[k1]) % 256 + 256) % 256;
        int n1 = ((k1 - (T[c] ^ k2)) % 256 + 256) % 256;
        // Uses the new n0, so n0 must be computed first; n1 and n2 depend on the old key bytes
        // only.
        int n3 = ((T[c] + k3 - n0) % 256 + 256) % 256;
        int n2 = k2 ^ ((c + T[k3]) % 256);
        uint64_t v = n0 + 256ull * n1 + 65536ull * n2 + 16777216ull * n3;
        // Rotates left by 3: the first term drops the top three bits and the second brings them
        // back at the bottom. 0x80000001 gives 8 + 4 = 0x0C.
        return static_cast<uint32_t>((v * 8) % 4294967296ull + v / 536870912ull);
    }
    // Nibble swap then neighbour swap: bit b lands on ((b + 4) mod 8) xor 1.
    static int shuffle(int x) {
        // For example 0x01 becomes 0x20, since bit 0 goes to 4 and then 5, and 0x80 becomes 0x04.
        int out = 0;
        for (int b = 0; b < 8; ++b)
            if (x & (1 << b)) out |= 1 << (((b + 4) % 8) ^ 1);
        return out;
    }
    static Bytes encrypt(const Bytes& m, uint32_t& key) {
        Bytes out;
        for (uint8_t p : m) {
            // The byte is encrypted under the current key before the key moves on. The key moves
            // with p, the plaintext, so a receiver must recover each byte before it can handle the
            // next.
            out.push_back(static_cast<uint8_t>(shuffle(p) ^ kMorphTable[key % 256]));
            key = morph(key, p);
        }
        return out;
    }
};

Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(PacketCipherTable, IsAPermutationMadeAsDocumented) {
    std::array<uint8_t, 256> sorted;
    std::copy(std::begin(kMorphTable), std::end(kMorphTable), sorted.begin());
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the table must be exactly 0 to 255, which shows that each value occurs once.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i);

    // The generation peers are told about: Fisher-Yates driven by xorshift32 from 0x564F524E.
    std::array<uint8_t, 256> made;
    for (int i = 0; i < 256; ++i) made[i] = static_cast<uint8_t>(i);
    uint32_t x = 0x564F524E;
    for (int i = 255; i >= 1; --i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Picks a place from 0 to i, i itself included; the entry then at i is final, because i
        // only goes down.
        std::swap(made[i], made[x % static_cast<uint32_t>(i + 1)]);
    }
    EXPECT_TRUE(std::equal(made.begin(), made.end(), std::begin(kMorphTable)));
}

TEST(PacketCipher, KnownAnswers) {
    // Checked against PlainCipher below and against a separate script when first fixed.
    struct Case {
        const char* name;
        Bytes message;
        bool defaultKey;
        uint32_t key;
        const char* cipherHex;
        uint32_t keyAfter;
    };
    Bytes counting(32);
    for (int i = 0; i < 32; ++i) counting[i] = static_cast<uint8_t>(i);
    const Case cases[] = {
        {"text, default key", bytesOf("hello"), true, kDefaultPacketKey, "b7418c1b03", 0x0e37a01b},
        {"edge bytes, key 0", {0x00, 0x01, 0xff, 0x80}, false, 0, "6c02740d", 0xdec027a7},
        {"counting bytes", counting, false, 0xDEADBEEF,
         "c18a7af0380d0604fa36aab51a066e626708d501548988ac77e116dae70c91c0", 0x578262a5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t key = c.key;
        EXPECT_EQ(hex(encrypted(c.message, c.defaultKey ? nullptr : &key)), c.cipherHex);
        // The run above advanced key, or with a null key reported no final key at all, so keyAfter
        // is checked on a second run from the start.
        key = c.key;
        encrypted(c.message, &key);
        EXPECT_EQ(key, c.keyAfter);
        uint32_t plainKey = c.key;
        EXPECT_EQ(hex(PlainCipher::encrypt(c.message, plainKey)), c.cipherHex);
        EXPECT_EQ(plainKey, c.keyAfter);
    }
}

TEST(PacketCipher, MatchesThePlainFormOnRandomInput) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Bytes m = randomBytes(257, seed);
        uint32_t key = seed * 0x01000193u, plainKey = key;
        ASSERT_EQ(encrypted(m, &key), PlainCipher::encrypt(m, plainKey)) << "seed " << seed;
        ASSERT_EQ(key, plainKey);
    }
}

TEST(PacketCipher, DecryptRestoresAndKeysAgree) {
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i) everyByte[i] = static_cast<uint8_t>(i);
    const Bytes messages[] = {{}, {0}, Bytes(100, 0), everyByte, randomBytes(4096, 7), bytesOf("{\"cmd\":\"login\"}")};
    for (const Bytes& m : messages) {
        SCOPED_TRACE(m.size());
        uint32_t sendKey = 0x12345678, receiveKey = 0x12345678;
        Bytes c = encrypted(m, &sendKey);
        Bytes back(m.size());
        PacketEncrypter::decrypt(back.data(), c.data(), c.size(), &receiveKey);
        EXPECT_EQ(back, m);
        EXPECT_EQ(sendKey, receiveKey);
        uint32_t hashKey = 0x12345678;
        // calcHash moves the key over the plaintext as encrypt does, without producing output; it
        // returns the final key and also stores it through the pointer.
        EXPECT_EQ(PacketEncrypter::calcHash(m.data(), m.size(), &hashKey), sendKey);
        EXPECT_EQ(hashKey, sendKey);
        if (m.empty()) {
            EXPECT_EQ(sendKey, 0x12345678u);
        }
    }
}

TEST(PacketCipher, PiecesEqualTheWhole) {
    const Bytes m = randomBytes(300, 3);
    uint32_t wholeKey = 0xCAFEF00D;
    const Bytes whole = encrypted(m, &wholeKey);
    // 0 and 300 leave one half empty, and 1 and 299 leave a single byte on one side.
    for (size_t split : {size_t{0}, size_t{1}, size_t{150}, size_t{299}, size_t{300}}) {
        SCOPED_TRACE(split);
        uint32_t key = 0xCAFEF00D;
        Bytes first(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(split));
        Bytes second(m.begin() + static_cast<std::ptrdiff_t>(split), m.end());
        Bytes joined = encrypted(first, &key);
        Bytes rest = encrypted(second, &key);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(key, wholeKey);
    }
}

TEST(PacketCipher, NullKeyStartsFromTheDefaultEachTime) {
    const Bytes m = bytesOf("same message twice");
    // Neither call may leave state behind: the second has to start from the default key again.
    const Bytes a = encrypted(m, nullptr);
    const Bytes b = encrypted(m, nullptr);
    EXPECT_EQ(a, b);
    uint32_t key = kDefaultPacketKey;
    EXPECT_EQ(encrypted(m, &key), a);
    Bytes back(m.size());
    PacketEncrypter::decrypt(back.data(), a.data(), a.size(), nullptr);
    EXPECT_EQ(back, m);
    uint32_t fromDefault = kDefaultPacketKey;
    EXPECT_EQ(PacketEncrypter::calcHash(m.data(), m.size(), nullptr),
              PacketEncrypter::calcHash(m.data(), m.size(), &fromDefault));
}

TEST(PacketCipher, WorksInPlace) {
    const Bytes m = randomBytes(64, 11);
    uint32_t key = 5, copyKey = 5;
    const Bytes expected = encrypted(m, &copyKey);
    Bytes buf = m;
    // Input and output share the buffer, so each plaintext byte must still be at hand for the key
    // after its place is overwritten.
    PacketEncrypter::encrypt(buf.data(), buf.data(), buf.size(), &key);
    EXPECT_EQ(buf, expected);
    // Encrypting advanced the key, and decrypting has to start from where encrypting did.
    key = 5;
    PacketEncrypter::decrypt(buf.data(), buf.data(), buf.size(), &key);
    EXPECT_EQ(buf, m);
}
