// `vorn-content package`: the app package, every content file under its versioned name.
#include <zip.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "commands.h"
#include "content_tree.h"
#include "file_io.h"
#include "manifest.h"
#include "patch/versioned_name.h"
#include "progress.h"
#include "tool_error.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

// The pointer refers to an element of the vector given to Plan, so that vector must outlive the
// plan and must not be resized.
struct PackagedFile {
    const ContentFile* file;
    std::string storedName;
};

// The size test keeps size() - 4 from wrapping on short paths and makes a bare ".zip" a folder
// name. The match is case-sensitive, so "app.ZIP" is packaged as a folder too.
bool EndsWithZip(const fs::path& p) {
    const std::string s = p.string();
    return s.size() > 4 && s.compare(s.size() - 4, 4, ".zip") == 0;
}

// Versions from the manifest, which must describe exactly this content: a package copy under
// version V whose bytes differ from the server's V would never be replaced by the patcher.
std::vector<PackagedFile> Plan(const std::vector<ContentFile>& files, const std::optional<fs::path>& manifestPath) {
    Manifest manifest;
    if (manifestPath) {
        bool existed = false;
        manifest = LoadManifest(*manifestPath, &existed);
        if (!existed) throw ToolError(manifestPath->string() + ": no such manifest");
    }
    std::vector<PackagedFile> plan;
    Progress progress("check");
    for (size_t i = 0; i < files.size(); ++i) {
        const ContentFile& f = files[i];
        // Without a manifest each file is taken as version 1, the number pack gives a new file.
        int version = 1;
        if (manifestPath) {
            progress.Step(i, files.size(), f.name);
            const auto it = manifest.files.find(f.name);
            if (it == manifest.files.end() || it->second.removed)
                throw ToolError(f.name + ": not in " + manifestPath->string() + "; run pack first");
            const FileDigest d = DigestFile(f.path);
            if (!SameContent(it->second, d))
                throw ToolError(f.name + ": differs from version " + std::to_string(it->second.version) + " in " +
                                manifestPath->string() + "; run pack first");
            version = it->second.version;
        }
        std::string stored = patch::GetVersionPath(f.name, version);
        if (stored.empty()) throw ToolError(f.name + ": name too long once versioned");
        plan.push_back({&f, std::move(stored)});
    }
    return plan;
}

// A missing path is no error for remove_all, so callers need not check for one first.
void RemoveAll(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) throw ToolError(p.string() + ": cannot remove (" + ec.message() + ")");
}

void WriteFolder(const std::vector<PackagedFile>& plan, const fs::path& dir) {
    Progress progress("package");
    for (size_t i = 0; i < plan.size(); ++i) {
        progress.Step(i, plan.size(), plan[i].file->name);
        CopyFileAtomically(plan[i].file->path, dir / plan[i].storedName);
    }
    progress.Step(plan.size(), plan.size(), "");
}

// libzip reports a fraction from 0 to 1, shown here in thousandths: 0.25 becomes 250 of 1000,
// drawn as 25%.
void ZipProgress(zip_t*, double done, void* state) {
    static_cast<Progress*>(state)->Step(static_cast<size_t>(done * 1000), 1000, "");
}

void WriteZip(const std::vector<PackagedFile>& plan, const fs::path& zipPath) {
    int err = 0;
    zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        zip_error_t ze;
        // A failed open leaves no archive handle to ask, so the text comes from the error code.
        zip_error_init_with_code(&ze, err);
        const std::string message = zipPath.string() + ": cannot create zip (" + zip_error_strerror(&ze) + ")";
        zip_error_fini(&ze);
        throw ToolError(message);
    }
    auto fail = [&](const std::string& what) {
        // Built before the discard, because the string from zip_strerror belongs to the archive.
        // Each call throws, so the code after a fail() can count on success.
        const std::string message = what + " (" + zip_strerror(za) + ")";
        zip_discard(za);
        throw ToolError(message);
    };
    for (const auto& p : plan) {
        // This only registers the path; libzip reads the bytes in zip_close. Length -1 means up to
        // the end of the file.
        zip_source_t* src = zip_source_file(za, p.file->path.c_str(), 0, -1);
        if (!src) fail(p.file->path.string() + ": cannot read");
        if (zip_file_add(za, p.storedName.c_str(), src, ZIP_FL_ENC_GUESS) < 0) {
            // The archive owns the source only after a successful add; on failure it is still ours
            // to free.
            zip_source_free(src);
            fail(p.storedName + ": cannot add to zip");
        }
    }
    // Must outlive zip_close, which calls back with its address.
    Progress progress("package");
    zip_register_progress_callback_with_state(za, 0.001, ZipProgress, nullptr, &progress);
    // The real writing happens here. On failure the handle stays open, so fail() can still read
    // its error and discard it.
    if (zip_close(za) != 0) fail(zipPath.string() + ": cannot write zip");
}

}  // namespace

void Package(const PackageOptions& o) {
    const std::vector<ContentFile> files = ScanContentFolder(o.src);
    RequireSeparate(o.src, o.out);
    if (files.empty()) throw ToolError(o.src.string() + ": no files to package");
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as existing. Asked
    // before Plan, so a refusal does not wait for the files to be digested.
    if (fs::exists(fs::symlink_status(o.out, ec)) && !o.force)
        throw ToolError(o.out.string() + ": already exists; --force replaces it");
    const std::vector<PackagedFile> plan = Plan(files, o.manifest);

    // Built beside the destination and moved into place, so a failure leaves the old package.
    const bool zip = EndsWithZip(o.out);
    const fs::path temp = o.out.string() + ".vorn-tmp";
    // Clears what an interrupted run left, or its files would end up in the new folder package.
    RemoveAll(temp);
    if (!o.out.parent_path().empty()) {
        fs::create_directories(o.out.parent_path(), ec);
        if (ec) throw ToolError(o.out.parent_path().string() + ": cannot create folder (" + ec.message() + ")");
    }
    if (zip) {
        WriteZip(plan, temp);
    } else {
        fs::create_directories(temp, ec);
        if (ec) throw ToolError(temp.string() + ": cannot create folder (" + ec.message() + ")");
        try {
            WriteFolder(plan, temp);
        } catch (...) {
            // Drops the half-filled folder; passing ec keeps a failed cleanup from replacing the
            // original exception.
            fs::remove_all(temp, ec);
            throw;
        }
    }
    // A rename cannot replace a non-empty folder, so the old package has to go first, but only
    // once the new one is complete.
    RemoveAll(o.out);
    fs::rename(temp, o.out, ec);
    if (ec) throw ToolError(o.out.string() + ": cannot write (" + ec.message() + ")");
    std::printf("package: %zu files into %s (%s)\n", plan.size(), o.out.string().c_str(), zip ? "zip" : "folder");
}

}  // namespace vorn::content
