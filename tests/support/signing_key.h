#pragma once
// Ed25519 signing and checking for tests, with OpenSSL directly (not through the code under test).
#include <cstddef>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace vorn::test {

// Lower-case hexadecimal, two digits per byte.
std::string HexBytes(const unsigned char* data, size_t size);
std::string Sha256Hex(const std::string& bytes);

// Whether `signatureHex` is an Ed25519 signature of `body` by the raw public key `publicHex`.
bool Ed25519Verifies(const std::string& publicHex, const std::string& body, const std::string& signatureHex);

// A fresh Ed25519 key for a test.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    // The raw public key, 64 hexadecimal digits: the content key setting's text.
    std::string PublicText() const;
    // The private key as PEM, as vorn-content keygen writes it.
    std::string PrivatePem() const;
    // body followed by "signature HEX\n" over body.
    std::string Sign(const std::string& body) const;

private:
    EVP_PKEY* m_key;
};

}  // namespace vorn::test
