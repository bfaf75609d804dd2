/*
 * Gives the end-to-end tests a directory of their own, writes small script packages into it, and
 * runs the host there as a child process. Output goes to files in that directory rather than
 * through pipes, so the parent can wait for the child to finish and then read everything without
 * either side blocking. What comes back is an exit status and two strings, which the helpers cut
 * into lines, count in, or compare with pictures read from PNG files.
 */
#include "tests/host/host_run_fixture.h"

#include <fcntl.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vorn::test {

std::vector<std::string> HostResult::lines(const std::string& text, const std::string& prefix) const {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) result.push_back(line);
    return result;
}

std::string HostResult::lastOutLine() const {
    auto all = lines(out);
    return all.empty() ? "" : all.back();
}

std::string readFile(const fs::path& p) {
    // A file that cannot be opened gives an empty string and no error, so a test sees missing
    // output as empty output.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after the last match, so overlapping matches count: "aa"
    // stands twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

ve::Color4B Png::at(int x, int y) const {
    // Rows are packed without padding, the first one on top. The point is not checked against the
    // size, so the caller must keep x and y inside the picture.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return ve::Color4B(p[0], p[1], p[2], p[3]);
}

bool readPng(const fs::path& path, Png* png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    // With RGBA, libpng converts whatever the file holds to four bytes a pixel, as at() expects.
    image.format = PNG_FORMAT_RGBA;
    png->width = static_cast<int>(image.width);
    png->height = static_cast<int>(image.height);
    png->rgba.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks libpng for rows with no gap between them, which is the layout at()
    // computes its index for.
    return png_image_finish_read(&image, nullptr, png->rgba.data(), 0, nullptr) != 0;
}

const char* const kPatchScript = "function Update() return 1 end\n";
const char* const kMainScript = R"(
local scene = Scene:create()
scene:addChild(LayerColor:create({r = 20, g = 20, b = 31, a = 255}))
box = LayerColor:create({r = 230, g = 26, b = 26, a = 255}, 200, 200)
box:setPosition(100, 260)
scene:addChild(box)
Director:getInstance():replaceScene(scene)
function Update() return 0 end
function applicationDidEnterBackground() print("script: background") end
function applicationWillEnterForeground() print("script: foreground") end
function applicationReachabilityChanged() print("script: reachability") end
function applicationDidReceiveRemoteNotification(text)
  print("script: notification [" .. text .. "]")
  if text == "blue" then box:setColor({r = 26, g = 77, b = 230}) end
end
)";

void HostRun::SetUp() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vorn-host-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
}

void HostRun::TearDown() { fs::remove_all(m_dir); }

std::vector<std::string> HostRun::hostArgs(std::vector<std::string> args) const {
    // The host's path comes first because run() uses element 0 as the program to execute. The
    // fixed options stand before those of the test.
    args.insert(args.begin(), {VORN_HOST_EXE, "--writable", (m_dir / "writable").string(), "--console-port", "0"});
    return args;
}

// Forks, points the child's output at two files, replaces the child with the host and waits for
// it. There is no time limit, so a host that never ends holds the test up; the tests give a frame
// count or an argument that stops it.
HostResult HostRun::run(std::vector<std::string> args, const Env& env, bool merged) {
    args = hostArgs(std::move(args));
    const fs::path out = m_dir / "stdout", err = m_dir / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC empties the files left by an earlier run in the same test, so a result holds
        // only its own run's output.
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // When merged, both streams share one open file and therefore one write position. Opening
        // the file twice would give two positions, and the streams would overwrite each other.
        int e = merged ? o : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // The variables are set after the fork, so they reach the host and leave the test process
        // as it was.
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; 127 is what a shell reports for a command it cannot run.
        // _exit skips the exit handlers and buffered output copied from the test process, which
        // would otherwise run or appear twice.
        _exit(127);
    }
    HostResult r;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gets 128 plus the signal's number, as in a shell: signal 11 gives
    // 139. That keeps a crash apart from the small exit codes the tests expect.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(out);
    r.err = merged ? r.out : readFile(err);
    return r;
}

fs::path HostRun::write(const std::string& name, const std::string& text) {
    fs::path p = m_dir / name;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a host process.
    std::ofstream(p) << text;
    return p;
}

std::string HostRun::packageWith(const std::string& name, const std::string& mainScript) {
    fs::create_directories(m_dir / name);
    std::ofstream(m_dir / name / "PatchScene.lua") << kPatchScript;
    std::ofstream(m_dir / name / "main.lua") << mainScript;
    return (m_dir / name).string();
}

std::string HostRun::package() { return packageWith("package", kMainScript); }

}  // namespace vorn::test
