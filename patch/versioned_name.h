#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Versioned content names: a content file with plain name N and version V is stored and
// listed as N with "--" and V inserted before the last "." of the whole name (or appended
// when there is none). The patcher and the content tools share these rules, so a name the
// packer writes is always the name the patcher looks for.
namespace vorn::patch {

// Longest stored (versioned) name, in bytes, without the terminating NUL.
inline constexpr std::size_t kMaxVersionedNameLength = 511;

// "ui/btn.png", 12 -> "ui/btn--12.png"; "scripts/main", 3 -> "scripts/main--3";
// "a/b.c/file", 2 -> "a/b--2.c/file". Returns an empty text when the result would be longer
// than kMaxVersionedNameLength: a cut-off name would name a different file.
std::string GetVersionPath(const std::string& name, int version);

// The reverse: the plain name and the version text of a stored name. Without a "--" the
// plain name is the whole name and the version text is empty. The version text is returned
// as found ("1a", "007"); VersionTextCounts tells whether it is a usable version.
void ParseVersionedName(const std::string& stored, std::string* plain, std::string* versionText);

// Whether a version text counts when the package or the patch directory is scanned:
// decimal digits only, value not 0. Values beyond a 32-bit signed int do not count either
// (they cannot be held in the version table). On true, *value (if given) is the version.
bool VersionTextCounts(const std::string& versionText, int* value = nullptr);

// What a scan of the package or the patch directory makes of one stored name, in one pass:
// ParseVersionedName, VersionTextCounts and PvrNameToPngKey together. False when the version
// does not count (the name is then ignored); otherwise *key is the version table's key,
// *version the version and *pvr whether the stored file is ".pvr". `key` is reused, so a scan
// of many names allocates only when a longer key comes along.
bool parseScannedName(std::string_view stored, std::string* key, int* version, bool* pvr);

// A stored ".pvr" image is keyed by the name it replaces: the first ".pvr" becomes ".png".
// *wasPvr (if given) tells whether a ".pvr" was found; without one the name is returned as is.
std::string PvrNameToPngKey(const std::string& name, bool* wasPvr = nullptr);
// Back from the key to the stored form: the first ".png" becomes ".pvr".
std::string PngKeyToPvrName(const std::string& key);

// Whether a name taken from outside (a content-list line, a request path) can be used as a
// path below a directory: not empty, at most kMaxVersionedNameLength bytes, relative, no
// empty, "." or ".." segments, no backslash, no control bytes (NUL and newline included).
// On false, *reason (if given) gets a short English explanation for a log line.
bool IsSafeContentName(const std::string& name, const char** reason = nullptr);

}  // namespace vorn::patch
