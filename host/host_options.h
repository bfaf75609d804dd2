#pragma once
#include <string>
#include <vector>

namespace vorn::host {

struct ScreenshotAt {
    int frame = 0;
    std::string file;
};

// A frame checked against a golden image: --expect FRAME:GOLDEN.png[:TOLERANCE[:PIXELS]].
struct ScreenExpectation {
    int frame = 0;
    std::string golden;
    int tolerance = 2;       // per channel
    long pixelsAllowed = 0;  // pixels beyond the tolerance that still pass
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
    bool dtGiven = false;  // --dt was given (a window then paces frames by it, not by the display)
    bool realtime = false;
    bool window = false;    // an SDL2 window with sound instead of the off-screen surface
    bool watch = false;     // restart the game when a file of the package changes
    bool showFps = false;   // the frame-time label over the game
    bool logAudio = false;  // every sound request on standard error, with a window too
    int consolePort = -1;   // the remote console's port; 0: none; -1: the library's default
    std::vector<ScreenExpectation> expectations;
    bool updateGolden = false;  // write the golden images instead of checking them
    int screenshotEvery = 0;    // 0: none
    std::vector<ScreenshotAt> screenshotsAt;
    std::vector<int> memoryAt;  // frames after which the resident memory is reported
    ScriptErrorPolicy onScriptError = ScriptErrorPolicy::kRestart;
    bool help = false;
};

// Options as `--name VALUE` or `--name=VALUE`. False with a reason for a bad command line.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions* options, std::string* error);
std::string hostUsage();

}  // namespace vorn::host
