/*
 * Runs the game's frame loop and decides how the process ends. Each pass takes window events,
 * package changes and scripted events, waits for the frame's turn, has Java draw, reads the
 * picture for screenshots and checks, presents it and then looks at script errors. The surface
 * must be created and announced before run() starts. A failed Java call ends the process at once
 * through die(), while failed screen checks are only counted and settle the exit status in
 * finish().
 */
#include "host/runner.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/golden_image.h"

namespace vorn::host {

void note(const std::string& message) { std::fprintf(stderr, "vorn-host: %s\n", message.c_str()); }

// std::exit runs the atexit handlers, so a screenshot folder registered in main is still printed
// when a run fails.
void die(int status, const std::string& message) {
    note(message);
    std::exit(status);
}

namespace {
constexpr double kFrameLabelSeconds = 0.5;  // how often the frame-time label changes
constexpr size_t kFrameTimesAveraged = 30;
// A window that follows the display still waits this share of a refresh itself: where the
// display does not block on a swap (Xvfb), frames would otherwise run unbounded.
constexpr double kDisplayShare = 0.9;

// Resident memory, and what malloc holds of it: in use, free in its arenas, in mmap'd blocks.
void reportMemory(long long frame) {
    // Stays -1 in the report when the file cannot be read or has no VmRSS line.
    long residentKb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld kB", &residentKb) == 1) break;
        std::fclose(f);
    }
    // Blocks from mmap are not part of uordblks, so they are added: 3 MB in the arenas and 1 MB in
    // mmap print as 4096 kB in use, with the 1024 kB shown again under mmap.
    const struct mallinfo2 m = mallinfo2();
    std::fprintf(stderr,
                 "vorn-host: frame %lld: resident %ld kB; malloc: in use %zu kB, free in arenas %zu kB, mmap %zu kB\n",
                 frame, residentKb, (m.uordblks + m.hblkhd) / 1024, m.fordblks / 1024, m.hblkhd / 1024);
}

// Frame 7 with "-diff" gives "frame-00007-diff.png"; the zeros keep the files in frame order when
// sorted by name, up to frame 99999.
std::string frameName(long long frame, const char* suffix) {
    char name[48];
    std::snprintf(name, sizeof name, "frame-%05lld%s.png", frame, suffix);
    return name;
}
}  // namespace

// Options, Java, library and surface are held by reference and must outlive the runner. The events
// must be in frame order, because deliverEventsOf() stops at the first one that is not due.
Runner::Runner(const HostOptions& options, JavaHost& java, GameLibrary& library, HostSurface& surface,
               std::vector<InputEvent> events, std::string screenshotDir)
    : m_options(options),
      m_java(java),
      m_library(library),
      m_surface(surface),
      m_events(std::move(events)),
      m_screenshotDir(std::move(screenshotDir)),
      m_scriptErrors(options.onScriptError) {}

// From here on a script error holds the game instead of counting towards the bound that ends the
// run.
void Runner::watch(std::unique_ptr<PackageWatch> watch) {
    m_watch = std::move(watch);
    m_library.holdScriptRestarts(1);
}

void Runner::createSurface() {
    std::string error;
    if (!m_surface.create(&error)) die(kExitFailure, "no GL surface: " + error);
}

void Runner::announceSurface() {
    expect(m_java.surfaceCreated());
    expect(m_java.surfaceChanged(m_surface.width(), m_surface.height()));
}

void Runner::run() {
    // All three start together, so the first frame's time is measured from here and not from the
    // clock's epoch.
    m_start = m_lastFrame = m_lastLabel = Clock::now();
    long long frame = 1;
    // Frames count from 1: a length of 3 draws frames 1, 2 and 3, 0 draws none, and a negative
    // length runs until the window closes.
    for (; m_options.frames < 0 || frame <= m_options.frames; ++frame) {
        m_surface.setTextInput(!m_holding && m_library.keyboardAttached());
        // This may call back into touch(), key(), text(), resized() and closed(), so the closed
        // flag is tested right after it, before another frame is drawn.
        m_surface.pollEvents(*this);
        if (m_closed) break;
        restartOnChange(frame);
        deliverEventsOf(frame);
        const float dt = paceFrame(frame);
        expect(m_java.drawFrame(dt));
        takeScreenshots(frame);
        checkScreens(frame);
        for (int at : m_options.memoryAt)
            if (at == frame) reportMemory(frame);
        m_surface.present();
        // Added before the error check, so the bound is judged at a game time that includes the
        // frame just drawn.
        m_gameTime += dt;
        afterScriptErrors(frame);
        if (m_options.showFps) showFrameTime();
    }
    if (m_closed) {
        // As an activity leaving: the game goes to the background (its settings are kept), then ends.
        note("frame " + std::to_string(frame) + ": the window was closed");
        expect(m_java.pause());
    }
    finish();
}

