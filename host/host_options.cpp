/*
 * Turns the runner's command line into a HostOptions and holds the help text. parseHostOptions
 * walks the arguments once, fetches a value where the option takes one, hands it to a small strict
 * parser and stores the result; the first bad argument ends the walk with a reason. Checks that
 * involve two options run after the walk, so the order of options does not matter to them. On
 * failure the options read so far stay in the output, so use it only after true.
 */
#include "host/host_options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/base/printable_name.h"

namespace vorn::host {

namespace {

constexpr int kMaxSurfaceSide = 16384;

// Accepts a decimal number only if the whole string is used up, so '12x' is refused, and writes
// *out only on success. min and max have to lie within int, since the result is narrowed from long
// after the range test.
bool parseInt(const std::string& s, long min, long max, int* out) {
    // strtol would skip a leading space and take a plus sign, and for an empty string it would
    // leave end at the terminator, which would pass as 0.
    if (s.empty() || s[0] == '+' || s[0] == ' ') return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < min || v > max) return false;
    *out = static_cast<int>(v);
    return true;
}

// Splits at the first 'x': 1280x720 gives 1280 and 720, while 1280x720x2 fails because '720x2' is
// not a number. *w may already be written when the height is refused.
bool parseSize(const std::string& s, int* w, int* h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parseInt(s.substr(0, x), 1, kMaxSurfaceSide, w) && parseInt(s.substr(x + 1), 1, kMaxSurfaceSide, h);
}

// Nine digits at most, so a match fits an int (999999999 is below INT_MAX); a longer run of digits
// is taken as part of the golden path.
bool allDigits(const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

// FRAME:GOLDEN.png[:TOLERANCE[:PIXELS]]; a golden path may hold colons of its own.
bool parseExpectation(const std::string& s, ScreenExpectation* e) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || !parseInt(s.substr(0, colon), 1, INT_MAX, &e->frame)) return false;
    std::string rest = s.substr(colon + 1);
    std::vector<std::string> numbers;
    // Peels numeric fields off the right end, two at most, and puts each in front so that the list
    // ends up in written order. For 5:a:b.png:3:10 the rest starts as a:b.png:3:10, gives up 10,
    // then 3, and leaves a:b.png as the path, with tolerance 3 and 10 pixels. A field that is not
    // all digits stops the loop, which is how colons inside the path survive.
    for (int i = 0; i < 2; ++i) {
        size_t last = rest.rfind(':');
        if (last == std::string::npos || !allDigits(rest.substr(last + 1))) break;
        numbers.insert(numbers.begin(), rest.substr(last + 1));
        rest = rest.substr(0, last);
    }
    if (rest.empty()) return false;
    e->golden = rest;
    // A lone number is the tolerance. A value such as 300 passes allDigits but fails here, and
    // that refuses the whole option rather than making the number part of the path.
    if (!numbers.empty() && !parseInt(numbers[0], 0, 255, &e->tolerance)) return false;
    int pixels = 0;
    if (numbers.size() > 1) {
        if (!parseInt(numbers[1], 0, INT_MAX, &pixels)) return false;
        e->pixelsAllowed = pixels;
    }
    return true;
}

bool parseSeconds(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads 'inf' and 'nan'. NaN would slip past v <= 0, since comparisons with it are
    // false, so isfinite has to turn it away; ERANGE catches values such as 1e999.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v) || v <= 0) return false;
    *out = v;
    return true;
}

}  // namespace

