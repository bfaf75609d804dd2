#include "manifest.h"

#include <json/json.h>

#include <climits>
#include <sstream>
#include <system_error>

#include "file_io.h"
#include "patch/versioned_name.h"
#include "tool_error.h"
#include "tools/common/tool_support.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

constexpr int kFormat = 1;

[[noreturn]] void Malformed(const fs::path& path, const std::string& why) {
    throw ToolError(path.string() + ": not a vorn-content manifest (" + why + ")");
}

int PositiveInt(const Json::Value& v, const fs::path& path, const std::string& what, bool zeroAllowed) {
    if (!v.isInt() || v.asInt() < (zeroAllowed ? 0 : 1))
        Malformed(path, what + " must be a " + (zeroAllowed ? "non-negative" : "positive") + " integer");
    return v.asInt();
}

std::string Text(const Json::Value& v, const fs::path& path, const std::string& what) {
    if (!v.isString()) Malformed(path, what + " must be a text");
    return v.asString();
}

}  // namespace

Manifest LoadManifest(const fs::path& path, bool* existed) {
    Manifest m;
    std::error_code ec;
    const bool present = fs::exists(path, ec);
    if (existed) *existed = present;
    if (!present) return m;

    Json::Value root;
    std::string error;
    if (!tools::parseStrictJson(ReadWholeFile(path), "", root, error)) Malformed(path, error);
    if (!root.isObject()) Malformed(path, "not a JSON object");
    if (root["format"] != kFormat) Malformed(path, "unknown format");
    m.dataCounter = PositiveInt(root["dataCounter"], path, "dataCounter", true);
    m.listName = Text(root.get("listName", ""), path, "listName");
    m.previousListName = Text(root.get("previousListName", ""), path, "previousListName");
    m.baseUrl = Text(root.get("baseUrl", "{base}"), path, "baseUrl");
    if (root.isMember("versionInfo")) m.versionInfo = Text(root["versionInfo"], path, "versionInfo");

    const Json::Value& files = root["files"];
    if (!files.isNull() && !files.isObject()) Malformed(path, "files must be an object");
    for (const auto& name : files.getMemberNames()) {
        const Json::Value& e = files[name];
        if (!patch::IsSafeContentName(name)) Malformed(path, "unusable file name " + tools::printableName(name));
        if (!e.isObject()) Malformed(path, name + ": entry must be an object");
        ManifestEntry entry;
        entry.version = PositiveInt(e["version"], path, name + ": version", false);
        if (!e["crc"].isUInt()) Malformed(path, name + ": crc must be an unsigned 32-bit integer");
        entry.crc = e["crc"].asUInt();
        if (!e["size"].isUInt64()) Malformed(path, name + ": size must be a non-negative integer");
        entry.size = e["size"].asUInt64();
        entry.metadata = Text(e.get("metadata", ""), path, name + ": metadata");
        if (!e.get("removed", false).isBool()) Malformed(path, name + ": removed must be true or false");
        entry.removed = e.get("removed", false).asBool();
        entry.previousVersion = PositiveInt(e.get("previousVersion", 0), path, name + ": previousVersion", true);
        m.files.emplace(name, entry);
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
        v["crc"] = Json::UInt(e.crc);
        v["size"] = Json::UInt64(e.size);
        if (!e.metadata.empty()) v["metadata"] = e.metadata;
        if (e.removed) v["removed"] = true;
        if (e.previousVersion) v["previousVersion"] = e.previousVersion;
        files[name] = v;
    }
    root["files"] = files;

    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    WriteFileAtomically(path, Json::writeString(writer, root) + "\n");
}

}  // namespace vorn::content