void Runner::finish() {
    // While watching, errors are counted by what the panel has shown, since afterScriptErrors()
    // returns before it feeds the bound.
    const int errors = m_watch ? m_errorsShown : m_scriptErrors.errors();
    // A run of a set length that hit script errors did not go as it should.
    if (errors > 0 && !m_closed)
        stopForScriptErrors(std::to_string(errors) + " script error" + (errors == 1 ? "" : "s") + " in " +
                            std::to_string(m_options.frames) + " frames");
    // Reached only when script errors did not already end the run, so their exit status wins over
    // a screen mismatch. Returning from here means success.
    if (m_screenFailures > 0)
        die(kExitScreenMismatch,
            std::to_string(m_screenFailures) + " of " + std::to_string(m_screenChecks) + " screen checks failed");
}

void Runner::expect(bool ok) {
    if (!ok) die(kExitFailure, m_java.lastError());
}

void Runner::stopForScriptErrors(const std::string& what) {
    die(ScriptErrorBound::kExitStatus, what + "; the last one:\n" + m_library.lastScriptErrorText());
}

// Two choices are made apart: whether to sleep, and whether to return the measured time or the
// fixed --dt. Off-screen without --realtime does neither, so each frame gets the same step however
// long it took to draw. A window given --dt sleeps but still returns the fixed step, unless
// --realtime is set too.
float Runner::paceFrame(long long frame) {
    const double display = m_surface.displayInterval();
    const bool window = display > 0;
    // Off-screen frames take --dt each unless --realtime; a window's follow --dt when it was
    // given, or else the display, passing the time each frame really took.
    const bool followsDisplay = window && !m_options.dtGiven;
    const bool sleeps = window || m_options.realtime;
    const bool measured = followsDisplay || m_options.realtime;
    if (sleeps) {
        // At 60 Hz the interval is about 16.7 ms, so this wakes about 15 ms after the last frame
        // and leaves the rest to the swap. The other branch counts from the start of the run: with
        // --dt 0.02, frame 5 is due at 100 ms, so one late frame does not push back those after
        // it. A time already past returns at once.
        if (followsDisplay)
            std::this_thread::sleep_until(m_lastFrame + std::chrono::duration_cast<Clock::duration>(
                                                            std::chrono::duration<double>(display) * kDisplayShare));
        else
            std::this_thread::sleep_until(
                m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_options.dt) *
                                                                      static_cast<double>(frame)));
    }
    const auto now = Clock::now();
    const double took = std::chrono::duration<double>(now - m_lastFrame).count();
    m_lastFrame = now;
    m_frameTimes.push_back(took);
    // Dropping the oldest keeps the label's mean to the latest 30 frames.
    if (m_frameTimes.size() > kFrameTimesAveraged) m_frameTimes.pop_front();
    return measured ? static_cast<float>(took) : static_cast<float>(m_options.dt);
}

void Runner::showFrameTime() {
    const auto now = Clock::now();
    if (std::chrono::duration<double>(now - m_lastLabel).count() < kFrameLabelSeconds) return;
    m_lastLabel = now;
    double sum = 0;
    for (double t : m_frameTimes) sum += t;
    // The rate comes from the mean time, not from a mean of rates: frames of 10 ms and 30 ms
    // average 20 ms and show as "50 fps, 20.0 ms a frame". A mean of zero shows 0 fps instead of
    // dividing by it.
    const double mean = m_frameTimes.empty() ? 0 : sum / static_cast<double>(m_frameTimes.size());
    char text[64];
    std::snprintf(text, sizeof text, "%.0f fps, %.1f ms a frame", mean > 0 ? 1 / mean : 0.0, mean * 1000);
    m_library.setOverlayText(text);
}

void Runner::restartOnChange(long long frame) {
    if (!m_watch) return;
    const std::vector<std::string> changed = m_watch->poll();
    if (changed.empty()) return;
    // The list is sorted, so the first name in order stands for the burst: three changed files
    // read as the first "and 2 more".
    std::string what = changed.front();
    if (changed.size() > 1) what += " and " + std::to_string(changed.size() - 1) + " more";
    note("frame " + std::to_string(frame) + ": " + what + " changed: restarting the game");
    // Lifted before the restart, so input from the window reaches the game again.
    m_holding = false;
    m_library.restartGame();
}

void Runner::afterScriptErrors(long long frame) {
    const int count = m_library.scriptErrorCount();
    // The library's count is compared with the number already shown, so an error brings up the
    // panel once and not again on each frame the game waits.
    if (m_watch) {
        // The game waits (the library holds its restart); the panel shows the last error.
        if (count <= m_errorsShown) return;
        m_errorsShown = count;
        m_holding = true;
        m_library.showScriptError(m_library.lastScriptErrorText().c_str());
        note("frame " + std::to_string(frame) + ": script error; the game waits for a change of the package");
        return;
    }
    // The time passed is the sum of the steps given to drawFrame(), which off-screen can run
    // faster or slower than the clock.
    if (m_scriptErrors.afterFrame(m_gameTime, count))
        stopForScriptErrors("frame " + std::to_string(frame) + ": stopping after " + m_scriptErrors.reason());
}

