// vorn-patch: runs the game's patcher once, as the patch scene does at start-up, against a
// content server, for an app package and a writable directory.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/files/file_utils.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"

namespace {

// Performs one patch run from the command line and reports its result. main() answers a help
// request first, then Parse() turns the arguments into Options or throws UsageError, and Run()
// sets up the file system and the patcher, starts it and waits for its end. Settings such as the
// writable path, server URL and content key are put in place before the patcher is initialised and
// started. Log lines and progress share stderr through ProgressLine, which keeps them from
// overwriting each other, while stdout carries just the status text.
const char kUsage[] =
    "usage: vorn-patch --writable DIR [--package PATH] [--version-url URL] [--content-key KEY] [--validate]\n"
    "                  [--exclude PREFIX]...\n"
    "\n"
    "Runs one patch run: asks the version server, fetches the content list and every file whose\n"
    "version differs from what the package and DIR/patch/ hold, and removes stale copies.\n"
    "  --writable DIR      the game's writable directory (patched files go to DIR/patch/)\n"
    "  --package PATH      the app package, a folder or a .zip (default: none)\n"
    "  --version-url URL   the version query URL, ending in version.php (default: the build's)\n"
    "  --content-key KEY   install only content of a release signed with this key, 64 hexadecimal\n"
    "                      digits (vorn-content keygen's content.pub; default: the build's, if any)\n"
    "  --validate          check every patched file's CRC (as after InvalidatePatch)\n"
    "  --exclude PREFIX    never download names beginning with PREFIX (repeatable)\n"
    "\n"
    "Prints the run's status text on stdout (\"ok\", \"download error\", \"unknown patch error\" or\n"
    "the server's text); engine log lines go to stderr, with a progress line on a terminal.\n"
    "Exit status: 0 ok, 1 any other status or a failed start, 2 bad arguments.\n";

// An empty string stands for an option that was not given; Run() then leaves the matching setting
// alone.
struct Options {
    std::string writable;
    std::string package;
    std::string versionUrl;
    std::string contentKey;
    bool validate = false;
    std::vector<std::string> excluded;
};

// Carries the bare message from Parse() to main(), which adds the program name and exits with 2.
struct UsageError {
    std::string message;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking a value also makes the loop step over it. It must be
        // called once per option: a second call would consume the next argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        if (arg == "--writable")
            o.writable = value();
        else if (arg == "--package")
            o.package = value();
        else if (arg == "--version-url")
            o.versionUrl = value();
        else if (arg == "--content-key") {
            o.contentKey = value();
            if (o.contentKey.size() != 64 ||
                o.contentKey.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                throw UsageError{"--content-key needs 64 hexadecimal digits (vorn-content keygen's content.pub)"};
        } else if (arg == "--validate")
            o.validate = true;
        else if (arg == "--exclude") {
            // Prefixes add up over repeated options, whereas a repeated single-value option
            // replaces the earlier one. An empty prefix is refused because it would match any
            // name.
            o.excluded.push_back(value());
            if (o.excluded.back().empty()) throw UsageError{"--exclude needs a non-empty prefix"};
        } else
            throw UsageError{"unknown argument " + arg};
    }
    // Checked after the loop, since the options may come in any order.
    if (o.writable.empty()) throw UsageError{"--writable DIR is required"};
    return o;
}

// The progress line on stderr (only on a terminal); log lines are written above it.
class ProgressLine {
public:
    ProgressLine() : m_enabled(isatty(STDERR_FILENO) == 1) {}

    void Log(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Carriage return plus the erase-to-end-of-line sequence wipes the progress line, the log
        // line takes its place, and Redraw() puts the progress back beneath it.
        std::fprintf(stderr, "%s%s\n", m_shown ? "\r\x1b[K" : "", line.c_str());
        m_shown = false;
        Redraw();
    }
    void Show(float progress) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Rounds to the nearest whole percent: 0.426 gives 42.6 + 0.5 = 43.1, cut to 43.
        m_percent = static_cast<int>(progress * 100.0f + 0.5f);
        Redraw();
    }
    bool Enabled() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_enabled;
    }
    // Wipes the line and turns drawing off for good. Later log lines still print, but no progress
    // is drawn under them.
    void Finish() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_shown) std::fputs("\r\x1b[K", stderr);
        m_shown = false;
        m_enabled = false;
    }

private:
    // Callers must already hold m_mutex; it isn't recursive, so locking it again here would hang.
    void Redraw() {
        if (!m_enabled || m_percent < 0) return;
        std::fprintf(stderr, "\rpatching %3d%%\x1b[K", m_percent);
        std::fflush(stderr);
        m_shown = true;
    }

    // Guards the fields below and the writes to stderr, so the log sink and the polling loop may
    // run on different threads.
    std::mutex m_mutex;
    bool m_enabled;
    bool m_shown = false;
    // -1 means that no progress has been reported yet, which keeps log lines printed before the
    // first Show() from drawing a line.
    int m_percent = -1;
};

int Run(const Options& o) {
    ProgressLine progress;
    ve::setLogSink([&progress](const std::string& line) { progress.Log(line); });
    // Removes the sink on any way out of Run(). It is declared after progress and therefore
    // destroyed before it, so the sink never outlives the object it refers to.
    struct SinkReset {
        ~SinkReset() { ve::setLogSink(nullptr); }
    } sinkReset;

    ve::FileUtils* files = ve::FileUtils::getInstance();
    if (!o.package.empty()) {
        std::string error;
        if (!files->setPackagePath(o.package, &error)) {
            std::fprintf(stderr, "vorn-patch: cannot open the package %s: %s\n", o.package.c_str(), error.c_str());
            return 1;
        }
    }
    // The directory is created before it is made the writable path, so a failure ends the run with
    // nothing started.
    if (!ve::FileUtils::createDirectories(o.writable)) {
        std::fprintf(stderr, "vorn-patch: cannot create %s: %s\n", o.writable.c_str(), std::strerror(errno));
        return 1;
    }
    files->setWritablePath(o.writable);
    if (!o.versionUrl.empty()) vorn::SetVersionServerUrl(o.versionUrl);
    if (!o.contentKey.empty()) vorn::SetContentPublicKey(o.contentKey);

    VornPatcher* patcher = VornPatcher::GetInstance();
    patcher->Init(o.excluded);
    // Has to come between Init() and Start() to affect this run.
    if (o.validate) patcher->InvalidatePatch();
    if (!patcher->Start()) {
        progress.Finish();
        std::fprintf(stderr, "vorn-patch: the run could not start (see the log above)\n");
        return 1;
    }
    // Polled only for the progress line: without one the run's end is not waited for in steps.
    while (progress.Enabled() && patcher->IsPatchRunning()) {
        progress.Show(patcher->GetProgress());
        // Limits the redraws to about 20 a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Reached with or without a terminal; the status is read after the patch thread has ended, so
    // it is the final one.
    patcher->WaitForPatchThread();
    progress.Finish();

    const std::string status = patcher->GetStatus();
    std::printf("%s\n", status.c_str());
    std::fflush(stdout);
    // Goes to stderr, so a script reading stdout gets nothing but the status line.
    std::fprintf(stderr, "vorn-patch: data version \"%s\", version info \"%s\"\n", patcher->GetDataVersion().c_str(),
                 patcher->GetVersionInfo().c_str());
    // Any text other than exactly "ok", including one sent by the server, gives exit status 1.
    return status == "ok" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Looks for help at any position before parsing, so it is answered even when the other
    // arguments are wrong.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vorn-patch: %s (vorn-patch --help shows the usage)\n", e.message.c_str());
        return 2;
    }
    return Run(options);
}
