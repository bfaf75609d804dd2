/*
 * Converts between plain content names and stored names that carry a version, and decides which
 * stored names count. GetVersionPath builds a stored name; ParseVersionedName and
 * VersionTextCounts take one apart in two steps. parseScannedName does both in one backward pass
 * and also makes the .png key, so a change to the rules must be made in both places. Nothing here
 * keeps state between calls.
 */
#include "patch/versioned_name.h"

#include <climits>
#include <cstring>

#include "engine/files/safe_path.h"

namespace vorn::patch {

std::string GetVersionPath(const std::string& name, int version) {
    const std::string tag = "--" + std::to_string(version);
    std::string out;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        out = name + tag;
    } else {
        out.reserve(name.size() + tag.size());
        out.append(name, 0, dot).append(tag).append(name, dot, std::string::npos);
    }
    if (out.size() > kMaxVersionedNameLength) return std::string();
    return out;
}

void ParseVersionedName(const std::string& stored, std::string* plain, std::string* versionText) {
    const std::size_t dot = stored.rfind('.');
    // rfind with a position finds a "--" that begins at or before it.
    const std::size_t dashes = dot == std::string::npos ? stored.rfind("--") : stored.rfind("--", dot);
    // A "--" after the last dot is no version mark: "a.b--3" has its dot at 1 and no "--" before
    // it, so the whole name is plain.
    if (dashes == std::string::npos) {
        *plain = stored;
        versionText->clear();
        return;
    }
    if (dot == std::string::npos) {
        *plain = stored.substr(0, dashes);
        *versionText = stored.substr(dashes + 2);
        return;
    }
    *plain = stored.substr(0, dashes) + stored.substr(dot);
    *versionText = stored.substr(dashes + 2, dot - (dashes + 2));
}

bool VersionTextCounts(const std::string& versionText, int* value) {
    if (versionText.empty()) return false;
    long long v = 0;
    for (char c : versionText) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checked after every digit, so v stays far below the long long limit however many digits
        // follow.
        if (v > INT_MAX) return false;
    }
    if (v == 0) return false;
    if (value) *value = static_cast<int>(v);
    return true;
}

// Every check comes before the first write, so on false the three outputs keep their old values.
bool parseScannedName(std::string_view stored, std::string* key, int* version, bool* pvr) {
    // The same rules as ParseVersionedName and VersionTextCounts, read backwards once.
    const char* const begin = stored.data();
    const char* end = begin + stored.size();
    // Without a dot this stays at the end, and the extension copied below is empty.
    const char* dot = end;
    for (const char* p = end; p != begin;)
        if (*--p == '.') {
            dot = p;
            break;
        }
    // A version text that counts is all digits, between the last "--" and the last ".".
    const char* p = dot;
    while (p != begin && p[-1] >= '0' && p[-1] <= '9') --p;
    if (p == dot || p - begin < 2 || p[-1] != '-' || p[-2] != '-') return false;
    long long v = 0;
    for (const char* d = p; d != dot; ++d) {
        v = v * 10 + (*d - '0');
        if (v > INT_MAX) return false;
    }
    if (v == 0) return false;
    // For "ui/btn--12.pvr" p is at 8 and dot at 10 of 14, so stem is 6, extension is 4 and the key
    // starts as "ui/btn.pvr".
    const auto stem = static_cast<std::size_t>(p - 2 - begin), extension = static_cast<std::size_t>(end - dot);
    key->resize(stem + extension);  // the caller's key keeps its room from name to name
    char* k = key->data();
    std::memcpy(k, begin, stem);
    std::memcpy(k + stem, dot, extension);
    const std::size_t at = key->find(".pvr");
    *pvr = at != std::string::npos;
    // Both endings have four characters, so the key is changed in place without moving the rest.
    if (*pvr) {
        k[at + 2] = 'n';  // the first ".pvr" becomes ".png"
        k[at + 3] = 'g';
    }
    *version = static_cast<int>(v);
    return true;
}

namespace {
std::string ReplaceFirst(const std::string& text, const char* from, const char* to, bool* found) {
    const std::size_t at = text.find(from);
    if (found) *found = at != std::string::npos;
    if (at == std::string::npos) return text;
    std::string out = text;
    out.replace(at, std::char_traits<char>::length(from), to);
    return out;
}
}  // namespace

std::string PvrNameToPngKey(const std::string& name, bool* wasPvr) {
    return ReplaceFirst(name, ".pvr", ".png", wasPvr);
}

std::string PngKeyToPvrName(const std::string& key) { return ReplaceFirst(key, ".png", ".pvr", nullptr); }

bool IsSafeContentName(const std::string& name, const char** reason) {
    if (name.size() > kMaxVersionedNameLength) {
        // A string literal, so the caller has nothing to free.
        if (reason) *reason = "name too long";
        return false;
    }
    return ve::isSafeRelativePath(name, reason);
}

}  // namespace vorn::patch