// The test is <= and not ==, so an event marked for frame 0 is delivered at frame 1 instead of
// blocking the queue. Several events of one frame go out in list order.
void Runner::deliverEventsOf(long long frame) {
    while (m_next < m_events.size() && m_events[m_next].frame <= frame) deliver(m_events[m_next++]);
}

void Runner::deliver(const InputEvent& e) {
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
            // The old surface goes before the new one is made, and Java is then told of a created
            // surface and its size, just as at the start of the run.
            m_surface.destroy();
            createSurface();
            announceSurface();
            break;
    }
}

// What the player does reaches the game as the input script's events do; while the game
// waits after a script error it reaches nothing (its scripts are not to run on).
void Runner::touch(int phase, int id, float x, float y) {
    if (!m_holding) expect(m_java.touch(phase, id, x, y));
}

void Runner::key(int keyCode) {
    if (!m_holding) expect(m_java.key(keyCode));
}

void Runner::text(const std::string& text) {
    if (!m_holding) expect(m_java.text(text));
}

void Runner::resized(int width, int height) {
    // The renderer reports the new size as a device does; the game keeps its design size and
    // the view's frame follows the window, so the picture fills it.
    expect(m_java.surfaceChanged(width, height));
    m_library.resizeSurface(width, height);
}

void Runner::takeScreenshots(long long frame) {
    // The first test also keeps the remainder from dividing by zero. Every 10 means frames 10, 20
    // and so on; a frame also listed by number is written a second time, to its own file.
    if (m_options.screenshotEvery > 0 && frame % m_options.screenshotEvery == 0)
        writeScreenshot(m_screenshotDir + "/" + frameName(frame, ""));
    for (const auto& at : m_options.screenshotsAt)
        if (at.frame == frame) writeScreenshot(at.file);
}

// A screenshot that cannot be written ends the whole run, so callers may take it that the file
// exists afterwards.
void Runner::writeScreenshot(const std::string& path) {
    char error[512] = "";
    if (!m_library.writeScreenshot(path.c_str(), error, sizeof error))
        die(kExitFailure, "screenshot " + path + " not written: " + error);
}

void Runner::checkScreens(long long frame) {
    for (const ScreenExpectation& e : m_options.expectations) {
        if (e.frame != frame) continue;
        const std::string at = "frame " + std::to_string(frame) + ": ";
        if (m_options.updateGolden) {
            std::error_code ec;
            const std::filesystem::path parent = std::filesystem::path(e.golden).parent_path();
            // The parent is empty for a bare file name. With the error code passed, a failure here
            // does not throw; writeScreenshot() ends the run if the image cannot be written.
            if (!parent.empty()) std::filesystem::create_directories(parent, ec);
            writeScreenshot(e.golden);
            note(at + "golden image " + e.golden + " written");
            continue;
        }
        // Counted before the images are read, so a missing golden image is both a check and a
        // failure in the final "1 of 3" message.
        ++m_screenChecks;
        const std::string shot = m_screenshotDir + "/" + frameName(frame, "");
        writeScreenshot(shot);
        RgbaImage frameImage, golden;
        std::string error;
        // The second read is skipped when the first fails, so the error text belongs to the image
        // that failed first.
        if (!readPngImage(shot, &frameImage, &error) || !readPngImage(e.golden, &golden, &error)) {
            ++m_screenFailures;
            note(at + "not checked against " + e.golden + ": " + error + " (--update-golden writes it)");
            continue;
        }
        GoldenRule rule;
        rule.tolerance = e.tolerance;
        rule.pixelsAllowed = e.pixelsAllowed;
        const GoldenComparison c = compareWithGolden(frameImage, golden, rule);
        if (c.passes(rule)) {
            note(at + "matches " + e.golden);
            continue;
        }
        // A mismatch does not stop the run: later frames are still drawn and checked, and finish()
        // sets the exit status.
        ++m_screenFailures;
        std::string message = at + "differs from " + e.golden + ": " + describeComparison(c, frameImage, golden, rule);
        if (!c.difference.pixels.empty()) {
            const std::string diff = m_screenshotDir + "/" + frameName(frame, "-diff");
            // Failing to write the difference image only adds its reason to the message, as the
            // check has already failed.
            if (writePngImage(diff, c.difference, &error))
                message += "; the difference: " + diff;
            else
                message += "; " + error;
        }
        note(message + "; the frame: " + shot);
    }
}

}  // namespace vorn::host
