/*
 * Converts data between plain bytes, triple-DES blocks, hexadecimal and base64 text. Both cipher
 * directions go through tripleDes, which handles whole blocks only, so encryptData adds the
 * padding and decryptData removes it. Failures come back as an empty vector, which looks the same
 * as an empty result.
 */
#include "sdk/crypto.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "vorn/build_settings.h"

namespace VornSDK {

namespace {

constexpr unsigned kBlock = 8;
// Three DES keys of 8 bytes each.
constexpr size_t kKeyLength = 24;

// One pass of des-ede3-ecb over whole blocks, OpenSSL's padding off (the format pads itself).
bool tripleDes(bool encrypt, const unsigned char* in, size_t length, const ByteVector& key, unsigned char* out) {
    // The key size is checked first because OpenSSL gets only a pointer and would read 24 bytes
    // whatever the vector holds.
    if (key.size() != kKeyLength || length % kBlock != 0) return false;
    if (length == 0) return true;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // With padding on, encryption would write one more block than out has room for. With it off,
    // the output is exactly as long as the input.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(length)) != 1) return false;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1) return false;
    return static_cast<size_t>(written + finalWritten) == length;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Outside the digit range 0 to 63, so it cannot be taken for a value.
constexpr unsigned char kStop = 99;

struct DecodeTable {
    // Characters outside the alphabet keep 0, the same value as 'A'. They are not skipped, so the
    // text must come without line breaks or spaces.
    unsigned char values[256] = {};
    DecodeTable() {
        for (unsigned i = 0; i < 64; ++i)
            values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
        values[static_cast<unsigned char>('=')] = kStop;
    }
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ByteVector hexToBytes(const std::string& hex) {
    // An odd length or a wrong digit rejects the whole text. A key that fails this way is empty,
    // and tripleDes then refuses it.
    if (hex.size() % 2 != 0) return {};
    ByteVector bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexDigit(hex[i]);
        int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        // "1f" gives 1 << 4 | 15, which is 31.
        bytes.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return bytes;
}

ByteVector clientDataKey() { return hexToBytes(vorn::settings::kClientDataKeyHex); }

ByteVector decryptData(const void* data, unsigned length) { return decryptData(data, length, clientDataKey()); }

ByteVector decryptData(const void* data, unsigned length, const ByteVector& key) {
    // A partial last block is neither decrypted nor copied, and padding counts from the whole blocks.
    size_t whole = length - length % kBlock;
    if (whole == 0 || !data) return {};
    ByteVector plain(whole);
    if (!tripleDes(false, static_cast<const unsigned char*>(data), whole, key, plain.data())) return {};
    // The last byte tells how many bytes to remove: 16 bytes ending in 3 leave 13. Zero removes
    // nothing, and a count above the whole length fails.
    size_t padding = plain.back();
    if (padding > whole) return {};
    // Shrinking a vector does not erase its buffer, so the padding is zeroed first.
    std::fill(plain.end() - static_cast<std::ptrdiff_t>(padding), plain.end(), 0);
    plain.resize(whole - padding);
    return plain;
}

ByteVector encryptData(const void* data, unsigned length, const ByteVector& key) {
    // Between 1 and 8, never 0: 13 bytes get 3 more and 16 get 8, so decryptData finds a count at
    // the end of every encrypted text.
    unsigned padding = kBlock - length % kBlock;
    ByteVector plain(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
    plain.insert(plain.end(), padding, static_cast<unsigned char>(padding));
    ByteVector cipher(plain.size());
    if (!tripleDes(true, plain.data(), plain.size(), key, cipher.data())) return {};
    return cipher;
}

std::string base64_encode(const ByteVector& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Up to three bytes form 24 bits, read as four 6-bit digits. The single byte 77 gives
        // digits 19 and 16, then two signs for the missing bytes: "TQ==".
        unsigned group = static_cast<unsigned>(bytes[i]) << 16;
        size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
        if (count > 1) group |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (count > 2) group |= bytes[i + 2];
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += count > 1 ? kAlphabet[group >> 6 & 63] : '=';
        text += count > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

ByteVector base64_decode(const std::string& text) {
    static const DecodeTable table;
    ByteVector bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        // Characters missing at the end count as 0, not as '=', so the signs are needed: "TQ=="
        // decodes to 77, but "TQ" to 77, 0, 0.
        unsigned v[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < 4 && i + k < text.size(); ++k)
            v[k] = table.values[static_cast<unsigned char>(text[i + k])];
        bytes.push_back(static_cast<unsigned char>((v[0] << 2 | v[1] >> 4) & 0xFF));
        // A '=' in third place means the group held one byte, in fourth place two. Either one ends
        // the decoding, and later text is ignored.
        if (v[2] == kStop) break;
        bytes.push_back(static_cast<unsigned char>((v[1] << 4 | v[2] >> 2) & 0xFF));
        if (v[3] == kStop) break;
        bytes.push_back(static_cast<unsigned char>((v[2] << 6 | v[3]) & 0xFF));
    }
    return bytes;
}

}  // namespace VornSDK
