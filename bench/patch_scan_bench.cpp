// The patcher's start-up scan (VornPatcher::Start before its thread: the package's file list and
// the patch directory's, merged into the version table) against `find` listing the same trees.
// Prints the median wall-time and CPU-time ratios of paired runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/file_utils.h"
#include "patch/vorn_patcher.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    double wall = 0, cpu = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double SelfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

void Touch(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

// `files` empty files in directories of 100, stored under versioned names.
void MakeTree(const std::string& root, int files, int version) {
    for (int i = 0; i < files; ++i) {
        char dir[32], name[64];
        std::snprintf(dir, sizeof dir, "d%03d/", i / 100);
        std::snprintf(name, sizeof name, "f%05d--%d.png", i, version);
        if (i % 100 == 0) std::filesystem::create_directories(root + dir);
        Touch(root + dir + name);
    }
}

Times TimeScan(VornPatcher* patcher) {
    const double cpu = SelfCpu();
    const auto start = Clock::now();
    if (!patcher->PrepareRun()) {
        std::fprintf(stderr, "patch_scan_bench: the scan failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), SelfCpu() - cpu};
}

Times TimeFind(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "patch_scan_bench: cannot run find\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    return {std::chrono::duration<double>(Clock::now() - start).count(), Seconds(u.ru_utime) + Seconds(u.ru_stime)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int files = 20000, repeat = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::atoi(argv[i + 1]);
    }
    if (files <= 0 || repeat <= 0) {
        std::fprintf(stderr, "usage: patch_scan_bench [--files N] [--repeat R]\n");
        return 2;
    }
    char templ[] = "/tmp/vorn-scan-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    const std::string root = std::string(templ) + "/";
    MakeTree(root + "pkg/", files, 1);
    MakeTree(root + "w/patch/", files, 2);
    Touch(root + "w/patch/VERSION");
    if (FILE* f = std::fopen((root + "w/patch/VERSION").c_str(), "w")) {
        std::fputs("1", f);
        std::fclose(f);
    }
    ve::FileUtils* fu = ve::FileUtils::getInstance();
    fu->setPackagePath(root + "pkg");
    fu->setWritablePath(root + "w");
    VornPatcher* patcher = VornPatcher::GetInstance();
    patcher->Init({});
    const std::vector<std::string> find = {"find", root + "pkg", root + "w/patch", "-type", "f"};

    TimeScan(patcher);  // warm-up: directory caches
    TimeFind(find);
    std::vector<double> wallRatio, cpuRatio, scanWall, findWall;
    for (int r = 0; r < repeat; ++r) {
        const Times s = TimeScan(patcher);
        const Times f = TimeFind(find);
        scanWall.push_back(s.wall);
        findWall.push_back(f.wall);
        wallRatio.push_back(s.wall / f.wall);
        cpuRatio.push_back(f.cpu > 0 ? s.cpu / f.cpu : 0);
    }
    size_t entries = 0;
    {
        std::lock_guard<std::mutex> lock(filePatchedLock);
        entries = patcher->FileVersions().size();
    }
    std::printf("start-up scan of %d package + %d patched files (%zu table entries), %d paired runs\n", files, files,
                entries, repeat);
    std::printf("  scan median %.1f ms, find median %.1f ms\n", Median(scanWall) * 1e3, Median(findWall) * 1e3);
    std::printf("  wall ratio scan/find %.2f, cpu ratio scan/find %.2f (medians of pairs)\n", Median(wallRatio),
                Median(cpuRatio));
    std::filesystem::remove_all(root);
    return 0;
}
