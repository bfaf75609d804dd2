// `vorn-content pack`: brings a server folder up to date with a content folder.
#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "commands.h"
#include "content_tree.h"
#include "file_io.h"
#include "manifest.h"
#include "patch/versioned_name.h"
#include "progress.h"
#include "signing.h"
#include "tool_error.h"
#include "tools/common/tool_support.h"
#include "tools/content_layout.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

constexpr const char kTempSuffix[] = ".vorn-tmp";

bool HasControlByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return ve::isControlByte(c); });
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

void CheckListName(const std::string& name) {
    const std::string shown = tools::printableName(name);
    if (!StartsWith(name, kListNamePrefix) || name.size() == std::char_traits<char>::length(kListNamePrefix))
        throw UsageError("--list-name " + shown + ": must be \"list_\" followed by the data version");
    const std::string fileName = ListFileName(name);
    if (name.find('/') != std::string::npos || name.find(',') != std::string::npos ||
        !patch::IsSafeContentName(fileName))
        throw UsageError("--list-name " + shown + ": not usable as a file name");
}

void CheckBaseUrl(const std::string& url) {
    if (url == kBaseUrlPlaceholder) return;
    const bool web = StartsWith(url, "http://") || StartsWith(url, "https://");
    if (!web || HasControlByte(url) || url.back() != '/')
        throw UsageError("--base-url " + tools::printableName(url) +
                         ": must be an http:// or https:// URL ending in \"/\", or " + kBaseUrlPlaceholder);
}

// Metadata file: a JSON object, plain name -> metadata text. Every name must be a file of the
// content folder, and no text may hold a line break (it would end the list line).
std::map<std::string, std::string> LoadMetadata(const fs::path& path, const std::set<std::string>& names) {
    Json::Value root;
    std::string error;
    if (!tools::readStrictJsonFile(path.string(), root, error)) throw ToolError(error);
    if (!root.isObject()) throw ToolError(path.string() + ": metadata must be a JSON object of texts");
    std::map<std::string, std::string> out;
    for (const auto& name : root.getMemberNames()) {
        const Json::Value& v = root[name];
        if (!v.isString())
            throw ToolError(path.string() + ": metadata of " + tools::printableName(name) + " must be a text");
        if (!names.count(name))
            throw ToolError(path.string() + ": metadata for " + tools::printableName(name) +
                            ", which is not in the content folder");
        const std::string meta = v.asString();
        if (HasControlByte(meta))
            throw ToolError(path.string() + ": metadata of " + tools::printableName(name) +
                            " holds a line break or control byte");
        if (!meta.empty()) out.emplace(name, meta);
    }
    return out;
}

// What the patcher takes as the data version: the list file name without its first 13 characters.
std::string DataVersionOf(const std::string& listName) {
    const std::string fileName = ListFileName(listName);
    constexpr size_t kCut = 13;
    return fileName.size() > kCut ? fileName.substr(kCut) : std::string();
}

std::string VersionAnswer(const Manifest& m) {
    return "ok\n" + m.baseUrl + "\n" + m.listName + "\n" + m.versionInfo.value_or(DataVersionOf(m.listName)) + "\n";
}

// The list names files are kept for: the current one and the one before.
bool Kept(const ManifestEntry& e, int version) {
    return (!e.removed && version == e.version) || (e.previousVersion != 0 && version == e.previousVersion);
}

