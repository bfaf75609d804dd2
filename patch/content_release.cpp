/*
 * Writes and reads the text of a content release, whose last line is a signature over all lines
 * above it. ReleaseBody makes the bytes to sign and ReleaseText appends a finished signature.
 * ReadSignedRelease goes the other way: SplitRelease cuts off the last line, ContentKey verifies
 * the exact remaining bytes, and ParseReleaseBody then parses them. Writer and parser must agree
 * on line order, prefixes and time format, so a change to one needs the same change in the other.
 * A ContentKey verifies nothing until Parse has succeeded.
 */
#include "patch/content_release.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/base/printable_name.h"
#include "patch/versioned_name.h"

namespace vorn::patch {

namespace {

constexpr char kMagicLine[] = "vorn-release 1";
constexpr char kSignaturePrefix[] = "signature ";

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "1" to kMaxReleaseNumber, no sign, no leading zero.
bool ParseReleaseNumber(const std::string& text, int64_t* out) {
    // Eighteen digits keep n below 10^18, inside int64_t, so the loop needs no overflow test. The
    // first-digit test refuses both "0" and "007". For "120", n goes 1, 12, 120.
    if (text.empty() || text.size() > 18 || text[0] == '0') return false;
    int64_t n = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        n = n * 10 + (c - '0');
    }
    *out = n;
    return true;
}

// "HEX NAME": a SHA-256 and a safe content name.
bool ParseHashedName(const std::string& text, Sha256Digest* digest, std::string* name, std::string* why) {
    const size_t hexLength = 2 * digest->size();
    // The size test comes first so that text[hexLength] exists: 64 digits, a space and one name
    // character make 66.
    if (text.size() < hexLength + 2 || text[hexLength] != ' ' ||
        !ParseHex(text.substr(0, hexLength), digest->data(), digest->size()))
        return Fail(why, "expected a SHA-256 and a name");
    *name = text.substr(hexLength + 1);
    const char* reason = nullptr;
    if (!IsSafeContentName(*name, &reason)) return Fail(why, std::string(reason) + ": " + ve::printableName(*name));
    return true;
}

}  // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) { Reset(); }

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::Reset() { EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr); }

void Sha256::Update(const void* data, size_t size) {
    if (size) EVP_DigestUpdate(m_ctx, data, size);
}

Sha256Digest Sha256::Final() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx, digest.data(), &length);
    // OpenSSL takes no further updates after a final until the context is initialised again.
    Reset();
    return digest;
}

Sha256Digest Sha256Of(const std::string& bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.Final();
}

std::string HexOf(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(2 * size, '0');
    for (size_t i = 0; i < size; ++i) {
        // High half first: 0xaf splits into 10 and 15, giving 'a' then 'f'.
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 15];
    }
    return out;
}

bool ParseHex(const std::string& text, uint8_t* out, size_t size) {
    // This keeps the indexes below in range. A bad digit later returns false with the bytes before
    // it already in out, so out means nothing after a failure.
    if (text.size() != 2 * size) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < size; ++i) {
        const int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

std::string FormatUtcTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];  // room for any year gmtime gives, though releases use four digits
    // tm counts years from 1900 and months from 0: for second 0, tm_year is 70 and tm_mon is 0,
    // giving 1970-01-01T00:00:00Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

bool ParseUtcTime(const std::string& text, int64_t* seconds) {
    // Exactly the form FormatUtcTime writes: digits where digits go, and the same text back.
    static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return false;
    auto number = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = number(11, 2);
    tm.tm_min = number(14, 2);
    tm.tm_sec = number(17, 2);
    if (tm.tm_year < 70) return false;
    // timegm reads the fields as UTC, where mktime would apply the local time zone. It also
    // carries excess over: 23:59:60 becomes 00:00:00 of the next day and fails the comparison
    // below.
    const int64_t t = static_cast<int64_t>(timegm(&tm));
    // timegm moves 31 February to March: a date that does not exist reads back differently.
    if (FormatUtcTime(t) != text) return false;
    *seconds = t;
    return true;
}

std::string ReleaseBody(const ContentRelease& release) {
    std::string body = std::string(kMagicLine) + "\n";
    body += "release " + std::to_string(release.number) + "\n";
    body += "expires " + FormatUtcTime(release.expires) + "\n";
    body += "list " + HexOf(release.listSha256) + " " + release.listFile + "\n";
    // std::map yields its names in byte order, the rising order ParseReleaseBody demands.
    for (const auto& [name, digest] : release.files) body += "file " + HexOf(digest) + " " + name + "\n";
    return body;
}

std::string ReleaseText(const std::string& body, const Ed25519Signature& signature) {
    return body + kSignaturePrefix + HexOf(signature) + "\n";
}

