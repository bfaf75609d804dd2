/*
 * Turns signing options and the manifest's signing state into a signed release file.
 * ApplySigningOptions merges the options into that state; a ReleaseSigner built from it fixes
 * number, expiry and key, and its Write digests the list file on disk, collects the SHA-256 of
 * each entry not removed, signs the resulting text and notes number and list in the manifest. The
 * list file must therefore be in place before Write, and the manifest must be saved after it, or
 * the next signer would not know which number was used.
 */
#include "signing.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <ctime>
#include <system_error>

#include "file_io.h"
#include "patch/content_release.h"
#include "patch/versioned_name.h"
#include "tool_error.h"
#include "tools/common/tool_support.h"
#include "tools/content_layout.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

// Counts years of 366 days, which gives 3162240000 seconds; that does not fit a signed 32-bit
// integer, hence the 64-bit arithmetic.
constexpr int64_t kMaxDurationSeconds = 100LL * 366 * 24 * 3600;

// The caller owns the returned key and must release it with EVP_PKEY_free.
EVP_PKEY* LoadPrivateKey(const fs::path& path) {
    std::string pem, error;
    if (!tools::readWholeFile(path.string(), pem, error)) throw ToolError(error);
    // The BIO reads straight from pem without copying it, so pem must live until BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) throw ToolError(path.string() + ": not a PEM private key (make one with vorn-content keygen)");
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        throw ToolError(path.string() + ": not an Ed25519 key (make one with vorn-content keygen)");
    }
    return key;
}

}  // namespace

// The last character picks the unit and the rest is the number: "30d" gives 30 * 86400 = 2592000.
int64_t ParseDuration(const std::string& option, const std::string& text) {
    auto refuse = [&]() -> int64_t {
        throw UsageError(option + " " + tools::printableName(text) +
                         ": expected a number and s, m, h, d or w (\"30d\"), at most 100 years");
    };
    // At most 12 characters leaves at most 11 digits, so n cannot overflow below. The first digit
    // from 1 to 9 rules out zero and leading zeros.
    if (text.size() < 2 || text.size() > 12 || text[0] < '1' || text[0] > '9') return refuse();
    int64_t n = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return refuse();
        n = n * 10 + (text[i] - '0');
    }
    int64_t unit = 0;
    switch (text.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 24 * 3600; break;
        case 'w': unit = 7 * 24 * 3600; break;
        default: return refuse();
    }
    // Dividing the limit avoids a product that is too large. For days the quotient is 36600, so
    // "36600d" passes and "36601d" is refused.
    if (n > kMaxDurationSeconds / unit) return refuse();
    return n * unit;
}

int64_t ParseReleaseOption(const std::string& text) {
    int64_t n = 0;
    // At most 18 digits always fit an int64_t. Once digits turns false it stays so and n stops
    // growing, so "12a" ends in the throw.
    bool digits = !text.empty() && text.size() <= 18 && text[0] != '0';
    for (char c : text) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) n = n * 10 + (c - '0');
    }
    if (!digits)
        throw UsageError("--release " + tools::printableName(text) + ": expected a release number from 1 to " +
                         std::to_string(patch::kMaxReleaseNumber));
    return n;
}

void ApplySigningOptions(const SigningOptions& o, Signing* s) {
    if (o.noSign && (o.keyFile || o.release || o.expiresAfter))
        throw UsageError("--no-sign: cannot be given with --sign-key, --release or --expires");
    if (o.noSign) {
        // Only the key is forgotten. The last release number and its list stay, so signing taken
        // up again later continues the numbering.
        s->keyFile.clear();
        return;
    }
    if (o.keyFile) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(*o.keyFile, ec);
        s->keyFile = (ec ? *o.keyFile : absolute).lexically_normal().string();
    }
    if (o.expiresAfter) {
        // Called only to refuse a bad text now; the text itself is stored, and ReleaseSigner
        // parses it again.
        ParseDuration("--expires", *o.expiresAfter);
        s->expiresAfter = *o.expiresAfter;
    }
    // Tested after the merge, so a key remembered in the manifest is enough for these options.
    if (s->keyFile.empty() && (o.release || o.expiresAfter))
        throw UsageError("--release and --expires need a signing key: give --sign-key FILE");
}

