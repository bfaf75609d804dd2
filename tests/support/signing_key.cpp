/*
 * Makes Ed25519 keys, signatures and SHA-256 digests for tests, with bytes exchanged as
 * hexadecimal text. TestSigningKey owns one generated key from construction to destruction and
 * exports its halves or signs with it. What PublicText and Sign produce is in the form
 * Ed25519Verifies reads, once the signature's digits are taken out of the signed text.
 */
#include "tests/support/signing_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <vector>

namespace vorn::test {

std::string HexBytes(const unsigned char* data, size_t size) {
    std::string out;
    // Two digits and the terminating null; byte 10 gives "0a".
    char two[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        out += two;
    }
    return out;
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return HexBytes(digest, sizeof digest);
}

bool Ed25519Verifies(const std::string& publicHex, const std::string& body, const std::string& signatureHex) {
    auto unhex = [](const std::string& hex) {
        std::vector<unsigned char> out;
        // Takes the digits in pairs, so "0aff" gives 10 and 255, and an odd last digit is ignored.
        // std::stoi throws when a pair does not start with a number.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return out;
    };
    const std::vector<unsigned char> raw = unhex(publicHex), signature = unhex(signatureHex);
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // key is null when the raw key has the wrong length, and the check stops there. No digest is
    // named because Ed25519 does its own hashing and takes the whole message in one call.
    const bool ok = key && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

TestSigningKey::TestSigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

TestSigningKey::~TestSigningKey() { EVP_PKEY_free(m_key); }

std::string TestSigningKey::PublicText() const {
    unsigned char raw[32];
    // In: the room in raw. Out: the bytes written, 32 for Ed25519.
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(m_key, raw, &n);
    return HexBytes(raw, n);
}

std::string TestSigningKey::PrivatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase, so the PEM is unencrypted.
    PEM_write_bio_PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own memory, so it is copied before BIO_free.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string TestSigningKey::Sign(const std::string& body) const {
    unsigned char signature[64];
    size_t n = sizeof signature;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
    EVP_DigestSign(ctx, signature, &n, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    EVP_MD_CTX_free(ctx);
    // The signature covers body alone, not the line added here. No separator is inserted, so body
    // must end in a newline for the signature to stand on its own line.
    return body + "signature " + HexBytes(signature, n) + "\n";
}

}  // namespace vorn::test
