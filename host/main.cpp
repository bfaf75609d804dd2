// vorn-host: runs the game library as a device would, on a real JVM. Java loads the library
// (so its JNI_OnLoad runs), the runner makes the GL surface, then drives the Java renderer
// frame by frame on this thread, which is the GL thread.
#include <limits.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/game_library.h"
#include "host/host_options.h"
#include "host/input_script.h"
#include "host/java_host.h"
#include "host/script_error_bound.h"

namespace {

using vorn::host::EventKind;
using vorn::host::GameLibrary;
using vorn::host::HostOptions;
using vorn::host::InputEvent;
using vorn::host::JavaHost;
using vorn::host::ScriptErrorBound;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

[[noreturn]] void die(int status, const std::string& message) {
    std::fprintf(stderr, "vorn-host: %s\n", message.c_str());
    std::exit(status);
}

void note(const std::string& message) { std::fprintf(stderr, "vorn-host: %s\n", message.c_str()); }

std::string executableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) die(kExitFailure, "cannot find the runner's own path");
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

bool isDirectory(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectories(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && !isDirectory(part)) return false;
    }
    return true;
}

// An existing file's absolute path, or empty.
std::string existingPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

std::string defaultWritableDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vorn-host";
    const char* home = std::getenv("HOME");
    if (!home || !*home) die(kExitUsage, "no HOME to put the writable directory under; give --writable DIR");
    return std::string(home) + "/.local/share/vorn-host";
}

// Resident memory, and what malloc holds of it: in use, free in its arenas, in mmap'd blocks.
void reportMemory(long long frame) {
    long residentKb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld kB", &residentKb) == 1) break;
        std::fclose(f);
    }
    const struct mallinfo2 m = mallinfo2();
    std::fprintf(stderr,
                 "vorn-host: frame %lld: resident %ld kB; malloc: in use %zu kB, free in arenas %zu kB, mmap %zu kB\n",
                 frame, residentKb, (m.uordblks + m.hblkhd) / 1024, m.fordblks / 1024, m.hblkhd / 1024);
}

// The last line of standard output names the screenshot folder, also when the game ends
// the process itself (os.exit from a script runs the exit handlers too).
// Never destroyed: when Java ends the process, exit() runs on a Java thread while the main
// thread may still be drawing a screenshot into this folder.
std::string& g_screenshotDir = *new std::string();
void printScreenshotDir() {
    if (g_screenshotDir.empty()) return;
    std::printf("%s\n", g_screenshotDir.c_str());
    std::fflush(stdout);
}

std::string makeScreenshotDir(const std::string& requested) {
    if (!requested.empty()) {
        if (!makeDirectories(requested)) die(kExitFailure, "cannot create the screenshot folder " + requested);
        return existingPath(requested);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/vorn-host-shots-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) die(kExitFailure, "cannot create a screenshot folder like " + pattern);
    return buf.data();
}

class Runner {
public:
    Runner(const HostOptions& options, JavaHost& java, GameLibrary& library, std::vector<InputEvent> events)
        : m_options(options),
          m_java(java),
          m_library(library),
          m_events(std::move(events)),
          m_scriptErrors(options.onScriptError) {}

    void createSurface() {
        char error[512] = "";
        if (!m_library.createSurface(m_options.width, m_options.height, error, sizeof error))
            die(kExitFailure, std::string("no GL surface: ") + error);
    }

    // The renderer's order for a new surface: created, then its size.
    void announceSurface() {
        expect(m_java.surfaceCreated());
        expect(m_java.surfaceChanged(m_options.width, m_options.height));
    }

    void run() {
        using Clock = std::chrono::steady_clock;
        const auto interval = std::chrono::duration<double>(m_options.dt);
        auto start = Clock::now(), last = start;
        for (long long frame = 1; m_options.frames < 0 || frame <= m_options.frames; ++frame) {
            deliverEventsOf(frame);
            float dt = static_cast<float>(m_options.dt);
            if (m_options.realtime) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval * frame));
                auto now = Clock::now();
                dt = std::chrono::duration<float>(now - last).count();
                last = now;
            }
            expect(m_java.drawFrame(dt));
            takeScreenshots(frame);
            for (int at : m_options.memoryAt)
                if (at == frame) reportMemory(frame);
            m_gameTime += dt;
            if (m_scriptErrors.afterFrame(m_gameTime, m_library.scriptErrorCount()))
                stopForScriptErrors("frame " + std::to_string(frame) + ": stopping after " + m_scriptErrors.reason());
        }
        // A run of a set length that hit script errors did not go as it should.
        if (m_scriptErrors.errors() > 0)
            stopForScriptErrors(std::to_string(m_scriptErrors.errors()) + " script error" +
                                (m_scriptErrors.errors() == 1 ? "" : "s") + " in " + std::to_string(m_options.frames) +
                                " frames");
    }