ReleaseSigner::ReleaseSigner(const Signing& s, const std::optional<int64_t>& requested, const std::string& listName)
    : m_listName(listName) {
    const Signing& last = s;
    // A lastRelease of 0 means nothing has been released yet, so no list can match.
    const bool sameList = last.lastRelease != 0 && last.lastReleaseList == listName;
    if (requested) {
        // Clients refuse a number below the one they hold; the same number only names the same list.
        const std::string option = "--release " + std::to_string(*requested);
        if (*requested < last.lastRelease)
            throw UsageError(option + ": below the last release, " + std::to_string(last.lastRelease) +
                             "; clients that installed that one would refuse it");
        if (*requested == last.lastRelease && !sameList)
            throw UsageError(option + ": already named list " + last.lastReleaseList +
                             "; a new list needs a higher number");
        m_number = *requested;
    } else {
        // If release 7 named list_5, signing list_5 again keeps 7 and list_6 gets 8. The first
        // release gets 1.
        m_number = sameList ? last.lastRelease : last.lastRelease + 1;
        if (m_number > patch::kMaxReleaseNumber) throw ToolError("release numbers exhausted");
    }
    const int64_t validFor =
        ParseDuration("--expires", s.expiresAfter.empty() ? std::string(kDefaultExpiresAfter) : s.expiresAfter);
    // The validity counts from construction, not from Write, so time spent copying files comes off
    // it.
    m_expires = static_cast<int64_t>(std::time(nullptr)) + validFor;
    m_key = LoadPrivateKey(s.keyFile);
    uint8_t raw[32];
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(m_key, raw, &length) != 1 || length != sizeof raw)
        throw ToolError(s.keyFile + ": cannot read its public key");
    m_publicKey = patch::HexOf(raw, sizeof raw);
}

ReleaseSigner::~ReleaseSigner() { EVP_PKEY_free(m_key); }

std::string ReleaseSigner::Summary() const {
    return "release " + std::to_string(m_number) + " (expires " + patch::FormatUtcTime(m_expires) +
           ") signed with key " + m_publicKey;
}

void ReleaseSigner::Write(const fs::path& filesDir, Manifest* m) {
    patch::ContentRelease release;
    release.number = m_number;
    release.expires = m_expires;
    release.listFile = ListFileName(m_listName);
    // Covers the compressed list file as it lies on disk, not the list text.
    release.listSha256 = DigestFile(filesDir / release.listFile).sha256;
    for (const auto& [name, e] : m->files) {
        if (e.removed) continue;
        // Pack fills in the digest of each scanned file before it signs, but sign works from the
        // stored manifest alone, where an older entry may lack one.
        if (!e.sha256) throw ToolError(name + ": the manifest has no SHA-256 for it; run pack on the content first");
        release.files.emplace(patch::GetVersionPath(name, e.version), *e.sha256);
    }
    const std::string body = patch::ReleaseBody(release);
    patch::Ed25519Signature signature{};
    size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null arguments, and signs the whole body in one
    // call.
    const bool signed_ = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key) == 1 &&
                         EVP_DigestSign(ctx, signature.data(), &length,
                                        reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1 &&
                         length == signature.size();
    EVP_MD_CTX_free(ctx);
    if (!signed_) throw ToolError("cannot sign the release of " + release.listFile);
    WriteFileAtomically(filesDir / patch::ReleaseFileName(release.listFile), patch::ReleaseText(body, signature));
    // Noted only after the release file is written, so a failed write does not use up the number.
    m->signing.lastRelease = m_number;
    m->signing.lastReleaseList = m_listName;
}

}  // namespace vorn::content
