#pragma once
// Content signing: the key pair of `vorn-content keygen`, and the signed release that `pack`
// and `sign` write beside the current list.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "manifest.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace vorn::content {

// What keygen writes into its folder.
inline constexpr char kPrivateKeyFile[] = "content.key";  // PEM (PKCS #8), readable by its owner only
inline constexpr char kPublicKeyFile[] = "content.pub";   // the build setting's text and a newline

// A release stays valid this long when neither the options nor the manifest say otherwise.
inline constexpr char kDefaultExpiresAfter[] = "30d";

// The signing options of pack and sign; what is unset comes from the manifest.
struct SigningOptions {
    std::optional<std::filesystem::path> keyFile;
    bool noSign = false;                      // forget the key: packs write no release from now on
    std::optional<int64_t> release;           // the release number; default the last one, + 1 for a new list
    std::optional<std::string> expiresAfter;  // a duration, e.g. "30d"
};

// "N" followed by s, m, h, d or w, N from 1, at most 100 years in all, in seconds. Throws
// UsageError naming the option otherwise.
int64_t ParseDuration(const std::string& option, const std::string& text);
// "--release" text: a release number. Throws UsageError otherwise.
int64_t ParseReleaseOption(const std::string& text);

// Takes the options into the manifest's signing state (the key file made absolute, so a later
// pack from elsewhere finds it). Throws UsageError for an option that cannot be used.
void ApplySigningOptions(const SigningOptions& options, Signing* signing);

// Signs the release of one list. Made before anything is written: it loads the key and fixes
// the number and the expiry, and throws when it cannot, so a refused pack writes nothing.
class ReleaseSigner {
public:
    ReleaseSigner(const Signing& signing, const std::optional<int64_t>& requested, const std::string& listName);
    ~ReleaseSigner();
    ReleaseSigner(const ReleaseSigner&) = delete;
    ReleaseSigner& operator=(const ReleaseSigner&) = delete;

    // Writes filesDir/<list file>.release for the manifest's current list, whose list file must
    // already be in filesDir, and notes the release in m->signing.
    void Write(const std::filesystem::path& filesDir, Manifest* m);
    int64_t Number() const { return m_number; }
    int64_t Expires() const { return m_expires; }
    // "release N (expires T) signed with key HEX", for a summary line.
    std::string Summary() const;

private:
    EVP_PKEY* m_key = nullptr;
    std::string m_publicKey;
    std::string m_listName;
    int64_t m_number = 0;
    int64_t m_expires = 0;
};

}  // namespace vorn::content