private:
    void expect(bool ok) {
        if (!ok) die(kExitFailure, m_java.lastError());
    }

    [[noreturn]] void stopForScriptErrors(const std::string& what) {
        die(ScriptErrorBound::kExitStatus, what + "; the last one:\n" + m_library.lastScriptErrorText());
    }

    void deliverEventsOf(long long frame) {
        while (m_next < m_events.size() && m_events[m_next].frame <= frame) deliver(m_events[m_next++]);
    }

    void deliver(const InputEvent& e) {
        switch (e.kind) {
            case EventKind::kTouch: expect(m_java.touch(e.touchPhase, e.touchId, e.x, e.y)); break;
            case EventKind::kKey: expect(m_java.key(e.keyCode)); break;
            case EventKind::kAccel: expect(m_java.accelerometer(e.x, e.y, e.z)); break;
            case EventKind::kText: expect(m_java.text(e.text)); break;
            case EventKind::kPause: expect(m_java.pause()); break;
            case EventKind::kResume: expect(m_java.resume()); break;
            case EventKind::kReachability: expect(m_java.connectivityChanged()); break;
            case EventKind::kNotification: expect(m_java.notification(e.text)); break;
            case EventKind::kContextLoss:
                note("frame " + std::to_string(e.frame) + ": GL context lost");
                m_library.destroySurface();
                createSurface();
                announceSurface();
                break;
        }
    }

    void takeScreenshots(long long frame) {
        if (m_options.screenshotEvery > 0 && frame % m_options.screenshotEvery == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%05lld.png", frame);
            writeScreenshot(g_screenshotDir + "/" + name);
        }
        for (const auto& at : m_options.screenshotsAt)
            if (at.frame == frame) writeScreenshot(at.file);
    }

    void writeScreenshot(const std::string& path) {
        char error[512] = "";
        if (!m_library.writeScreenshot(path.c_str(), error, sizeof error))
            die(kExitFailure, "screenshot " + path + " not written: " + error);
    }

    const HostOptions& m_options;
    JavaHost& m_java;
    GameLibrary& m_library;
    std::vector<InputEvent> m_events;
    size_t m_next = 0;
    ScriptErrorBound m_scriptErrors;
    double m_gameTime = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe allocates and frees blocks of a few hundred kB every frame. glibc's mmap
    // threshold rises to the size of the first such block freed, after which they come from
    // the heap and fragment it: a long run's resident memory grew ~10 kB a frame while the heap
    // in use stayed flat. A fixed threshold (its initial value) keeps them in mmap'd memory.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Line by line, so the game's own output and the runner's keep their order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    HostOptions options;
    std::string error;
    if (!vorn::host::parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error))
        die(kExitUsage, error + " (see --help)");
    if (options.help) {
        std::fputs(vorn::host::hostUsage().c_str(), stdout);
        return 0;
    }

    std::vector<InputEvent> events;
    if (!options.inputFile.empty() && !vorn::host::loadInputScript(options.inputFile, &events, &error))
        die(kExitUsage, error);

    const std::string exeDir = executableDir();
    const std::string requestedLibrary =
        options.libraryPath.empty() ? exeDir + "/../lib/" VORN_HOST_LIBRARY_NAME : options.libraryPath;
    const std::string library = existingPath(requestedLibrary);
    if (library.empty()) die(kExitUsage, "no game library at " + requestedLibrary);
    const std::string jar = existingPath(exeDir + "/../lib/" VORN_HOST_JAR_NAME);
    if (jar.empty()) die(kExitFailure, "no Java layer at " + exeDir + "/../lib/" VORN_HOST_JAR_NAME);
    const std::string classPath = options.classPath.empty() ? jar : options.classPath + ":" + jar;
    const std::string requestedPackage = options.packagePath.empty() ? VORN_HOST_DEFAULT_PACKAGE : options.packagePath;
    const std::string package = existingPath(requestedPackage);
    if (package.empty()) die(kExitUsage, "no package at " + requestedPackage);
    const std::string writable = options.writableDir.empty() ? defaultWritableDir() : options.writableDir;
    // The Java layer's device facts; the default profile is written with its defaults on first run.
    std::string device = writable + "/device.properties";
    if (!options.deviceProfile.empty()) {
        device = existingPath(options.deviceProfile);
        if (device.empty()) die(kExitUsage, "no device profile at " + options.deviceProfile);
    }

    if (options.screenshotEvery > 0 || !options.screenshotDir.empty()) {
        g_screenshotDir = makeScreenshotDir(options.screenshotDir);
        std::atexit(printScreenshotDir);
    }

    // -Xrs: the game's signals stay the game's; a small heap is all the Java layer needs.
    std::vector<std::string> jvmOptions = {
        "-Xrs", "-Xms16m", "-Xmx128m", "-XX:+UseSerialGC", "-Dvorn.device=" + device, "-Dvorn.writable=" + writable};
    jvmOptions.insert(jvmOptions.end(), options.javaOptions.begin(), options.javaOptions.end());
    auto java = JavaHost::start(classPath, jvmOptions, &error);
    if (!java) die(kExitFailure, error);
    if (!java->loadGameLibrary(library)) die(kExitFailure, java->lastError());

    GameLibrary game;
    if (!game.bind(library, &error)) die(kExitFailure, error);
    if (!options.versionUrl.empty()) game.setSetting(VORN_HOST_SETTING_VERSION_URL, options.versionUrl.c_str());
    if (!options.contentKey.empty()) game.setSetting(VORN_HOST_SETTING_CONTENT_KEY, options.contentKey.c_str());
    char reason[512] = "";
    if (!game.configure(package.c_str(), writable.c_str(), options.languageCode.c_str(), reason, sizeof reason))
        die(kExitFailure, std::string("the game library refused the set-up: ") + reason);
    note("library " + library + ", package " + package + ", writable " + writable + ", surface " +
         std::to_string(options.width) + "x" + std::to_string(options.height));

    Runner runner(options, *java, game, std::move(events));
    runner.createSurface();
    runner.announceSurface();
    runner.run();
    // The VM is not destroyed: that would wait for every Java thread, and exit ends them.
    std::exit(0);
}
