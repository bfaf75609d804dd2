#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/game_library.h"
#include "host/host_options.h"
#include "host/host_surface.h"
#include "host/input_script.h"
#include "host/java_host.h"
#include "host/package_watch.h"
#include "host/script_error_bound.h"

namespace vorn::host {

// Exit statuses besides 0, the game's own and ScriptErrorBound::kExitStatus.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitScreenMismatch = 4;

// One line on standard error, "vorn-host: " first; die() then exits with the status.
void note(const std::string& message);
[[noreturn]] void die(int status, const std::string& message);

// The one frame loop, off-screen or in a window: the window's and the input script's events
// go to Java before each frame, the frame is drawn, screenshots and screen checks read it,
// the surface shows it; script errors are bounded (or, watching the package, shown until the
// next change restarts the game).
class Runner : public WindowEvents {
public:
    Runner(const HostOptions& options, JavaHost& java, GameLibrary& library, HostSurface& surface,
           std::vector<InputEvent> events, std::string screenshotDir);

    // Restarts the game when the package changes (--watch); script errors then wait for it.
    void watch(std::unique_ptr<PackageWatch> watch);

    void createSurface();
    // The renderer's order for a new surface: created, then its size.
    void announceSurface();
    // Draws the frames; returns when the run is over (and exits when it failed).
    void run();

    // From the window.
    void touch(int phase, int id, float x, float y) override;
    void key(int keyCode) override;
    void text(const std::string& text) override;
    void resized(int width, int height) override;
    void closed() override { m_closed = true; }

private:
    void expect(bool ok);
    [[noreturn]] void stopForScriptErrors(const std::string& what);
    void deliverEventsOf(long long frame);
    void deliver(const InputEvent& e);
    // The frame time to hand the engine, after waiting for the frame's turn.
    float paceFrame(long long frame);
    void restartOnChange(long long frame);
    void afterScriptErrors(long long frame);
    void takeScreenshots(long long frame);
    void writeScreenshot(const std::string& path);
    void checkScreens(long long frame);
    void showFrameTime();
    void finish();

    using Clock = std::chrono::steady_clock;

    const HostOptions& m_options;
    JavaHost& m_java;
    GameLibrary& m_library;
    HostSurface& m_surface;
    std::vector<InputEvent> m_events;
    size_t m_next = 0;
    std::string m_screenshotDir;
    ScriptErrorBound m_scriptErrors;
    std::unique_ptr<PackageWatch> m_watch;
    int m_errorsShown = 0;   // watching: the errors the panel has shown
    bool m_holding = false;  // watching: the game waits after a script error
    bool m_closed = false;
    int m_screenChecks = 0, m_screenFailures = 0;
    double m_gameTime = 0;
    // Pacing: where the last frame began; frame times for the frame-time label.
    Clock::time_point m_start, m_lastFrame;
    std::deque<double> m_frameTimes;
    Clock::time_point m_lastLabel;
};

}  // namespace vorn::host