// Options that hold one value keep the last one given; the list options append. --help only sets a
// flag, so a bad argument after it still fails the parse.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions* o, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Cuts at the first '=' only, so --java-option=-Dvorn.KEY=VALUE keeps -Dvorn.KEY=VALUE as
        // its value.
        size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Fetches the value from the '=' part or from the next argument. The second case advances
        // i, so the loop does not read the value as an option; the next argument is taken even if
        // it starts with dashes.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // Returns false so that a branch can report and leave in one statement. It quotes value,
        // so takeValue has to run first.
        auto bad = [&](const std::string& what) {
            *error = name + ": " + what + ", got '" + ve::printableName(value) + "'";
            return false;
        };

        if (name == "--help" || name == "-h") {
            o->help = true;
        } else if (name == "--realtime") {
            o->realtime = true;
        } else if (name == "--window") {
            o->window = true;
        } else if (name == "--watch") {
            o->watch = true;
        } else if (name == "--show-fps") {
            o->showFps = true;
        } else if (name == "--log-audio") {
            o->logAudio = true;
        } else if (name == "--update-golden") {
            o->updateGolden = true;
        } else if (name == "--console-port") {
            if (!takeValue()) return false;
            if (!parseInt(value, 0, 65535, &o->consolePort)) return bad("a TCP port (0 to 65535; 0: no console)");
        } else if (name == "--expect") {
            if (!takeValue()) return false;
            ScreenExpectation e;
            if (!parseExpectation(value, &e))
                return bad(
                    "FRAME:GOLDEN.png[:TOLERANCE[:PIXELS]] with a frame of 1 or more and a tolerance of 0 to 255");
            o->expectations.push_back(e);
        } else if (name == "--package" || name == "--writable" || name == "--library" || name == "--input" ||
                   name == "--version-url" || name == "--content-key" || name == "--lang" ||
                   name == "--screenshot-dir" || name == "--class-path" || name == "--device") {
            if (!takeValue()) return false;
            // An empty string in HostOptions means the default, so an explicit empty value is
            // refused instead of silently selecting it.
            if (value.empty()) return bad("a value");
            // The last else stands for --screenshot-dir. A name added to the condition above
            // without a branch of its own would end up in screenshotDir.
            if (name == "--package")
                o->packagePath = value;
            else if (name == "--writable")
                o->writableDir = value;
            else if (name == "--library")
                o->libraryPath = value;
            else if (name == "--input")
                o->inputFile = value;
            else if (name == "--version-url")
                o->versionUrl = value;
            else if (name == "--content-key") {
                if (value.size() != 64 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return bad("64 hexadecimal digits (vorn-content keygen's content.pub)");
                o->contentKey = value;
            } else if (name == "--lang")
                o->languageCode = value;
            else if (name == "--class-path")
                o->classPath = value;
            else if (name == "--device")
                o->deviceProfile = value;
            else
                o->screenshotDir = value;
        } else if (name == "--java-option") {
            if (!takeValue()) return false;
            if (value.size() < 2 || value[0] != '-') return bad("a JVM option such as -Dvorn.KEY=VALUE");
            o->javaOptions.push_back(value);
        } else if (name == "--on-script-error") {
            if (!takeValue()) return false;
            if (value == "restart")
                o->onScriptError = ScriptErrorPolicy::kRestart;
            else if (value == "stop")
                o->onScriptError = ScriptErrorPolicy::kStop;
            else
                return bad("restart or stop");
        } else if (name == "--size") {
            if (!takeValue()) return false;
            if (!parseSize(value, &o->width, &o->height)) return bad("WIDTHxHEIGHT in pixels (1 to 16384)");
        } else if (name == "--frames") {
            if (!takeValue()) return false;
            if (!parseInt(value, 0, INT_MAX, &o->frames)) return bad("a frame count (0 or more)");
        } else if (name == "--dt") {
            if (!takeValue()) return false;
            if (!parseSeconds(value, &o->dt)) return bad("seconds, more than 0");
            // Needed because a typed value may equal the default, so dt alone cannot tell whether
            // the option was used.
            o->dtGiven = true;
        } else if (name == "--screenshot-every") {
            if (!takeValue()) return false;
            if (!parseInt(value, 1, INT_MAX, &o->screenshotEvery)) return bad("a frame count (1 or more)");
        } else if (name == "--memory-at") {
            if (!takeValue()) return false;
            int frame = 0;
            if (!parseInt(value, 1, INT_MAX, &frame)) return bad("a frame number (1 or more)");
            o->memoryAt.push_back(frame);
        } else if (name == "--screenshot-at") {
            if (!takeValue()) return false;
            size_t colon = value.find(':');
            ScreenshotAt at;
            // The frame ends at the first colon, so 10:a:b.png names the file a:b.png; '10:' has
            // no file name and is refused.
            if (colon == std::string::npos || !parseInt(value.substr(0, colon), 1, INT_MAX, &at.frame) ||
                colon + 1 >= value.size())
                return bad("FRAME:FILE with a frame of 1 or more");
            at.file = value.substr(colon + 1);
            o->screenshotsAt.push_back(at);
        } else {
            *error = "unknown option '" + ve::printableName(args[i]) + "'";
            return false;
        }
    }
    if (o->updateGolden && o->expectations.empty()) {
        *error = "--update-golden needs an --expect to write";
        return false;
    }
    for (const ScreenExpectation& e : o->expectations) {
        // Such a frame would not be drawn, so its check could not happen. With --frames 10, frame
        // 10 passes and 11 is refused; a negative frames sets no bound and skips the test.
        if (o->frames >= 0 && e.frame > o->frames) {
            *error = "--expect: frame " + std::to_string(e.frame) + " comes after the last frame (--frames " +
                     std::to_string(o->frames) + ")";
            return false;
        }
    }
    return true;
}

