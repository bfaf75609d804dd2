/*
 * Checks how command line arguments become a HostOptions, and how bad ones are refused. The
 * argument lists are passed directly to the parser, without a program name in front and without
 * starting the host. Good lines are checked field by field, defaults included, while bad ones must
 * return false and leave an error that names the option at fault. The last test fixes the exact
 * wording of a few errors, control characters included.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vorn::host::HostOptions;
using vorn::host::parseHostOptions;

namespace {

TEST(HostOptions, DefaultsAndEveryOption) {
    HostOptions d;
    std::string error;
    // An empty argument list is valid, so what follows are the values a run has when nothing is
    // asked for.
    ASSERT_TRUE(parseHostOptions({}, &d, &error));
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    // Without --frames the count is -1, a value that cannot be given on the command line: the
    // refused cases below include "--frames -1".
    EXPECT_EQ(d.frames, -1);
    EXPECT_DOUBLE_EQ(d.dt, 1.0 / 30);
    EXPECT_FALSE(d.realtime);
    EXPECT_EQ(d.onScriptError, vorn::host::ScriptErrorPolicy::kRestart);

    HostOptions o;
    // The list mixes the two spellings, a value as the next argument and a value after an equals
    // sign. Options that may be repeated appear once in each spelling, so both must add to the
    // same list.
    ASSERT_TRUE(parseHostOptions({"--package",
                                  "/p.zip",
                                  "--writable=/w",
                                  "--size",
                                  "800x480",
                                  "--frames",
                                  "90",
                                  "--dt",
                                  "0.05",
                                  "--realtime",
                                  "--screenshot-every",
                                  "30",
                                  "--screenshot-dir",
                                  "/s",
                                  "--screenshot-at",
                                  "5:/a.png",
                                  "--screenshot-at=7:b:c.png",
                                  "--memory-at",
                                  "1000",
                                  "--memory-at=20000",
                                  "--input",
                                  "in.txt",
                                  "--version-url",
                                  "http://h/version.php?a=b",
                                  "--content-key",
                                  "abababababababababababababababababababababababababababababababab",
                                  "--lang",
                                  "kr",
                                  "--library",
                                  "/l.so",
                                  "--class-path",
                                  "/d.jar",
                                  "--device",
                                  "phone.properties",
                                  "--java-option",
                                  "-Dvorn.deviceModel=A=B",
                                  "--java-option=-Xmx64m",
                                  "--on-script-error",
                                  "stop"},
                                 &o, &error))
        << error;
    EXPECT_EQ(o.packagePath, "/p.zip");
    EXPECT_EQ(o.writableDir, "/w");
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.frames, 90);
    EXPECT_DOUBLE_EQ(o.dt, 0.05);
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.screenshotEvery, 30);
    EXPECT_EQ(o.screenshotDir, "/s");
    // Stops the test when the count is wrong, because the lines below index into the list.
    ASSERT_EQ(o.screenshotsAt.size(), 2u);
    EXPECT_EQ(o.screenshotsAt[0].frame, 5);
    EXPECT_EQ(o.screenshotsAt[0].file, "/a.png");
    EXPECT_EQ(o.screenshotsAt[1].frame, 7);
    // The argument was "7:b:c.png": the frame ends at the first colon, and later colons belong to
    // the file name.
    EXPECT_EQ(o.screenshotsAt[1].file, "b:c.png");
    EXPECT_EQ(o.memoryAt, (std::vector<int>{1000, 20000}));
    EXPECT_EQ(o.inputFile, "in.txt");
    // The value holds an equals sign of its own. Only the one that joins an option to its value
    // may be split on, as the first Java option, with its second equals sign in "A=B", shows too.
    EXPECT_EQ(o.versionUrl, "http://h/version.php?a=b");
    EXPECT_EQ(o.contentKey, "abababababababababababababababababababababababababababababababab");
    EXPECT_EQ(o.languageCode, "kr");
    EXPECT_EQ(o.libraryPath, "/l.so");
    EXPECT_EQ(o.classPath, "/d.jar");
    EXPECT_EQ(o.deviceProfile, "phone.properties");
    EXPECT_EQ(o.javaOptions, (std::vector<std::string>{"-Dvorn.deviceModel=A=B", "-Xmx64m"})) << "in order";
    EXPECT_EQ(o.onScriptError, vorn::host::ScriptErrorPolicy::kStop);
}

TEST(HostOptions, WindowWatchScreenChecksAndTheConsolePort) {
    HostOptions d;
    std::string error;
    ASSERT_TRUE(parseHostOptions({}, &d, &error));
    EXPECT_FALSE(d.window);
    EXPECT_FALSE(d.watch);
    EXPECT_FALSE(d.showFps);
    EXPECT_FALSE(d.logAudio);
    // dtGiven tells whether --dt was on the command line. The value of dt alone could not show it,
    // since a caller may pass the default step explicitly.
    EXPECT_FALSE(d.dtGiven);
    EXPECT_EQ(d.consolePort, -1) << "the library's own default";
    EXPECT_TRUE(d.expectations.empty());

    HostOptions o;
    // The three expectations use the three lengths of the form: frame and file, then a tolerance,
    // then a count of allowed pixels. The second has a colon inside its path, so "60:c:/b.png:5"
    // must give the file "c:/b.png" and the tolerance 5, not a file called "c".
    ASSERT_TRUE(parseHostOptions(
        {"--window", "--watch", "--show-fps", "--log-audio", "--dt", "0.04", "--console-port", "0", "--expect",
         "30:shots/a.png", "--expect=60:c:/b.png:5", "--expect", "90:d.png:0:12", "--update-golden"},
        &o, &error))
        << error;
    EXPECT_TRUE(o.window);
    EXPECT_TRUE(o.watch);
    EXPECT_TRUE(o.showFps);
    EXPECT_TRUE(o.logAudio);
    EXPECT_TRUE(o.dtGiven);
    EXPECT_TRUE(o.updateGolden);
    // Port 0 is a given value and stays distinct from -1, which stands for no choice made.
    EXPECT_EQ(o.consolePort, 0);
    ASSERT_EQ(o.expectations.size(), 3u);
    // Fields left out of the argument take their defaults here: "30:shots/a.png" gives a tolerance
    // of 2 and no pixels allowed.
    const struct {
        int frame;
        const char* golden;
        int tolerance;
        long pixels;
    } expected[] = {{30, "shots/a.png", 2, 0}, {60, "c:/b.png", 5, 0}, {90, "d.png", 0, 12}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].golden);
        EXPECT_EQ(o.expectations[i].frame, expected[i].frame);
        EXPECT_EQ(o.expectations[i].golden, expected[i].golden);
        EXPECT_EQ(o.expectations[i].tolerance, expected[i].tolerance);
        EXPECT_EQ(o.expectations[i].pixelsAllowed, expected[i].pixels);
    }
}

TEST(HostOptions, BadCommandLinesAreRefusedNamingTheOption) {
    // Many cases lie just outside a range: frame 0 for a screenshot where 1 is the first frame,
    // port 65536, tolerance 256, and a key with 63 good digits and one letter that is not
    // hexadecimal. The last two are wrong only as a combination: updating golden images with no
    // expectation to update, and expecting a picture at frame 11 of a run of 10.
    const std::vector<std::vector<std::string>> cases = {
        {"--size", "1280"},
        {"--size", "0x720"},
        {"--size", "1280x-1"},
        {"--size", "99999x10"},
        {"--size", "12x34x"},
        {"--frames", "-1"},
        {"--frames", "ten"},
        {"--dt", "0"},
        {"--dt", "-0.1"},
        {"--dt", "inf"},
        {"--screenshot-every", "0"},
        {"--screenshot-at", "5"},
        {"--screenshot-at", "0:a.png"},
        {"--screenshot-at", "5:"},
        {"--memory-at", "0"},
        {"--memory-at", "1k"},
        {"--package"},
        {"--package="},
        {"--bogus"},
        {"extra"},
        {"--device"},
        {"--java-option"},
        {"--java-option", "vorn.x=1"},
        {"--java-option=-"},
        {"--on-script-error", "ignore"},
        {"--on-script-error"},
        {"--content-key", "abc"},
        {"--content-key", std::string(63, 'a') + "g"},
        {"--console-port", "65536"},
        {"--console-port", "-1"},
        {"--expect", "60"},
        {"--expect", "0:a.png"},
        {"--expect", "60:"},
        {"--expect", "60:a.png:256"},
        {"--update-golden"},
        {"--frames", "10", "--expect", "11:a.png"},
    };
    for (const auto& args : cases) {
        // The trace shows at most the first two arguments, which is enough to tell the cases
        // apart.
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        HostOptions o;
        std::string error;
        // The options object is new for each case, so nothing a refused line may have stored
        // reaches the next one.
        EXPECT_FALSE(parseHostOptions(args, &o, &error));
        // The option at fault is the last one named.
        std::string name = args.size() > 2 ? args[2] : args[0].substr(0, args[0].find('='));
        // For "--package=" the name searched for is "--package", cut before the equals sign. In
        // the one case with four arguments it is the third, "--expect", since "--frames 10" is
        // right in itself.
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST(HostOptions, BadValuesAreQuotedOnOneLine) {
    // The whole message is compared. Control bytes come back as a backslash, an x and two digits,
    // so the bell byte in "64\ax36" is printed as \x07 followed by the "x36" that was there. Raw,
    // an escape sequence could recolour the terminal and a carriage return could overwrite the
    // line.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frames", "\x1b[31m5"}, "--frames: a frame count (0 or more), got '\\x1b[31m5'"},
        {{"--size=64\ax36"}, "--size: WIDTHxHEIGHT in pixels (1 to 16384), got '64\\x07x36'"},
        {{"--bogus\r"}, "unknown option '--bogus\\x0d'"},
    };
    for (const auto& [args, expected] : cases) {
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parseHostOptions(args, &o, &error));
        EXPECT_EQ(error, expected);
    }
}

}  // namespace
