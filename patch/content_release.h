#pragma once
// The signed release published next to each content list (docs/content-workflow.md, "Release
// file"): which list is current with its SHA-256, the SHA-256 of every file the list names, a
// release number that only grows and an expiry time, signed with the content key (Ed25519).
// The patcher reads it, vorn-content writes it; both through this one definition.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_pkey_st EVP_PKEY;

namespace vorn::patch {

using Sha256Digest = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

// SHA-256 over bytes that arrive in pieces (OpenSSL's accelerated code).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Reset();
    void Update(const void* data, size_t size);
    // The digest of everything since the last Reset; the next Update starts over.
    Sha256Digest Final();

private:
    EVP_MD_CTX* m_ctx;
};

Sha256Digest Sha256Of(const std::string& bytes);

// Lower-case hexadecimal, two digits per byte.
std::string HexOf(const uint8_t* data, size_t size);
template <size_t N>
std::string HexOf(const std::array<uint8_t, N>& bytes) {
    return HexOf(bytes.data(), N);
}
// Exactly 2 * size hexadecimal digits (either case) into out; false for anything else.
bool ParseHex(const std::string& text, uint8_t* out, size_t size);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 (UTC), and back; false for any other text.
std::string FormatUtcTime(int64_t seconds);
bool ParseUtcTime(const std::string& text, int64_t* seconds);

// The release of the list file "crc_pvrflist_4" is published beside it as "crc_pvrflist_4.release".
inline constexpr char kReleaseSuffix[] = ".release";
inline std::string ReleaseFileName(const std::string& listFileName) { return listFileName + kReleaseSuffix; }

// Release numbers run from 1 to this (18 decimal digits, so they never overflow a 64-bit number).
inline constexpr int64_t kMaxReleaseNumber = 999999999999999999;

struct ContentRelease {
    int64_t number = 0;   // only grows from one published release to the next
    int64_t expires = 0;  // seconds since 1970 (UTC); a client refuses the release from then on
    std::string listFile;
    Sha256Digest listSha256{};
    std::map<std::string, Sha256Digest> files;  // versioned name -> SHA-256, every line of the list
};

// The signed part of the file: every line before the signature line. Names must be safe content
// names (the list's a plain file name); the caller checks them, as ParseReleaseBody would.
std::string ReleaseBody(const ContentRelease& release);
// The whole file: the body, then "signature " and the signature over the body in hexadecimal.
std::string ReleaseText(const std::string& body, const Ed25519Signature& signature);
// The body of a whole file, without checking anything.
bool SplitRelease(const std::string& text, std::string* body, Ed25519Signature* signature);
// Reads a body. On false, *why says what is wrong (for a log line).
bool ParseReleaseBody(const std::string& body, ContentRelease* out, std::string* why);

// The content public key: the raw 32-byte Ed25519 key as 64 hexadecimal digits, the text of the
// build setting and of `vorn-content keygen`'s public key file.
class ContentKey {
public:
    ContentKey() = default;
    ~ContentKey();
    ContentKey(const ContentKey&) = delete;
    ContentKey& operator=(const ContentKey&) = delete;

    // False when the text is not 64 hexadecimal digits of a usable key.
    bool Parse(const std::string& text);
    bool IsSet() const { return m_key != nullptr; }
    bool Verify(const std::string& data, const Ed25519Signature& signature) const;

private:
    EVP_PKEY* m_key = nullptr;
};

enum class ReleaseReadResult {
    kOk,
    kNoSignature,   // no signature line at the end: not a signed release file
    kBadSignature,  // the signature does not verify with the key: another key, or changed bytes
    kMalformed,     // signed, but not readable as a release
};

// The signature is checked over the body before anything in it is read; then the body is parsed.
// On anything but kOk, *why (if given) says what is wrong.
ReleaseReadResult ReadSignedRelease(const std::string& text, const ContentKey& key, ContentRelease* out,
                                    std::string* why = nullptr);

}  // namespace vorn::patch