// The raw literal is returned as it stands, so the defaults and ranges in it are plain text to be
// kept in step by hand with HostOptions and the parser. A closing parenthesis directly followed by
// a double quote would end the literal early.
std::string hostUsage() {
    return R"(usage: vorn-host [options]
Runs the game library on a real JVM with an off-screen GL surface, or in a window.

  --package PATH          app package: a folder or a .zip (default: the demo package of the build)
  --writable DIR          the game's writable directory
                          (default: $XDG_DATA_HOME/vorn-host, or ~/.local/share/vorn-host)
  --size WxH              surface size in pixels (default 1280x720)
  --frames N              draw N frames, then exit 0, or 3 if a script error happened
                          (default: until the game ends the process)
  --dt SECONDS            time of one frame (default 1/30)
  --realtime              pace frames by the clock and pass the measured frame time
  --screenshot-every K    write frame-NNNNN.png every K frames into the screenshot folder
  --screenshot-dir DIR    the screenshot folder (default: a new folder under /tmp);
                          the last line printed on standard output names it
  --screenshot-at F:FILE  write FILE (PNG) after frame F is drawn; repeatable
  --memory-at F           after frame F, report the resident memory and the heap on standard
                          error ("vorn-host: frame F: resident ... kB, ..."); repeatable
  --input FILE            input script: one event per line, "FRAME EVENT ARGS"
  --window                play in an SDL2 window (X11 or Wayland) with sound: the mouse is
                          the touch (Ctrl: a second touch mirrored around the centre), keys
                          type into the attached text field, Escape is Back, F1 is Menu;
                          frames follow the display, or --dt when given
  --show-fps              the frame time in the top-left corner
  --log-audio             every sound request as a line on standard error (always so
                          without a window): "audio: effect PATH", "audio: music play PATH loop"
  --watch                 restart the game when a file of the package changes; a script
                          error shows on a red panel until the next change
  --expect F:GOLDEN.png[:TOLERANCE[:PIXELS]]
                          compare frame F with a golden image: a pixel is off when a channel
                          differs by more than TOLERANCE (default 2); up to PIXELS (default 0)
                          may be off. Repeatable; a failure writes frame-NNNNN-diff.png beside
                          frame-NNNNN.png in the screenshot folder and the run exits 4
  --update-golden         write the --expect golden images from this run instead
  --console-port N        the remote Lua console's port on 127.0.0.1 (default 10043; 0: none)
  --on-script-error WHAT  restart (default): the game restarts from its patch scene as on a
                          device, until 5 script errors fall within 10 s of game time; stop: end
                          at the first. Either way the runner then exits 3 with the last error
  --version-url URL       the content server's version query, for the patcher
  --content-key KEY       the patcher installs only content signed with this key, 64 hex digits
                          (vorn-content keygen's content.pub; default: the build's VORN_CONTENT_PUBLIC_KEY)
  --lang CODE             device language code ("en", "kr", "jp", ...)
  --library PATH          the game library (default: lib/libvorngame.so beside bin/)
  --class-path PATH       Java classes searched before the runner's own jar (test doubles)
  --device FILE           device profile of the Java layer (a properties file; default:
                          device.properties in the writable directory, written on first run)
  --java-option OPT       an option for the JVM, after the runner's own; repeatable.
                          -Dvorn.KEY=VALUE overrides KEY of the device profile
  --help                  this text

Frames count from 1. Input events of frame F reach the game before frame F is drawn:
  F touch began|moved|ended|cancelled ID X Y    (view pixels, y down)
  F key back|menu        F accel X Y Z          F text "TEXT"     F notification "TEXT"
  F pause   F resume     F reachability         F context-loss
Texts are in double quotes with \" \\ and \n escapes; blank lines are skipped and # starts a
comment (a line of its own, or after an event).
)";
}

}  // namespace vorn::host
