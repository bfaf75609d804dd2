// vorn-host: runs the game library as a device would, on a real JVM. Java loads the library
// (so its JNI_OnLoad runs), the runner makes the GL surface (off-screen, or a window's), then
// drives the Java renderer frame by frame on this thread, which is the GL thread (runner.h).
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/software_renderer_heap.h"
#include "host/game_library.h"
#include "host/headless_surface.h"
#include "host/host_options.h"
#include "host/input_script.h"
#include "host/java_host.h"
#include "host/package_watch.h"
#include "host/runner.h"
#include "host/window_surface.h"

namespace {

using vorn::host::die;
using vorn::host::GameLibrary;
using vorn::host::HostOptions;
using vorn::host::InputEvent;
using vorn::host::JavaHost;
using vorn::host::kExitFailure;
using vorn::host::kExitUsage;
using vorn::host::note;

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

}  // namespace

int main(int argc, char** argv) {
    // Resident memory flat over long runs, and llvmpipe's per-draw buffers without page faults.
    ve::gl::tuneHeapForSoftwareRenderer();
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

    const bool checksScreens = !options.expectations.empty() && !options.updateGolden;
    if (options.screenshotEvery > 0 || !options.screenshotDir.empty() || checksScreens) {
        g_screenshotDir = makeScreenshotDir(options.screenshotDir);
        std::atexit(printScreenshotDir);
    }

    // Before the JVM starts: without a display the run ends at once, with one line.
    GameLibrary game;
    std::unique_ptr<vorn::host::HostSurface> surface;
    if (options.window) {
        surface = vorn::host::WindowSurface::open("vorn-host: " + package, options.width, options.height,
                                                  !options.dtGiven, game, &error);
        if (!surface) die(kExitFailure, error);
    } else {
        surface = std::make_unique<vorn::host::HeadlessSurface>(game, options.width, options.height);
    }
    std::unique_ptr<vorn::host::PackageWatch> watch;
    if (options.watch) {
        watch = std::make_unique<vorn::host::PackageWatch>();
        if (!watch->start(package, &error)) die(kExitFailure, error);
    }

    // -Xrs: the game's signals stay the game's; a small heap is all the Java layer needs.
    std::vector<std::string> jvmOptions = {
        "-Xrs", "-Xms16m", "-Xmx128m", "-XX:+UseSerialGC", "-Dvorn.device=" + device, "-Dvorn.writable=" + writable};
    jvmOptions.insert(jvmOptions.end(), options.javaOptions.begin(), options.javaOptions.end());
    auto java = JavaHost::start(classPath, jvmOptions, &error);
    if (!java) die(kExitFailure, error);
    if (!java->loadGameLibrary(library)) die(kExitFailure, java->lastError());

    if (!game.bind(library, &error)) die(kExitFailure, error);
    if (!options.versionUrl.empty()) game.setSetting(VORN_HOST_SETTING_VERSION_URL, options.versionUrl.c_str());
    if (!options.contentKey.empty()) game.setSetting(VORN_HOST_SETTING_CONTENT_KEY, options.contentKey.c_str());
    if (options.consolePort >= 0)
        game.setSetting(VORN_HOST_SETTING_CONSOLE_PORT, std::to_string(options.consolePort).c_str());
    char reason[512] = "";
    if (!game.configure(package.c_str(), writable.c_str(), options.languageCode.c_str(), reason, sizeof reason))
        die(kExitFailure, std::string("the game library refused the set-up: ") + reason);
    // Sounds play in a window; off-screen (and with --log-audio) each request is a line.
    const int audio = options.window ? VORN_HOST_AUDIO_SPEAKERS : VORN_HOST_AUDIO_SILENT;
    if (!game.setAudio(audio, options.logAudio || !options.window, reason, sizeof reason))
        note(std::string("no sound: ") + reason);
    note("library " + library + ", package " + package + ", writable " + writable + ", " +
         (options.window ? "window " : "surface ") + std::to_string(options.width) + "x" +
         std::to_string(options.height));

    vorn::host::Runner runner(options, *java, game, *surface, std::move(events), g_screenshotDir);
    if (watch) runner.watch(std::move(watch));
    runner.createSurface();
    runner.announceSurface();
    runner.run();
    // The VM is not destroyed: that would wait for every Java thread, and exit ends them.
    std::exit(0);
}
