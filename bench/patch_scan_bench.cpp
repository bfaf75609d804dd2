// The patcher's start-up scan (VornPatcher::PrepareRun, Start's work before its thread: the
// package's file list and the patch directory's, merged into the version table) against an
// in-process walk of the same trees that collects every file's relative name (readdir, the
// entry types from the directory itself, no stat). Scan and walk take turns, round by round;
// the medians of the rounds' ratios are printed. A second case reads the package from a zip
// file, where the package's list comes from the index built when the zip is opened: that
// index build is timed too, against libzip opening the archive and reading every name.
//
// The scan must find what the walk finds: both trees' file counts and the version table are
// checked, and the benchmark fails otherwise. `find` lists the same trees once, outside the
// timing, for the record.
//
//   patch_scan_bench [--files N] [--rounds R] [--check-only]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/samples.h"
#include "engine/files/file_utils.h"
#include "patch/vorn_patcher.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "patch_scan_bench: FAILED: %s\n", why.c_str());
    std::exit(1);
}

struct Times {
    double wall = 0, cpu = 0;
};

Times timed(const std::function<void()>& work) {
    const double cpu = vorn::bench::threadSeconds();
    const auto start = Clock::now();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), vorn::bench::threadSeconds() - cpu};
}

void touch(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail("cannot create " + path);
    close(fd);
}

std::string fileName(int i, int version) {
    char name[64];
    std::snprintf(name, sizeof name, "d%03d/f%05d--%d.png", i / 100, i, version);
    return name;
}

// `files` empty files in directories of 100, stored under versioned names.
void makeTree(const std::string& root, int files, int version) {
    for (int i = 0; i < files; ++i) {
        if (i % 100 == 0) std::filesystem::create_directories(root + fileName(i, version).substr(0, 4));
        touch(root + fileName(i, version));
    }
}

// The package tree as a zip file, every entry stored empty.
void makeZip(const std::string& path, int files) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) fail("cannot create " + path);
    for (int i = 0; i < files; ++i) {
        zip_source_t* empty = zip_source_buffer(zip, nullptr, 0, 0);
        if (!empty || zip_file_add(zip, fileName(i, 1).c_str(), empty, ZIP_FL_ENC_UTF_8) < 0) fail("zip entry");
    }
    if (zip_close(zip) != 0) fail("cannot write " + path);
}

// The peer: every regular file under root, by its relative name.
void walk(int dirFd, const std::string& sub, std::vector<std::string>& out) {
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        if (e->d_type == DT_DIR) {
            const int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) walk(child, sub + e->d_name + "/", out);
        } else if (e->d_type == DT_REG) {
            out.push_back(sub + e->d_name);
        }
    }
    closedir(dir);
}

size_t walkCount(const std::string& root) {
    std::vector<std::string> names;
    walk(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", names);
    return names.size();
}

// The peer of the zip index: libzip opening the archive and reading every name.
size_t zipNames(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) fail("cannot open " + path);
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    size_t bytes = 0;
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) bytes += strlen(name);
    zip_discard(zip);
    return bytes ? static_cast<size_t>(n) : 0;
}

void scan(VornPatcher* patcher) {
    if (!patcher->PrepareRun()) fail("the scan failed");
}

// What the scan must have found: every name once, the patched copy (version 2) newest, nothing stale.
void checkTable(VornPatcher* patcher, int files, const char* what) {
    std::lock_guard<std::mutex> lock(filePatchedLock);
    const auto& table = patcher->FileVersions();
    if (table.size() != static_cast<size_t>(files))
        fail(std::string(what) + ": the table holds " + std::to_string(table.size()) + " entries, not " +
             std::to_string(files));
    for (int i = 0; i < files; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, "d%03d/f%05d.png", i / 100, i);
        auto it = table.find(key);
        if (it == table.end() || it->second.version != 2 || it->second.pvr)
            fail(std::string(what) + ": wrong or missing entry for " + key);
    }
    if (!patcher->RemoveList().empty()) fail(std::string(what) + ": the remove list is not empty");
}

size_t findCount(const std::string& a, const std::string& b) {
    const std::string command = "find '" + a + "' '" + b + "' -type f | wc -l";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return 0;
    size_t n = 0;
    if (std::fscanf(p, "%zu", &n) != 1) n = 0;
    pclose(p);
    return n;
}

// first: the subject, second: its peer.
using Paired = vorn::bench::Turns<Times>;

Paired pairUp(int rounds, const std::function<void()>& subject, const std::function<void()>& peer) {
    subject();  // warm-up: directory and page caches
    peer();
    Paired p;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            p.first.push_back(timed(subject));
            p.second.push_back(timed(peer));
        } else {
            p.second.push_back(timed(peer));
            p.first.push_back(timed(subject));
        }
    }
    return p;
}