// Deletes, below the files folder, the versioned files of known names that neither the current
// nor the previous list names, old lists of ours, and temporary files of an interrupted pack.
// Files the packer did not write are left alone.
size_t Prune(const fs::path& filesDir, const Manifest& m) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (fs::recursive_directory_iterator it(filesDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        const std::string rel = it->path().lexically_relative(filesDir).generic_string();
        if (rel.size() > std::char_traits<char>::length(kTempSuffix) &&
            rel.compare(rel.size() - std::char_traits<char>::length(kTempSuffix), std::string::npos, kTempSuffix) ==
                0) {
            doomed.push_back(it->path());
            continue;
        }
        if (rel.find('/') == std::string::npos && StartsWith(rel, ListFileName(kListNamePrefix))) {
            // Lists and their releases.
            bool kept = false;
            for (const std::string* list : {&m.listName, &m.previousListName})
                kept |= rel == ListFileName(*list) || rel == patch::ReleaseFileName(ListFileName(*list));
            if (!kept) doomed.push_back(it->path());
            continue;
        }
        std::string plain, text;
        patch::ParseVersionedName(rel, &plain, &text);
        int version = 0;
        if (!patch::VersionTextCounts(text, &version)) continue;
        const auto found = m.files.find(plain);
        if (found == m.files.end() || Kept(found->second, version)) continue;
        // Only a name this packer would have written for that version.
        if (patch::GetVersionPath(plain, version) != rel) continue;
        doomed.push_back(it->path());
    }
    size_t removed = 0;
    for (const auto& p : doomed) {
        if (fs::remove(p, ec)) ++removed;
    }
    return removed;
}

struct Scanned {
    const ContentFile* file;
    FileDigest digest;
    bool contentChanged;
};

}  // namespace

