/*
 * Keeps the packer's memory as JSON and renders the content list from it. LoadManifest checks the
 * parsed fields one by one while it fills a Manifest, and SaveManifest writes the same keys back,
 * leaving out optional ones that hold their default. The two have to agree on key names and
 * defaults, or a value is lost between runs. ListText turns the current entries into the text of
 * the list, and SameContent compares an entry with a digest of a file.
 */
#include "manifest.h"

#include <json/json.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "patch/versioned_name.h"
#include "tool_error.h"
#include "tools/common/tool_support.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

// SaveManifest writes this number and LoadManifest accepts no other, so changing it makes existing
// manifests unreadable.
constexpr int kFormat = 1;
// The patcher reads list lines of at most this many bytes, newline included; a longer line
// would be read as two.
constexpr size_t kMaxListLine = 511;

// Being noreturn, it lets the callers go on after a failed check without a return of their own.
[[noreturn]] void Malformed(const fs::path& path, const std::string& why) {
    throw ToolError(path.string() + ": not a vorn-content manifest (" + why + ")");
}

int PositiveInt(const Json::Value& v, const fs::path& path, const std::string& what, bool zeroAllowed) {
    // A missing key arrives as a JSON null, which is not an int, so it is refused like a wrong
    // type. The type test comes first because asInt may throw on other values.
    if (!v.isInt() || v.asInt() < (zeroAllowed ? 0 : 1))
        Malformed(path, what + " must be a " + (zeroAllowed ? "non-negative" : "positive") + " integer");
    return v.asInt();
}

std::string Text(const Json::Value& v, const fs::path& path, const std::string& what) {
    if (!v.isString()) Malformed(path, what + " must be a text");
    return v.asString();
}

}  // namespace

bool SameContent(const ManifestEntry& entry, const FileDigest& digest) {
    return entry.crc == digest.crc && entry.size == digest.size && (!entry.sha256 || *entry.sha256 == digest.sha256);
}

std::string ListText(const Manifest& m) {
    std::vector<std::string> lines;
    for (const auto& [name, e] : m.files) {
        // Removed files leave the list but stay in the manifest, which keeps their version number.
        if (e.removed) continue;
        const std::string versioned = patch::GetVersionPath(name, e.version);
        if (versioned.empty())
            throw ToolError(name + ": name too long once versioned (" + std::to_string(e.version) + ")");
        std::string line = versioned + "," + std::to_string(e.crc);
        if (!e.metadata.empty()) line += "," + e.metadata;
        line += "\n";
        // The size includes the newline. With a ten-digit CRC and no metadata, a versioned name of
        // 499 bytes gives 499 + 1 + 10 + 1 = 511 and fits; one of 500 bytes is refused.
        if (line.size() > kMaxListLine)
            throw ToolError(name + ": its list line would be " + std::to_string(line.size()) +
                            " bytes, the patcher reads " + std::to_string(kMaxListLine) +
                            " at most (shorten the name or the metadata)");
        lines.push_back(std::move(line));
    }
    // The map is ordered by plain name, which need not be the order of the versioned names, so the
    // finished lines are sorted. The same entries therefore always give the same text.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& l : lines) text += l;
    return text;
}