void printRow(const char* label, const char* peerLabel, const Paired& p) {
    std::printf("  %-34s %8.2f ms  %-30s %8.2f ms  wall x %.2f, cpu x %.2f\n", label,
                Paired::medianOf(p.first, &Times::wall) * 1e3, peerLabel,
                Paired::medianOf(p.second, &Times::wall) * 1e3, p.ratio(&Times::wall), p.ratio(&Times::cpu));
}

}  // namespace

int main(int argc, char** argv) {
    int files = 20000, rounds = 15;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--check-only") == 0)
            checkOnly = true;
        else
            files = 0;
    }
    if (files <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: patch_scan_bench [--files N] [--rounds R] [--check-only]\n");
        return 2;
    }
    char templ[] = "/tmp/vorn-scan-bench-XXXXXX";
    if (!mkdtemp(templ)) fail("no temporary folder");
    const std::string root = std::string(templ) + "/";
    const std::string pkg = root + "pkg/", patch = root + "w/patch/", zipPath = root + "pkg.zip";
    makeTree(pkg, files, 1);
    makeTree(patch, files, 2);
    makeZip(zipPath, files);
    if (FILE* f = std::fopen((patch + "VERSION").c_str(), "w")) {
        std::fputs("1", f);
        std::fclose(f);
    }
    ve::FileUtils* fu = ve::FileUtils::getInstance();
    fu->setWritablePath(root + "w");
    if (!fu->setPackagePath(pkg)) fail("cannot open the package folder");
    VornPatcher* patcher = VornPatcher::GetInstance();
    patcher->Init({});

    // Both trees hold what was made, and the scan finds it: through a folder and through a zip.
    if (walkCount(pkg) != static_cast<size_t>(files)) fail("the package tree does not hold every file");
    if (walkCount(patch) != static_cast<size_t>(files) + 1) fail("the patch tree does not hold every file");
    scan(patcher);
    checkTable(patcher, files, "folder package");
    if (!fu->setPackagePath(zipPath)) fail("cannot open the zip package");
    if (fu->listPackageFiles().size() != static_cast<size_t>(files)) fail("the zip's index misses entries");
    scan(patcher);
    checkTable(patcher, files, "zip package");
    const size_t found = findCount(pkg, patch);
    if (found != 2 * static_cast<size_t>(files) + 1)
        fail("find lists " + std::to_string(found) + " files, not " + std::to_string(2 * files + 1));
    std::printf(
        "patch_scan_bench: %d package files and %d patched files (and VERSION); the scan's table holds %d "
        "entries, the patched copies, as it must (folder and zip package)\n",
        files, files, files);
    if (checkOnly) {
        std::filesystem::remove_all(root);
        return 0;
    }
    const Times findOnce = timed([&] { findCount(pkg, patch); });

    std::vector<std::string> names;
    auto walkBoth = [&] {
        names.clear();
        walk(open(pkg.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", names);
        walk(open(patch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", names);
    };
    int zipError = 0;
    zip_t* openZip = zip_open(zipPath.c_str(), ZIP_RDONLY, &zipError);
    if (!openZip) fail("cannot open " + zipPath);
    auto zipAndPatch = [&] {
        names.clear();
        const zip_int64_t n = zip_get_num_entries(openZip, 0);
        for (zip_int64_t i = 0; i < n; ++i)
            if (const char* name = zip_get_name(openZip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
                names.emplace_back(name);
        walk(open(patch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", names);
    };
    fu->setPackagePath(pkg);
    const Paired folder = pairUp(
        rounds, [&] { scan(patcher); }, walkBoth);
    checkTable(patcher, files, "folder package");
    fu->setPackagePath(zipPath);
    const Paired zipScan = pairUp(
        rounds, [&] { scan(patcher); }, zipAndPatch);
    checkTable(patcher, files, "zip package");
    const Paired index = pairUp(
        rounds, [&] { fu->setPackagePath(zipPath); }, [&] { zipNames(zipPath); });

    std::printf(
        "medians of %d rounds, subject and peer taking turns; x: subject / peer (median of the rounds' "
        "ratios), CPU of this thread\n",
        rounds);
    printRow("scan, folder package", "walk of both trees", folder);
    printRow("scan, zip package (index built)", "zip's names, walk of patch tree", zipScan);
    printRow("zip index build (package open)", "libzip open and every name", index);
    std::printf("  for the record: find listing both trees, once: %.2f ms wall (a process of its own)\n",
                findOnce.wall * 1e3);
    const double goal = folder.ratio(&Times::wall);
    std::printf("goal: the folder scan at most 1.2 x the walk: %.2f, %s\n", goal, goal <= 1.2 ? "met" : "MISSED");
    zip_discard(openZip);
    std::filesystem::remove_all(root);
    return 0;
}
