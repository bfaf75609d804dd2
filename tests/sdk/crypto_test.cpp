#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "sdk/crypto.h"

using VornSDK::base64_decode;
using VornSDK::base64_encode;
using VornSDK::ByteVector;
using VornSDK::decryptData;
using VornSDK::hexToBytes;

namespace {

ByteVector bytes(const std::string& s) { return ByteVector(s.begin(), s.end()); }
std::string text(const ByteVector& b) { return std::string(b.begin(), b.end()); }

// Whole blocks through des-ede3-ecb without any padding: plain blocks chosen by the test.
ByteVector encryptRaw(const ByteVector& plain, const ByteVector& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    ByteVector out(plain.size());
    int n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The Triple DES example of NIST SP 800-67 (three distinct keys).
const ByteVector kExampleKey = hexToBytes("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
const std::string kExamplePlain = "The qufck brown fox jump";
const ByteVector kExampleCipher = hexToBytes("A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900");

// The build setting's hex text, decoded here two digits at a time without the SDK's helper.
ByteVector keyOfTheBuildSetting() {
    const std::string hex = VORN_TEST_CLIENT_DATA_KEY;
    ByteVector key;
    for (size_t i = 0; i + 2 <= hex.size(); i += 2)
        key.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return key;
}

}  // namespace

TEST(ClientDataCrypto, KeyComesFromTheBuildSettings) {
    ASSERT_EQ(keyOfTheBuildSetting().size(), 24u) << "the setting holds 48 hex digits";
    EXPECT_EQ(VornSDK::clientDataKey(), keyOfTheBuildSetting());
}

TEST(ClientDataCrypto, DecryptsThePublishedExampleWithKeysInOrder) {
    // The example's three blocks followed by one block of padding (eight bytes of 8).
    ByteVector cipher = kExampleCipher;
    ByteVector padding = encryptRaw(ByteVector(8, 8), kExampleKey);
    cipher.insert(cipher.end(), padding.begin(), padding.end());
    EXPECT_EQ(text(decryptData(cipher.data(), static_cast<unsigned>(cipher.size()), kExampleKey)), kExamplePlain);
}

TEST(ClientDataCrypto, PaddingRule) {
    const ByteVector key = VornSDK::clientDataKey();
    struct Case {
        const char* what;
        ByteVector plain;
        size_t expectedLength;
    };
    ByteVector oneBlockOfEight(8, 'x');
    oneBlockOfEight[7] = 8;
    ByteVector twoBlocksEndingInOne(16, 'y');
    twoBlocksEndingInOne[15] = 1;
    ByteVector paddingBeyondInput(16, 'z');
    paddingBeyondInput[15] = 17;
    ByteVector paddingOfZero(8, 'w');
    paddingOfZero[7] = 0;
    const Case cases[] = {
        {"one block, last byte 8", oneBlockOfEight, 0},
        {"two blocks, last byte 1", twoBlocksEndingInOne, 15},
        {"last byte larger than the data", paddingBeyondInput, 0},
        {"last byte 0 drops nothing", paddingOfZero, 8},
    };
    for (const auto& c : cases) {
        ByteVector cipher = encryptRaw(c.plain, key);
        ByteVector plain = decryptData(cipher.data(), static_cast<unsigned>(cipher.size()));
        EXPECT_EQ(plain.size(), c.expectedLength) << c.what;
        EXPECT_EQ(text(plain), text(c.plain).substr(0, c.expectedLength)) << c.what;
    }
}

TEST(ClientDataCrypto, PartialBlocksAndEmptyInput) {
    const ByteVector key = VornSDK::clientDataKey();
    EXPECT_TRUE(decryptData(nullptr, 0).empty());
    EXPECT_TRUE(decryptData("1234567", 7).empty());

    // A trailing partial block is neither decrypted nor counted: the padding is read from the
    // last whole block and the result never reaches into the tail.
    ByteVector block(8, 'a');
    block[7] = 2;
    ByteVector cipher = encryptRaw(block, key);
    cipher.insert(cipher.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(text(decryptData(cipher.data(), static_cast<unsigned>(cipher.size()))), "aaaaaa");
}

TEST(ClientDataCrypto, EncryptPadsTheWayDecryptReads) {
    const ByteVector key = VornSDK::clientDataKey();
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u}) {
        std::string plain(length, 'q');
        for (size_t i = 0; i < length; ++i) plain[i] = static_cast<char>('a' + i % 26);
        ByteVector cipher = VornSDK::encryptData(plain.data(), static_cast<unsigned>(plain.size()), key);
        EXPECT_EQ(cipher.size(), (length / 8 + 1) * 8) << length;
        EXPECT_EQ(text(decryptData(cipher.data(), static_cast<unsigned>(cipher.size()))), plain) << length;
    }
}

TEST(Base64, EncodesStandardAlphabetWithPadding) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(bytes(plain)), encoded);
        EXPECT_EQ(text(base64_decode(encoded)), plain) << encoded;
    }
    ByteVector all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

TEST(Base64, DecoderTableRules) {
    // A space is not skipped: it decodes as 'A' (0) and the groups go on from there.
    EXPECT_EQ(base64_decode("Zm 9v"), base64_decode("ZmA9v"));
    EXPECT_EQ(base64_decode("Zm ="), bytes("f\x60"));

    // "=" is the stop mark 99 only where it is tested, in third and fourth place; in second place
    // it is just a value: 'Z' = 25, 99 >> 4 = 6 -> 25 << 2 | 6 = 0x66, and decoding goes on.
    ByteVector second = base64_decode("Z=9vZm8=");
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[0], 0x66);
    EXPECT_EQ(second[1], static_cast<unsigned char>((99 << 4 | 61 >> 2) & 0xFF));
    EXPECT_EQ(text(ByteVector(second.begin() + 3, second.end())), "fo");

    // A short last group counts its missing characters as 0.
    EXPECT_EQ(base64_decode("Zg"), bytes(std::string("f\0\0", 3)));
}