Manifest LoadManifest(const fs::path& path, bool* existed) {
    Manifest m;
    std::error_code ec;
    const bool present = fs::exists(path, ec);
    // Set before the content is read, so the caller can tell a first run from a manifest that
    // merely holds defaults.
    if (existed) *existed = present;
    if (!present) return m;

    Json::Value root;
    std::string error;
    if (!tools::parseStrictJson(ReadWholeFile(path), "", root, error)) Malformed(path, error);
    if (!root.isObject()) Malformed(path, "not a JSON object");
    // A manifest without the key compares null with the number and is refused as well.
    if (root["format"] != kFormat) Malformed(path, "unknown format");
    m.dataCounter = PositiveInt(root["dataCounter"], path, "dataCounter", true);
    m.listName = Text(root.get("listName", ""), path, "listName");
    m.previousListName = Text(root.get("previousListName", ""), path, "previousListName");
    m.baseUrl = Text(root.get("baseUrl", "{base}"), path, "baseUrl");
    // Read only if present, because an unset versionInfo and an empty text are different states.
    if (root.isMember("versionInfo")) m.versionInfo = Text(root["versionInfo"], path, "versionInfo");

    // A missing object is null here, has no member names and so gives an empty file map.
    const Json::Value& files = root["files"];
    if (!files.isNull() && !files.isObject()) Malformed(path, "files must be an object");
    for (const auto& name : files.getMemberNames()) {
        const Json::Value& e = files[name];
        // The name is checked before its entry is read, since ListText later builds list lines
        // from it; printableName prepares it for the message.
        if (!patch::IsSafeContentName(name)) Malformed(path, "unusable file name " + tools::printableName(name));
        if (!e.isObject()) Malformed(path, name + ": entry must be an object");
        ManifestEntry entry;
        entry.version = PositiveInt(e["version"], path, name + ": version", false);
        // The unsigned test lets the full range up to 4294967295 through, which a signed int would
        // cut off at 2147483647.
        if (!e["crc"].isUInt()) Malformed(path, name + ": crc must be an unsigned 32-bit integer");
        entry.crc = e["crc"].asUInt();
        if (!e["size"].isUInt64()) Malformed(path, name + ": size must be a non-negative integer");
        entry.size = e["size"].asUInt64();
        entry.metadata = Text(e.get("metadata", ""), path, name + ": metadata");
        if (!e.get("removed", false).isBool()) Malformed(path, name + ": removed must be true or false");
        entry.removed = e.get("removed", false).asBool();
        entry.previousVersion = PositiveInt(e.get("previousVersion", 0), path, name + ": previousVersion", true);
        if (e.isMember("sha256")) {
            patch::Sha256Digest digest{};
            if (!patch::ParseHex(Text(e["sha256"], path, name + ": sha256"), digest.data(), digest.size()))
                Malformed(path, name + ": sha256 must be 64 hexadecimal digits");
            // Stays unset if the key is absent, and SameContent then goes by CRC and size alone.
            entry.sha256 = digest;
        }
        m.files.emplace(name, entry);
    }
    const Json::Value& signing = root["signing"];
    if (!signing.isNull()) {
        if (!signing.isObject()) Malformed(path, "signing must be an object");
        m.signing.keyFile = Text(signing.get("keyFile", ""), path, "signing.keyFile");
        m.signing.expiresAfter = Text(signing.get("expiresAfter", ""), path, "signing.expiresAfter");
        // get returns a copy; binding it to a const reference keeps that copy alive to the end of
        // the block.
        const Json::Value& last = signing.get("lastRelease", 0);
        if (!last.isInt64() || last.asInt64() < 0 || last.asInt64() > patch::kMaxReleaseNumber)
            Malformed(path, "signing.lastRelease must be a release number");
        m.signing.lastRelease = last.asInt64();
        m.signing.lastReleaseList = Text(signing.get("lastReleaseList", ""), path, "signing.lastReleaseList");
    }
    return m;
}

void SaveManifest(const fs::path& path, const Manifest& m) {
    Json::Value root(Json::objectValue);
    root["format"] = kFormat;
    root["dataCounter"] = m.dataCounter;
    root["listName"] = m.listName;
    root["previousListName"] = m.previousListName;
    root["baseUrl"] = m.baseUrl;
    if (m.versionInfo) root["versionInfo"] = *m.versionInfo;
    Json::Value files(Json::objectValue);
    for (const auto& [name, e] : m.files) {
        Json::Value v(Json::objectValue);
        v["version"] = e.version;
        // The casts pick the unsigned JSON types, so large values come back through the isUInt and
        // isUInt64 tests of LoadManifest.
        v["crc"] = Json::UInt(e.crc);
        v["size"] = Json::UInt64(e.size);
        // Fields at their default are left out, and LoadManifest puts the same defaults back.
        if (!e.metadata.empty()) v["metadata"] = e.metadata;
        if (e.removed) v["removed"] = true;
        if (e.previousVersion) v["previousVersion"] = e.previousVersion;
        if (e.sha256) v["sha256"] = patch::HexOf(*e.sha256);
        files[name] = v;
    }
    root["files"] = files;
    const Signing& sg = m.signing;
    // The section is also written without a key file once a release exists, so the last release
    // number survives a time without signing and numbering can go on from it.
    if (!sg.keyFile.empty() || sg.lastRelease) {
        Json::Value signing(Json::objectValue);
        if (!sg.keyFile.empty()) signing["keyFile"] = sg.keyFile;
        if (!sg.expiresAfter.empty()) signing["expiresAfter"] = sg.expiresAfter;
        if (sg.lastRelease) {
            signing["lastRelease"] = Json::Int64(sg.lastRelease);
            signing["lastReleaseList"] = sg.lastReleaseList;
        }
        root["signing"] = signing;
    }

    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    WriteFileAtomically(path, Json::writeString(writer, root) + "\n");
}

}  // namespace vorn::content
