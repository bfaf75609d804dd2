/*
 * Lists the regular files below a content folder, sorted by name, and throws ToolError for a
 * folder it cannot list, an unusable name or two names that share a patcher key. The scan checks
 * by itself that its folder exists. It knows nothing of the output folder, so a caller that writes
 * one has to run the separation check itself.
 */
#include "content_tree.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "patch/versioned_name.h"
#include "tool_error.h"
#include "tools/common/tool_support.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

// The patcher deletes every root-level file of its patch directory that begins with one of
// these (old content lists), so a content file named like that would be fetched on every run.
const char* const kListPrefixes[] = {"crc_", "pvrflist_", "pvrlist_", "flist_", "list_"};

void CheckName(const std::string& name) {
    const char* reason = nullptr;
    if (!patch::IsSafeContentName(name, &reason))
        throw ToolError(tools::printableName(name) + ": unusable content name (" + reason + ")");
    if (name.find(',') != std::string::npos)
        throw ToolError(tools::printableName(name) + ": unusable content name (a comma ends the name in a list line)");
    // Only names without a folder are at risk: "list_a.png" is refused, "img/list_a.png" passes.
    if (name.find('/') == std::string::npos) {
        for (const char* prefix : kListPrefixes) {
            if (name.rfind(prefix, 0) == 0)
                throw ToolError(name +
                                ": unusable content name (the patcher deletes top-level files beginning with \"" +
                                prefix + "\")");
        }
    }
}

}  // namespace

void RequireFolder(const fs::path& src) {
    std::error_code ec;
    const auto st = fs::status(src, ec);
    if (ec || !fs::exists(st)) throw ToolError(src.string() + ": no such folder");
    if (!fs::is_directory(st)) throw ToolError(src.string() + ": not a folder");
}

void RequireSeparate(const fs::path& src, const fs::path& out) {
    std::error_code ec;
    // weakly_canonical resolves links and ".." in the part that exists and keeps the rest, so an
    // output folder not yet made can be compared too.
    const std::string a = fs::weakly_canonical(fs::absolute(src), ec).string();
    const std::string b = fs::weakly_canonical(fs::absolute(out), ec).string();
    if (ec) return;
    // The character after the shared part must be a slash, so "/a/src2" is not within "/a/src". An
    // outer path of "/" already ends in one. Equal paths count as within.
    auto within = [](const std::string& inner, const std::string& outer) {
        return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                                  (outer.back() == '/' || inner[outer.size()] == '/'));
    };
    if (within(b, a)) throw UsageError(out.string() + ": output lies inside the content folder " + src.string());
    if (within(a, b)) throw UsageError(src.string() + ": content folder lies inside the output " + out.string());
}

std::vector<ContentFile> ScanContentFolder(const fs::path& src) {
    RequireFolder(src);
    std::vector<ContentFile> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(src, fs::directory_options::none, ec);
    if (ec) throw ToolError(src.string() + ": cannot list folder (" + ec.message() + ")");
    // Stepped by hand because ++ would throw filesystem_error instead of ToolError.
    for (const fs::recursive_directory_iterator end; it != end;) {
        // Copied before the step: after a failed increment the iterator is at the end and can no
        // longer name the place.
        const fs::path current = it->path();
        std::error_code typeEc;
        // Folders are walked; links to folders and special files are not content.
        if (it->is_regular_file(typeEc)) {
            const std::string name = current.lexically_relative(src).generic_string();
            CheckName(name);
            files.push_back({name, current});
        }
        it.increment(ec);
        // A failed step is the descent into `current`, or the listing of the folder it lies in.
        if (ec) throw ToolError(current.string() + ": cannot list folder (" + ec.message() + ")");
    }
    // Directory order is unspecified; sorting gives the same list on each run.
    std::sort(files.begin(), files.end(), [](const ContentFile& a, const ContentFile& b) { return a.name < b.name; });

    // emplace keeps the first entry, so on a clash `at` still holds the earlier name for the
    // message.
    std::map<std::string, std::string> byKey;
    for (const auto& f : files) {
        const std::string key = patch::PvrNameToPngKey(f.name);
        auto [at, added] = byKey.emplace(key, f.name);
        if (!added)
            throw ToolError(f.name + ": the patcher keys it as " + key + ", like " + at->second +
                            "; keep only one of them");
    }
    return files;
}

}  // namespace vorn::content