void Pack(const PackOptions& o) {
    RequireFolder(o.src);
    RequireSeparate(o.src, o.out);
    if (o.listName) CheckListName(*o.listName);
    if (o.baseUrl) CheckBaseUrl(*o.baseUrl);
    if (o.versionInfo && HasControlByte(*o.versionInfo)) throw UsageError("--version-info: must be one line of text");

    {
        std::error_code ec;
        if (fs::exists(o.out, ec) && !fs::is_directory(o.out, ec)) throw ToolError(o.out.string() + ": not a folder");
    }
    const fs::path manifestPath = o.out / kManifestFileName;
    const fs::path filesDir = o.out / kFilesFolder;
    bool existed = false;
    const Manifest old = LoadManifest(manifestPath, &existed);

    const std::vector<ContentFile> files = ScanContentFolder(o.src);
    std::set<std::string> names;
    for (const auto& f : files) names.insert(f.name);
    std::optional<std::map<std::string, std::string>> metadata;
    if (o.metadataFile) metadata = LoadMetadata(*o.metadataFile, names);

    // What changed: content, presence, metadata, the list name asked for.
    Progress progress("scan");
    std::vector<Scanned> scanned;
    scanned.reserve(files.size());
    bool changed = !existed || (o.listName && *o.listName != old.listName);
    size_t added = 0, modified = 0, removed = 0;
    bool metadataChanged = false;
    for (size_t i = 0; i < files.size(); ++i) {
        progress.Step(i, files.size(), files[i].name);
        const FileDigest d = DigestFile(files[i].path);
        const auto it = old.files.find(files[i].name);
        const bool known = it != old.files.end() && !it->second.removed;
        const bool contentChanged = !known || !SameContent(it->second, d);
        if (!known)
            ++added;
        else if (contentChanged)
            ++modified;
        const std::string oldMeta = it != old.files.end() ? it->second.metadata : std::string();
        if (metadata) {
            const auto mi = metadata->find(files[i].name);
            if ((mi == metadata->end() ? std::string() : mi->second) != oldMeta) metadataChanged = true;
        }
        if (contentChanged) changed = true;
        scanned.push_back({&files[i], d, contentChanged});
    }
    progress.Step(files.size(), files.size(), "");
    progress.Finish();
    for (const auto& [name, e] : old.files) {
        if (!e.removed && !names.count(name)) ++removed;
    }
    if (removed || metadataChanged) changed = true;

    // The next state, complete in memory before anything is written.
    Manifest next = old;
    if (o.baseUrl) next.baseUrl = *o.baseUrl;
    if (o.versionInfo) next.versionInfo = *o.versionInfo;
    if (changed) {
        if (next.dataCounter == INT_MAX) throw ToolError(manifestPath.string() + ": data counter exhausted");
        ++next.dataCounter;
        std::string listName = o.listName.value_or(kListNamePrefix + std::to_string(next.dataCounter));
        if (listName == old.listName || listName == old.previousListName) {
            // A client holding a list of that name would not fetch the changed one.
            if (o.listName)
                throw UsageError("--list-name " + listName +
                                 ": already used by a recent pack; the content changed, so the list needs a new name");
            while (listName == old.listName || listName == old.previousListName) {
                if (next.dataCounter == INT_MAX) throw ToolError(manifestPath.string() + ": data counter exhausted");
                listName = kListNamePrefix + std::to_string(++next.dataCounter);
            }
        }
        next.previousListName = old.listName;
        next.listName = listName;
        for (auto& [name, e] : next.files) {
            // The version the old list named, whose file stays served for clients mid-update.
            e.previousVersion = e.removed ? 0 : e.version;
            if (!names.count(name)) e.removed = true;
        }
        for (const auto& s : scanned) {
            ManifestEntry& e = next.files[s.file->name];
            if (s.contentChanged) {
                if (e.version == INT_MAX) throw ToolError(s.file->name + ": version exhausted");
                e.version = e.version + 1;  // a new file starts at 1; a returning one counts on
            }
            e.crc = s.digest.crc;
            e.size = s.digest.size;
            e.removed = false;
            if (metadata) {
                const auto mi = metadata->find(s.file->name);
                e.metadata = mi == metadata->end() ? std::string() : mi->second;
            }
        }
    }
    // Every file's SHA-256, also for entries of manifests written before packs recorded it.
    for (const auto& s : scanned) next.files.at(s.file->name).sha256 = s.digest.sha256;
    const std::string listText = ListText(next);
    ApplySigningOptions(o.signing, &next.signing);
    std::unique_ptr<ReleaseSigner> signer;
    if (!next.signing.keyFile.empty())
        signer = std::make_unique<ReleaseSigner>(next.signing, o.signing.release, next.listName);

    // Files first, then the list and its release, then the answer that announces them, then the
    // manifest: a server reading the folder meanwhile never announces what is not there yet.
    size_t copied = 0;
    Progress writing("write");
    for (size_t i = 0; i < scanned.size(); ++i) {
        const auto& s = scanned[i];
        const ManifestEntry& e = next.files.at(s.file->name);
        const fs::path dst = filesDir / patch::GetVersionPath(s.file->name, e.version);
        std::error_code ec;
        if (!s.contentChanged && fs::is_regular_file(dst, ec)) continue;
        writing.Step(i, scanned.size(), s.file->name);
        const FileDigest d = CopyFileAtomically(s.file->path, dst);
        if (d.crc != s.digest.crc || d.size != s.digest.size || d.sha256 != s.digest.sha256) {
            fs::remove(dst, ec);
            throw ToolError(s.file->path.string() + ": changed while packing; run pack again");
        }
        ++copied;
    }
    writing.Finish();
    const fs::path listPath = filesDir / ListFileName(next.listName);
    std::error_code ec;
    if (changed || !fs::is_regular_file(listPath, ec)) WriteGzipAtomically(listPath, listText);
    if (signer) signer->Write(filesDir, &next);
    WriteFileAtomically(o.out / kVersionAnswerFile, VersionAnswer(next));
    SaveManifest(manifestPath, next);
    const size_t pruned = Prune(filesDir, next);

    std::printf("pack: %zu files, ", files.size());
    if (changed)
        std::printf("%zu new, %zu changed, %zu removed%s", added, modified, removed,
                    metadataChanged ? ", metadata changed" : "");
    else
        std::printf("nothing changed");
    std::printf("; %zu written, %zu pruned; list %s (data version %s)", copied, pruned, next.listName.c_str(),
                DataVersionOf(next.listName).c_str());
    if (signer) std::printf("; %s", signer->Summary().c_str());
    std::printf("\n");
}

}  // namespace vorn::content
