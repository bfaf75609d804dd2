#pragma once
#include <string>
#include <vector>

namespace vorn::host {

struct ScreenshotAt {
    int frame = 0;
    std::string file;
};

// What a script error does: the game restarts from its patch scene as on a device, bounded by
// the runner (kRestart), or the runner stops at once (kStop).
enum class ScriptErrorPolicy { kRestart, kStop };

// The runner's command line. Empty paths mean "use the default" (filled in by the runner).
struct HostOptions {
    std::string packagePath;
    std::string writableDir;
    std::string libraryPath;
    std::string inputFile;
    std::string versionUrl;
    std::string contentKey;
    std::string languageCode;
    std::string screenshotDir;
    std::string classPath;      // searched before the runner's own jar (test doubles of the Java layer)
    std::string deviceProfile;  // the Java layer's device profile (default: device.properties in the writable dir)
    std::vector<std::string> javaOptions;  // passed to the JVM after the runner's own (-Dvorn.KEY=VALUE, -X...)
    int width = 1280;
    int height = 720;
    int frames = -1;  // -1: until the game ends the process
    double dt = 1.0 / 30;
    bool realtime = false;
    int screenshotEvery = 0;  // 0: none
    std::vector<ScreenshotAt> screenshotsAt;
    std::vector<int> memoryAt;  // frames after which the resident memory is reported
    ScriptErrorPolicy onScriptError = ScriptErrorPolicy::kRestart;
    bool help = false;
};

// Options as `--name VALUE` or `--name=VALUE`. False with a reason for a bad command line.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions* options, std::string* error);
std::string hostUsage();

}  // namespace vorn::host