bool SplitRelease(const std::string& text, std::string* body, Ed25519Signature* signature) {
    // The last line, which must end the file with its newline.
    if (text.empty() || text.back() != '\n') return false;
    // Searching from size - 2 skips the closing newline. For "ab\nsignature ...\n" it finds the
    // newline at 2, so begin is 3 and the body is "ab\n", its newline included as signed. A text
    // of one line gives an empty body.
    const size_t previous = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    const size_t begin = previous == std::string::npos ? 0 : previous + 1;
    const std::string last = text.substr(begin, text.size() - 1 - begin);
    const size_t prefix = sizeof kSignaturePrefix - 1;
    // A last line shorter than the prefix compares unequal, so substr is not reached with a start
    // past the end. On false, signature may be partly overwritten; body is untouched.
    if (last.compare(0, prefix, kSignaturePrefix) != 0 ||
        !ParseHex(last.substr(prefix), signature->data(), signature->size()))
        return false;
    *body = text.substr(0, begin);
    return true;
}

bool ParseReleaseBody(const std::string& body, ContentRelease* out, std::string* why) {
    // This guarantees that lines[0] exists and that each find below succeeds; with npos, newline +
    // 1 would wrap to 0 and the loop would begin again.
    if (body.empty() || body.back() != '\n') return Fail(why, "the last line has no newline");
    std::vector<std::string> lines;
    for (size_t at = 0; at < body.size();) {
        const size_t newline = body.find('\n', at);
        lines.push_back(body.substr(at, newline - at));
        at = newline + 1;
    }
    // Yields what follows "key " on line i; a body with too few lines fails here instead of
    // reading past the vector.
    auto field = [&](size_t i, const char* key, std::string* value) {
        const std::string prefix = std::string(key) + " ";
        if (i >= lines.size() || lines[i].compare(0, prefix.size(), prefix) != 0) return false;
        *value = lines[i].substr(prefix.size());
        return true;
    };
    if (lines[0] != kMagicLine) return Fail(why, "not a release file of a known format (line 1)");
    // Filled locally and moved out at the end, so a refused body leaves *out as it was.
    ContentRelease r;
    std::string value;
    if (!field(1, "release", &value) || !ParseReleaseNumber(value, &r.number))
        return Fail(why, "line 2 must be \"release N\", N from 1 to 18 digits");
    if (!field(2, "expires", &value) || !ParseUtcTime(value, &r.expires))
        return Fail(why, "line 3 must be \"expires YYYY-MM-DDTHH:MM:SSZ\"");
    std::string listWhy;
    bool listOk = field(3, "list", &value) && ParseHashedName(value, &r.listSha256, &r.listFile, &listWhy);
    if (listOk && r.listFile.find('/') != std::string::npos) {
        listOk = false;
        listWhy = "a folder in the name";
    }
    if (!listOk)
        return Fail(why, "line 4 must be \"list SHA256 NAME\" naming a plain file" +
                             (listWhy.empty() ? std::string() : ": " + listWhy));
    for (size_t i = 4; i < lines.size(); ++i) {
        std::string name, lineWhy;
        Sha256Digest digest{};
        if (!field(i, "file", &value) || !ParseHashedName(value, &digest, &name, &lineWhy))
            return Fail(why, "line " + std::to_string(i + 1) + " must be \"file SHA256 NAME\"" +
                                 (lineWhy.empty() ? "" : ": " + lineWhy));
        // In byte order and each once: one reading of the file, whoever reads it.
        if (!r.files.empty() && !(r.files.rbegin()->first < name))
            return Fail(why, "line " + std::to_string(i + 1) + ": names must be sorted and unique");
        r.files.emplace_hint(r.files.end(), std::move(name), digest);
    }
    *out = std::move(r);
    return true;
}

ContentKey::~ContentKey() { EVP_PKEY_free(m_key); }

bool ContentKey::Parse(const std::string& text) {
    // The old key goes first, so a failed Parse leaves no key and Verify returns false. Without
    // the null below, the early return would leave a freed pointer for the destructor to free
    // again.
    EVP_PKEY_free(m_key);
    m_key = nullptr;
    uint8_t raw[32];
    if (!ParseHex(text, raw, sizeof raw)) return false;
    m_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw);
    return m_key != nullptr;
}

bool ContentKey::Verify(const std::string& data, const Ed25519Signature& signature) const {
    if (!m_key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes the message itself, so no digest is named and the data goes in with one call.
    // Success is exactly 1: OpenSSL may report errors as negative values, which a plain truth test
    // would accept.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, m_key) == 1 &&
                    EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// *out changes only on kOk. The expiry time and release number are returned without being compared
// with the clock or an earlier release.
ReleaseReadResult ReadSignedRelease(const std::string& text, const ContentKey& key, ContentRelease* out,
                                    std::string* why) {
    std::string body;
    Ed25519Signature signature{};
    if (!SplitRelease(text, &body, &signature)) {
        Fail(why, "no signature line at its end");
        return ReleaseReadResult::kNoSignature;
    }
    if (!key.Verify(body, signature)) {
        Fail(why, "the signature does not verify with the content key");
        return ReleaseReadResult::kBadSignature;
    }
    return ParseReleaseBody(body, out, why) ? ReleaseReadResult::kOk : ReleaseReadResult::kMalformed;
}

}  // namespace vorn::patch
