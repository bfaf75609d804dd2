// vorn-host end to end: the built runner, library and jar, run as a separate process.
#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/host_run_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_fixture.h"

namespace fs = std::filesystem;
using vorn::test::colorNear;
using vorn::test::countOf;
using vorn::test::HostResult;
using vorn::test::HostRun;
using vorn::test::kPatchScript;
using vorn::test::Png;
using vorn::test::readFile;
using vorn::test::readPng;

namespace {

// The red, blue and background colours that kMainScript passes to its layers; the box turns blue
// when the script gets the notification "blue".
const ve::Color4B kRed(230, 26, 26, 255), kBlue(26, 77, 230, 255), kBackground(20, 20, 31, 255);

// At 640x360 the design is 1280x720: half a pixel per point, the box at pixels 50..150 x 130..230.
void expectScene(const Png& png, ve::Color4B boxColor) {
    // A failed ASSERT leaves this helper before any pixel is read, which keeps at() inside the
    // picture when the size is wrong. The calling test itself goes on.
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 360);
    EXPECT_TRUE(colorNear(png.at(100, 180), boxColor, 3));
    // This point and the next lie two pixels inside opposite corners of the box, so they also
    // catch a box that is too small or shifted, which its middle would not show.
    EXPECT_TRUE(colorNear(png.at(52, 132), boxColor, 3));
    EXPECT_TRUE(colorNear(png.at(148, 228), boxColor, 3));
    EXPECT_TRUE(colorNear(png.at(20, 20), kBackground, 3));
    EXPECT_TRUE(colorNear(png.at(100, 300), kBackground, 3)) << "below the box";
    EXPECT_TRUE(colorNear(png.at(300, 180), kBackground, 3)) << "right of the box";
}

TEST_F(HostRun, DrawsTheDemoSceneAndWritesScreenshots) {
    // The single screenshot goes beside the shots directory, not into it, so the count of files
    // further down sees only those made by --screenshot-every.
    const fs::path shots = m_dir / "shots", at = m_dir / "at-5.png";
    HostResult r = run({"--frames", "6", "--size", "640x360", "--package", package(), "--screenshot-every", "3",
                        "--screenshot-dir", shots.string(), "--screenshot-at", "5:" + at.string(), "--memory-at", "2",
                        "--memory-at", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The runner prints the folder as a resolved absolute path, so the expected path is resolved
    // as well before they are compared.
    EXPECT_EQ(r.lastOutLine(), fs::canonical(shots).string());
    // A JVM and llvmpipe are resident: tens of megabytes at least.
    const std::vector<std::string> memory = r.lines(r.err, "vorn-host: frame ");
    // At least five digits for the resident size means 10000 kB or more. The other numbers depend
    // on the machine, so only their form is checked.
    const std::regex report(
        "vorn-host: frame [26]: resident ([0-9]{5,}) kB; malloc: in use [0-9]+ kB, free in "
        "arenas [0-9]+ kB, mmap [0-9]+ kB");
    ASSERT_EQ(memory.size(), 2u) << r.err;
    EXPECT_TRUE(std::regex_match(memory[0], report)) << memory[0];
    EXPECT_EQ(memory[0].rfind("vorn-host: frame 2: ", 0), 0u) << memory[0];
    EXPECT_TRUE(std::regex_match(memory[1], report)) << memory[1];
    EXPECT_EQ(memory[1].rfind("vorn-host: frame 6: ", 0), 0u) << memory[1];
    EXPECT_TRUE(fs::exists(shots / "frame-00003.png"));
    EXPECT_TRUE(fs::exists(shots / "frame-00006.png"));
    // Frames 3 and 6 are the multiples of 3 in a run of six, so exactly two files may be here. A
    // picture written for any other frame would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 2);

    Png png;
    ASSERT_TRUE(readPng(at, &png));
    expectScene(png, kRed);
}

TEST_F(HostRun, EventsReachJavaBeforeTheirFrameInTheDevicesOrder) {
    // The number at the start of a line is the frame the event belongs to, and events for one
    // frame keep the order of their lines. The text event carries escaped quotes and an escaped
    // newline, to show that it arrives unescaped as one string. The last event is for frame 9 of a
    // run that ends after 4.
    const fs::path input = write("input.txt",
                                 "# every kind once\n"
                                 "1 touch began 1 10 20\n"
                                 "2 key back\n"
                                 "2 text \"a \\\"b\\\"\\nc\"\n"
                                 "3 context-loss\n"
                                 "3 pause\n"
                                 "4 resume\n"
                                 "4 reachability\n"
                                 "4 notification \"blue\"\n"
                                 "4 accel 0 0 1\n"
                                 "9 key menu\n");  // after the last frame: never sent
    const fs::path after = m_dir / "after.png";
    HostResult r =
        run({"--frames", "4", "--dt", "0.05", "--size", "640x360", "--package", package(), "--input", input.string(),
             "--class-path", VORN_HOST_GLUE_DOUBLES, "--screenshot-at", "4:" + after.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole list is compared, so a missing, extra or misplaced call fails. For frame 2 the key
    // and the text come before that frame's onDrawFrame; the 4 in onKey is Android's code for the
    // back key. Frame 3 is still drawn after onPause, and the resume comes ahead of frame 4.
    EXPECT_EQ(r.lines(r.err, "java: "),
              (std::vector<std::string>{
                  "java: GameActivity.loadGameLibrary",
                  "java: Renderer.onSurfaceCreated",
                  "java: Renderer.onSurfaceChanged 640 360",
                  "java: Renderer.onTouch 0 1 10.0 20.0",
                  "java: Renderer.onDrawFrame 0.05",
                  "java: Renderer.onKey 4",
                  "java: Renderer.onText [a \"b\"\\nc]",
                  "java: Renderer.onDrawFrame 0.05",
                  // a new context: created, then its size, as the device's renderer reports it
                  "java: Renderer.onSurfaceCreated",
                  "java: Renderer.onSurfaceChanged 640 360",
                  "java: Renderer.onPause",
                  "java: Renderer.onDrawFrame 0.05",
                  "java: Renderer.onResume",
                  "java: Renderer.onConnectivityChanged",
                  "java: GameActivity.onNotification [blue]",
                  "java: Renderer.onAccelerometer 0.0 0.0 1.0",
                  "java: Renderer.onDrawFrame 0.05",
              }))
        << r.err;
    // The application got the lifecycle calls once started.
    for (const char* line :
         {"enter background", "enter foreground", "reachability changed", "received remote notification"})
        EXPECT_NE(r.err.find(std::string("\n") + line + "\n"), std::string::npos) << line;

    // The scripts got them too, texts unchanged, and drew the change in the new context.
    EXPECT_EQ(r.lines(r.out, "script: "),
              (std::vector<std::string>{"script: background", "script: foreground", "script: reachability",
                                        "script: notification [blue]"}))
        << r.out;
    Png png;
    // The picture is of frame 4, the frame the notification arrived before. The blue box in it
    // shows that the script's change was drawn at once, and that the scene survived the context
    // lost at frame 3.
    ASSERT_TRUE(readPng(after, &png));
    expectScene(png, kBlue);
}

TEST_F(HostRun, ExitsWithTheStatusTheProcessAsksForAndStillNamesTheFolderLast) {
    const fs::path shots = m_dir / "shots";
    // The environment variable holds "2:7", a frame and a status: the process is to end at frame 2
    // with status 7, well before the ten frames asked for.
    HostResult r = run({"--frames", "10", "--size", "64x36", "--screenshot-every", "1", "--screenshot-dir",
                        shots.string(), "--class-path", VORN_HOST_GLUE_DOUBLES},
                       {{"VORN_TEST_EXIT_AT_FRAME", "2:7"}});
    // The status must be the one the process asked for, unchanged by the runner, even though the
    // run was cut short.
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(r.lastOutLine(), fs::canonical(shots).string());
    EXPECT_TRUE(fs::exists(shots / "frame-00001.png"));
    // Frame 1 was finished and has its picture. The exit comes at frame 2 before a screenshot of
    // it is written, so that file must not exist.
    EXPECT_FALSE(fs::exists(shots / "frame-00002.png"));
}

// The Java layer's device profile reaches the scripts; answers come back at the next frame.
TEST_F(HostRun, TheDeviceProfileReachesTheScriptsAndAnswersComeBackAtTheNextFrame) {
    fs::create_directories(m_dir / "bridge");
    std::ofstream(m_dir / "bridge" / "PatchScene.lua") << kPatchScript;
    // The script prints "asked" after its two requests. If the text message were answered inside
    // the call, "sms" would be printed first, so the order of the lines tells whether the answer
    // waited for a later frame.
    std::ofstream(m_dir / "bridge" / "main.lua") << R"(
print("script: " .. VornFriends.GetDeviceModel() .. " / " .. VornFriends.GetOSVersion() ..
      " kakao=" .. tostring(VornFriends.kakao) .. " vorn=" .. tostring(VornFriends.vorn))
function VornFriends.OnSendSMSResult(ok) print("script: sms " .. tostring(ok)) end
VornFriends.SendSMS("010-1234", "hi")
VornFriends.StartWebPage("http://example.com/news")
print("script: asked")
function Update() return 0 end
)";
    // The profile sets three values and leaves out the system version, which the script must still
    // get from the defaults. The package name decides which of the two flags the script sees as
    // true.
    const fs::path profile = write("phone.properties",
                                   "packageName=com.example.game4kakao\n"
                                   "deviceModel=Test Phone\n"
                                   "sendSMSResult=false\n");
    HostResult r = run(
        {"--frames", "4", "--size", "64x36", "--package", (m_dir / "bridge").string(), "--device", profile.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(r.out, "script: "),
              (std::vector<std::string>{"script: Test Phone / Android 4.4.2 kakao=true vorn=false", "script: asked",
                                        "script: sms false"}))
        << r.out;
    // The page is not opened but reported on standard error. The newline at the front of the
    // searched text makes sure the report starts a line of its own.
    EXPECT_NE(r.err.find("\nVornFriends: startWebPage http://example.com/news\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(m_dir / "writable" / "device.properties")) << "another profile was named";

    // Without --device the default profile is written into the writable directory.
    r = run({"--frames", "4", "--size", "64x36", "--package", (m_dir / "bridge").string()});
    // The second run reuses the writable directory, which so far has no profile in it. The default
    // device's model and flags in the output, and the package name in the new file, show that one
    // was written and used.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("script: Vorn Devphone 1 / Android 4.4.2 kakao=false vorn=true"), std::string::npos) << r.out;
    EXPECT_NE(readFile(m_dir / "writable" / "device.properties").find("\npackageName=com.vornstudio.game\n"),
              std::string::npos);
}

// A touch screen in a script package of its own: a root touch node holding an "ok" button
// (a nine-slice idle image) among plain touch nodes, a proxy watching the button, and a
// modal type-3 dialog that the first click opens and an outside touch closes. Every script
// function prints what it got. World = 2 x view pixels at 640x360 (a 1280x720 design).
const char* kTouchMain = R"(
local scene = Scene:create()
scene:addChild(LayerColor:create({r = 20, g = 20, b = 31, a = 255}))
local lamp = LayerColor:create({r = 230, g = 26, b = 26, a = 255}, 160, 160)
lamp:setPosition(1000, 200)
scene:addChild(lamp)

local root = TouchNode:touchNode()
root:setContentSize(1280, 720)
scene:addChild(root)
root:addChild(TouchNode:touchNode())
local ok = Button:itemFromFilePath('ui/ok.8.8.16.16.stretch.png', 'ui/ok_pressed.png')
ok:setPosition(200, 200)
ok:setContentSize(128, 128)
ok:setTag(7)
ok:setIsEnabled(true)
root:addChild(ok)
local plain = TouchNode:touchNode()
plain:setContentSize(1280, 720)
root:addChild(plain)

local panel, clicks = nil, 0
local function closeDialog()
  DialogHelper.onClose(panel)
  panel:removeFromParent()
  panel = nil
  print('script: dialog closed')
end
local function openDialog()
  panel = TouchNode:touchNode()
  panel:setPosition(440, 210)
  panel:setContentSize(400, 300)
  panel:addChild(LayerColor:create({r = 60, g = 60, b = 160, a = 255}, 400, 300))
  local inner = Button:itemFromFilePath('ui/inner.png')
  inner:setPosition(150, 50)
  inner:setContentSize(100, 60)
  inner:setTag(8)
  inner:setIsEnabled(true)
  inner:registerClickHandler(function(tag) print('script: click ' .. tag) end)
  panel:addChild(inner)
  scene:addChild(panel)
  DialogHelper.onOpen(panel, 3, function(what)
    print('script: dialog outside ' .. what)
    closeDialog()
  end)
  print('script: dialog opened')
end

ok:registerSelectedHandler(function(pressed) print('script: selected ' .. tostring(pressed)) end)
ok:registerClickHandler(function(tag)
  print('script: click ' .. tag)
  clicks = clicks + 1
  if clicks == 1 then openDialog() else
    lamp:setColor({r = 26, g = 204, b = 51})
    print('script: lamp green')
  end
end)
local dispatcher = VornTouchDispatcher:sharedDispatcher()
dispatcher:addHandler(root)
local proxy = VornTouchProxy:proxyWithSubject(ok)
proxy:registerScriptListener(function(what) print('script: proxy touched ' .. what) end)
dispatcher:addHandler(proxy)

Director:getInstance():replaceScene(scene)
function Update() return 0 end
)";

// Makes a PNG file of one colour, for pictures the test packages need. The bytes are copied by
// range into the string, so zero bytes inside the file do not end it early.
std::string solidPng(int w, int h, ve::Color4B c) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
    const std::vector<uint8_t> bytes = vorn::test::encodeRgbaPng(w, h, px);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(HostRun, TouchesReachWidgetsProxiesAndDialogsFromTheInputFile) {
    const fs::path pkg = m_dir / "touch-package";
    fs::create_directories(pkg / "ui");
    std::ofstream(pkg / "PatchScene.lua") << kPatchScript;
    std::ofstream(pkg / "main.lua") << kTouchMain;
    // The panel and lamp colours repeat the ones in the script above. The yellow is used for the
    // idle image only, so a yellow pixel shows which image the button drew.
    const ve::Color4B yellow(240, 200, 40, 255), panelBlue(60, 60, 160, 255), green(26, 204, 51, 255);
    std::ofstream(pkg / "ui" / "ok.8.8.16.16.stretch.png", std::ios::binary) << solidPng(32, 32, yellow);
    // The pressed image is white, unlike the yellow idle one, so a button stuck in its pressed
    // state would show in the later screenshots.
    std::ofstream(pkg / "ui" / "ok_pressed.png", std::ios::binary) << solidPng(32, 32, ve::Color4B(255, 255, 255, 255));
    std::ofstream(pkg / "ui" / "inner.png", std::ios::binary) << solidPng(100, 60, ve::Color4B(200, 200, 200, 255));

    // View pixels: ok at (132, 228), the dialog's button at (320, 215), far away at (600, 20).
    const fs::path input = write("touches.txt",
                                 "5 touch began 1 132 228\n"
                                 "6 touch ended 1 134 226\n"
                                 "9 touch began 2 320 215\n"
                                 "10 touch ended 2 320 215\n"
                                 "# on ok while the dialog is open: it closes and the touch goes on\n"
                                 "12 touch began 3 132 228\n"
                                 "13 touch ended 3 132 228\n"
                                 "# pressed, slid away, released: no click\n"
                                 "15 touch began 4 132 228\n"
                                 "16 touch moved 4 600 20\n"
                                 "17 touch ended 4 600 20\n");
    // Frame 8 falls between the click that opens the dialog, at frame 6, and the next touch at
    // frame 9. Frame 18 comes after the last touch has ended.
    const fs::path open = m_dir / "open.png", closed = m_dir / "closed.png";
    HostResult r = run({"--frames", "18", "--size", "640x360", "--package", pkg.string(), "--input", input.string(),
                        "--screenshot-at", "8:" + open.string(), "--screenshot-at", "18:" + closed.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The order is checked as well as the content. The third touch first closes the dialog and
    // then, still the same touch, presses the button beneath; as the second click on that button
    // it lights the lamp instead of opening the dialog again.
    EXPECT_EQ(r.lines(r.out, "script: "), (std::vector<std::string>{
                                              "script: selected true",
                                              "script: selected false",
                                              "script: click 7",
                                              "script: dialog opened",
                                              "script: proxy touched 0",
                                              "script: click 8",  // inside the dialog: nothing beneath reacts
                                              "script: dialog outside 0",
                                              "script: dialog closed",
                                              "script: selected true",
                                              "script: selected false",
                                              "script: click 7",
                                              "script: lamp green",
                                              "script: proxy touched 0",
                                              // a button answers every release it holds with true, so the proxy reports
                                              // the slid-away touch as completed although it made no click
                                              "script: selected true",
                                              "script: selected false",
                                              "script: proxy touched 0",
                                          }))
        << r.out << r.err;

    Png before, after;
    ASSERT_TRUE(readPng(open, &before));
    ASSERT_TRUE(readPng(closed, &after));
    // This pixel is world (640, 360), the middle of the panel. It lies above the dialog's button,
    // which ends at 320, so the panel's own colour shows.
    EXPECT_TRUE(colorNear(before.at(320, 180), panelBlue, 3)) << "the dialog's panel";
    // View (540, 220) is world (1080, 280), the middle of the lamp, which is still red after one
    // click.
    EXPECT_TRUE(colorNear(before.at(540, 220), kRed, 3));
    EXPECT_TRUE(colorNear(before.at(132, 228), yellow, 3)) << "the idle image stretched over the button";
    // This is world (324, 324), four points inside the button's top right corner at (328, 328).
    // The image is only 32 pixels wide, so without stretching to 128 it would not reach this far.
    EXPECT_TRUE(colorNear(before.at(162, 198), yellow, 3));
    EXPECT_TRUE(colorNear(after.at(320, 180), kBackground, 3)) << "the dialog is gone";
    EXPECT_TRUE(colorNear(after.at(540, 220), green, 3)) << "the second click lit the lamp";
    EXPECT_TRUE(colorNear(after.at(132, 228), yellow, 3)) << "released";
}

// The input file's keys and accelerometer lines reach the scripts' keypad and accelerometer functions.
TEST_F(HostRun, TheBackAndMenuKeysAndTheAccelerometerReachTheScripts) {
    const fs::path pkg = m_dir / "keys";
    fs::create_directories(pkg);
    std::ofstream(pkg / "PatchScene.lua") << kPatchScript;
    // The handler prints a word for the two known keys and the raw value for anything else, so an
    // unexpected key would show up in the output. For the time only its sign is printed, since its
    // value is not fixed.
    std::ofstream(pkg / "main.lua") << R"(
VornKeypad:registerKeypadHandler(function(kind)
  print('script: key ' .. (kind == kTypeBackClicked and 'back' or kind == kTypeMenuClicked and 'menu' or kind))
end)
VornAccel:registerAccelHandler(function(x, y, z, t)
  print(string.format('script: accel %.2f %.2f %.2f %s', x, y, z, tostring(t > 0)))
end)
function Update() return 0 end
)";
    // The events start at frame 2, since main.lua has to run and register its handlers first. At
    // frame 3 the accelerometer line stands before the key, and the output must keep that order.
    const fs::path input = write("keys.txt", "2 key back\n3 accel 0.5 -1 0.25\n3 key menu\n");
    HostResult r = run({"--frames", "4", "--size", "64x36", "--package", pkg.string(), "--input", input.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(r.out, "script: "),
              (std::vector<std::string>{"script: key back", "script: accel 0.50 -1.00 0.25 true", "script: key menu"}))
        << r.out << r.err;
}

// One command line the host must turn down, with the exit status and the words that explain it.
struct BadRun {
    const char* name;
    std::vector<std::string> args;
    int status;          // 0: any failure
    std::string reason;  // part of standard error
};

TEST_F(HostRun, BadInvocationsFailNamingTheProblem) {
    const fs::path input = write("bad.txt", "1 pause\n\n2 touch began 1 100\n");
    const fs::path notALibrary = write("not-a-library.so", "text");
    // Status 2 goes with problems in what the runner was given, such as options and named files
    // that are missing. Status 1 goes with failures met later, when Java loads the library or a
    // picture is written. The malformed line is for frame 2 of a run of one frame, so the input
    // file has to be checked as a whole, not frame by frame.
    const BadRun cases[] = {
        {"malformed input line", {"--frames", "1", "--input", input.string()}, 2, input.string() + ":3: "},
        {"missing input file", {"--input", (m_dir / "none.txt").string()}, 2, "cannot open the input file"},
        {"bad option value", {"--size", "1280"}, 2, "--size"},
        {"missing library", {"--library", "/nonexistent/libvorngame.so"}, 2, "no game library at"},
        {"not a library", {"--frames", "1", "--library", notALibrary.string()}, 1, "UnsatisfiedLinkError"},
        {"missing package", {"--package", (m_dir / "none").string()}, 2, "no package at"},
        {"missing device profile", {"--device", (m_dir / "none.properties").string()}, 2, "no device profile at"},
        {"unwritable screenshot",
         {"--frames", "1", "--size", "64x36", "--screenshot-at", "1:/nonexistent/dir/x.png"},
         1,
         "screenshot /nonexistent/dir/x.png not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The reason is looked for as a part of standard error, because other messages may stand
        // around it.
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// One profile for both Java layers: the bridge and the SDK see the same device, the SDK finds its
// client data there, and a --java-option override reaches both.
TEST_F(HostRun, TheBridgeAndTheSdkShareTheDeviceProfile) {
    fs::create_directories(m_dir / "shared");
    std::ofstream(m_dir / "shared" / "PatchScene.lua") << kPatchScript;
    // The script asks the bridge and the SDK for the same two values and prints them on one line,
    // so a difference between the two layers shows side by side.
    std::ofstream(m_dir / "shared" / "main.lua") << R"(
print("script: bridge " .. VornFriends.GetDeviceModel() .. " " .. VornFriends.GetDeviceId() ..
      ", sdk " .. VornSDK.getDeviceModel() .. " " .. VornSDK.getDeviceId())
print("script: init " .. tostring(VornSDK.initSDK()))
function Update() return 0 end
)";
    const fs::path json = write("client.json", R"({"gameid": "31", "clientkey": "k31"})");
    const fs::path clientData = m_dir / "clientdata.txt";
    // The tool writes the client data to its standard output, so a shell is needed for the
    // redirection. The paths are not quoted and therefore must not contain spaces.
    const std::string make = std::string(VORN_CLIENTDATA_EXE) + " " + json.string() + " > " + clientData.string();
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // The profile holds the path of the client data next to the device's values, so one file
    // serves both layers.
    const fs::path profile = write(
        "phone.properties", "deviceModel=Test Phone\ndeviceId=feed\nclientdata.file=" + clientData.string() + "\n");
    const std::vector<std::string> base = {
        "--frames", "2", "--size", "64x36", "--package", (m_dir / "shared").string(), "--device", profile.string()};

    // run() takes its arguments by value, so base stays unchanged and can be extended for the
    // second run.
    HostResult r = run(base);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines(r.out, "script: "),
              (std::vector<std::string>{"script: bridge Test Phone feed, sdk Test Phone feed", "script: init true"}))
        << r.out;
    // The id 31 comes from the JSON written above, so it shows that the SDK read the generated
    // client data and did not just report success.
    EXPECT_NE(r.err.find("[VORN] initSDK success! gameid:31"), std::string::npos) << r.err;

    std::vector<std::string> overridden = base;
    // The two overrides use different spellings of property names, "vorn.deviceModel" and the
    // dotted "vorn.device.id". Both must win over the profile's "Test Phone" and "feed". The space
    // in the model is no problem, since arguments go to the host without a shell.
    overridden.insert(overridden.end(), {"--java-option", "-Dvorn.deviceModel=Other Phone", "--java-option",
                                         "-Dvorn.device.id=older-name"});
    r = run(overridden);
    ASSERT_EQ(r.status, 0) << r.err;
    // The longer prefix leaves out the line about init, which this run does not check.
    EXPECT_EQ(r.lines(r.out, "script: bridge"),
              (std::vector<std::string>{"script: bridge Other Phone older-name, sdk Other Phone older-name"}))
        << r.out;
}

// The demo's text screen (demo/content/text_screen.lua with its pictures) in a package of its
// own, from frame 2, with one product: a list scrolled, a quest tapped, the piece dragged and a
// name typed into the dialog, all from the input file. Design = view at 1280x720, so world
// (x, y) is view (x, 720 - y).
TEST_F(HostRun, TheTextScreenScrollsDragsAndTakesANameFromTheInputFile) {
    const fs::path pkg = m_dir / "text-package";
    fs::create_directories(pkg / "ui");
    const fs::path demo = fs::path(VORN_SOURCE_DIR) / "demo" / "content";
    // The screen's script and pictures are copied from the demo, so the test runs the same files
    // as the demo does. Only the two starting scripts are its own.
    fs::copy_file(demo / "text_screen.lua", pkg / "text_screen.lua");
    for (const auto& picture : fs::directory_iterator(demo / "ui"))
        fs::copy_file(picture.path(), pkg / "ui" / picture.path().filename());
    std::ofstream(pkg / "PatchScene.lua") << kPatchScript;
    // The script creates an empty scene and hands it to the text screen with a fixed product list,
    // so what is shown does not depend on a shop.
    std::ofstream(pkg / "main.lua") << R"(
local scene = Scene:create()
Director:getInstance():replaceScene(scene)
local products = {{name = 'Starter Pack', price = '990', currency = 'JPY'}}
require('text_screen').start(scene, 2, nil, function() return products end)
function Update() return 0 end
)";
    // The finger goes from 386 to 266, which is 120 pixels, but the list is expected to move 108:
    // the way after the first step, 374 - 266. The piece follows its whole drag: its lower left
    // corner goes from world (980, 380) to (1040, 330), 60 right and 50 down. The field is touched
    // at view y 352, world 368, the middle of its place at 340 to 396 before the keyboard moves
    // the dialog up.
    const fs::path input = write("text.txt",
                                 "# Quest 3 (view 640, 386) pushed 120 pixels up: the list scrolls 108 points\n"
                                 "5 touch began 1 640 386\n"
                                 "6 touch moved 1 640 374\n"
                                 "7 touch moved 1 640 338\n"
                                 "8 touch moved 1 640 302\n"
                                 "9 touch moved 1 640 266\n"
                                 "10 touch ended 1 640 266\n"
                                 "# Quest 5, scrolled up to view y 430\n"
                                 "12 touch began 2 640 430\n"
                                 "13 touch ended 2 640 430\n"
                                 "# the piece (its middle at view 1040, 280) dragged 60 right, 50 down\n"
                                 "15 touch began 3 1040 280\n"
                                 "16 touch moved 3 1070 305\n"
                                 "17 touch moved 3 1100 330\n"
                                 "18 touch ended 3 1100 330\n"
                                 "# \"Your name\", then the dialog's field, the name and Done, then OK\n"
                                 "20 touch began 4 1110 535\n"
                                 "21 touch ended 4 1110 535\n"
                                 "23 touch began 5 640 352\n"
                                 "24 touch ended 5 640 352\n"
                                 "25 text \"Mina\"\n"
                                 "28 text \"\\n\"\n"
                                 "30 touch began 6 640 436\n"
                                 "31 touch ended 6 640 436\n");
    // Frame 27 comes after the name is typed at frame 25 and before the newline at 28 puts the
    // keyboard away, so the dialog is still moved up in that picture. Frame 32 is the last one,
    // after OK.
    const fs::path typing = m_dir / "typing.png", done = m_dir / "done.png";
    HostResult r = run({"--frames", "32", "--package", pkg.string(), "--input", input.string(), "--lang", "kr",
                        "--screenshot-at", "27:" + typing.string(), "--screenshot-at", "32:" + done.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // One line for each step, in order. The dialog reports its move with the keyboard before any
    // text, and the keyboard is gone before the name is accepted.
    EXPECT_EQ(r.lines(r.out, "text screen: "), (std::vector<std::string>{
                                                   "text screen: shown (kr)",
                                                   "text screen: list scrolled to 108",
                                                   "text screen: quest 5 chosen",
                                                   "text screen: piece dropped at 1040, 330",
                                                   "text screen: name dialog open",
                                                   "text screen: keyboard out, the dialog moved up",
                                                   "text screen: typed \"Mina\"",
                                                   "text screen: keyboard away",
                                                   "text screen: the name is Mina",
                                               }))
        << r.out << r.err;
    // One attach and one detach: the keyboard is asked for once, by the touch on the field, and is
    // not left open at the end.
    EXPECT_EQ(r.lines(r.err, "keyboard: "), (std::vector<std::string>{"keyboard: attached", "keyboard: detached"}));

    // These tests accept a range of colour and not an exact value, because the edges of letters
    // are blended with what lies behind them.
    auto dark = [](ve::Color4B c) { return c.r < 90 && c.g < 90 && c.b < 110; };
    auto teal = [](ve::Color4B c) { return c.r < 120 && c.g > 150 && c.b > 150; };
    // Counts the pixels of a rectangle that meet a condition. The right and bottom edges are not
    // included, so neighbouring rectangles do not share pixels.
    auto count = [](const Png& png, int x0, int y0, int x1, int y1, auto&& is) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += is(png.at(x, y)) ? 1 : 0;
        return n;
    };
    Png shot;
    ASSERT_TRUE(readPng(typing, &shot));
    // The field (world x 450..830) moved up by 0.75 x (720 - 56 / 2) - 340 = 179 to world y
    // 519..575: view rows 145..201, light, with the dark letters of "Mina" at its left end.
    EXPECT_TRUE(colorNear(shot.at(800, 173), ve::Color4B(235, 235, 240, 255), 3)) << "the field's box, moved up";
    // Counting dark pixels shows that letters were drawn without tying the test to their exact
    // shapes. The next line expects none further right, where a longer or misplaced text would
    // reach.
    EXPECT_GT(count(shot, 450, 150, 540, 196, dark), 100) << "the typed name";
    EXPECT_EQ(count(shot, 600, 150, 780, 196, dark), 0) << "nothing past it";

    ASSERT_TRUE(readPng(done, &shot));
    const ve::Color4B orange(240, 140, 30, 255);
    // View (1150, 340) is world (1150, 380). That is inside the piece's new place but right of its
    // old one, which ended at x 1100, so only a moved piece gives orange here.
    EXPECT_TRUE(colorNear(shot.at(1150, 340), orange, 3))
        << "the piece where it was dropped (world 1040..1160, 330..450)";
    // View (1000, 230) is world (1000, 490), inside the old place at 980 to 1100 by 380 to 500 and
    // left of the new one.
    EXPECT_FALSE(colorNear(shot.at(1000, 230), orange, 3)) << "and no longer where it was";
    // Quest 3 (contents 192..256) now at world 410..474; the gap below it at world 404.
    EXPECT_TRUE(teal(shot.at(520, 720 - 440))) << "a scrolled row";
    EXPECT_FALSE(teal(shot.at(520, 720 - 404))) << "the gap between two rows";
    // Left of the list, inside where the dialog was (world 380..900 x 230..490): the background again.
    EXPECT_TRUE(colorNear(shot.at(420, 720 - 300), ve::Color4B(24, 28, 44, 255), 3)) << "the dialog is gone";
    // The title: white letters with their reddish outline around them.
    auto white = [](ve::Color4B c) { return c.r > 240 && c.g > 240 && c.b > 240; };
    auto outline = [](ve::Color4B c) { return c.r > 120 && c.g < 90 && c.b < 90; };
    // The limits are minimum counts over the title's area, so small changes in how the letters are
    // drawn do not fail the test, while a missing fill or outline does.
    EXPECT_GT(count(shot, 300, 25, 980, 90, white), 2000);
    EXPECT_GT(count(shot, 300, 25, 980, 90, outline), 500);
}

}  // namespace

namespace {

// A game that fails as it starts restarts from its patch scene as on a device, but the runner
// ends the storm after five errors within ten seconds of game time, with the last error.
TEST_F(HostRun, AScriptErrorStormEndsWithinTheBound) {
    const std::string broken = packageWith("broken", "local function start() error('broken main') end\nstart()\n");
    // 3000 frames at the default step of 1/30 s are 100 s of game time. The script fails on each
    // start, so the run has to end through the limit on errors, long before the frame count.
    HostResult r = run({"--frames", "3000", "--size", "64x36", "--package", broken});
    EXPECT_EQ(r.status, 3) << r.err;
    // Each script error leaves one "lua dump:" in standard error, so counting them counts the
    // starts that failed.
    EXPECT_EQ(countOf(r.err, "lua dump:"), 5u) << "five restarts, then the end";
    // The script puts the failing function on its first line, hence the "main.lua:1" in the
    // message.
    const std::string stop = "5 script errors within 10 s of game time; the last one:\nmain.lua:1: broken main\n";
    EXPECT_NE(r.err.find(stop), std::string::npos) << r.err;
    // The traceback must name the script's own function as well as the call to error, so that the
    // report leads to the place in the script.
    EXPECT_NE(r.err.find("stack traceback:\n\t[C]: in function 'error'\n\tmain.lua:1: in function 'start'"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("vorn-host: frame "), std::string::npos);

    // With the stop policy the same package ends at its first error: one dump and no restart, but
    // the same status 3 as the storm.
    HostResult stopped = run({"--frames", "3000", "--size", "64x36", "--package", broken, "--on-script-error", "stop"});
    EXPECT_EQ(stopped.status, 3) << stopped.err;
    EXPECT_EQ(countOf(stopped.err, "lua dump:"), 1u);
    EXPECT_NE(stopped.err.find("stopping after a script error (--on-script-error stop); the last one:\nmain.lua:1: "
                               "broken main"),
              std::string::npos)
        << stopped.err;
}

// Errors further apart than the bound keep the game going, as on a device; a run of a set
// length that had any ends with status 3 instead of 0.
TEST_F(HostRun, ARunWithScriptErrorsEndsWithStatusThree) {
    // Fails on its first start only: the flag survives the restart in the user settings.
    const std::string once = packageWith("once", R"(
if not UserSettings:getBoolForKey('failedOnce') then
  UserSettings:setBoolForKey('failedOnce', true)
  error('first start fails')
end
print('script: started')
function Update() return 0 end
)");
    // The test's writable directory is new, so the flag is not set yet and the first start is sure
    // to fail. The rest of the 30 frames then run normally, but the status still reports the
    // error.
    HostResult r = run({"--frames", "30", "--size", "64x36", "--package", once});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(countOf(r.out, "script: started"), 1u) << "the restart started the game";
    EXPECT_NE(r.err.find("vorn-host: 1 script error in 30 frames; the last one:\nmain.lua:4: first start fails"),
              std::string::npos)
        << r.err;

    // One every three seconds: never five within ten.
    const std::string ticking = packageWith("ticking", R"(
Scheduler:scheduleScriptFunc(function() error('tick') end, 3)
function Update() return 0 end
)");
    // 400 frames at 1/30 s make about 13.3 s, room for errors near 3, 6, 9 and 12 s. Five errors
    // would span 12 s, more than the ten the limit looks at, so the run reaches its last frame.
    HostResult spaced = run({"--frames", "400", "--size", "64x36", "--package", ticking});
    EXPECT_EQ(spaced.status, 3) << spaced.err;
    EXPECT_EQ(countOf(spaced.err, "lua dump:"), 4u) << "errors at about 3, 6, 9 and 12 s of 13.3";
    EXPECT_NE(spaced.err.find("vorn-host: 4 script errors in 400 frames; the last one:\nmain.lua:2: tick"),
              std::string::npos)
        << spaced.err;
}

}  // namespace

namespace {

// The example game of the docs, as its page says to run it: one layer taking touches, a CallFunction
// and a settings entry, the count of walks kept from one run to the next.
TEST_F(HostRun, TheTapToWalkExamplePlaysAndKeepsItsCount) {
    const std::string example = VORN_SOURCE_DIR "/docs/examples/tap-to-walk";
    // The version address is a local port where no server is expected, so the patch check fails at
    // once and the test needs no network. The failure accounts for the first expected line, and
    // the game starts all the same. 180 frames at the default step are 6 s of play.
    const std::vector<std::string> args = {"--package", example, "--input",       example + "/input.txt",
                                           "--frames",  "180",   "--version-url", "http://127.0.0.1:1/version.php"};
    HostResult first = run(args);
    ASSERT_EQ(first.status, 0) << first.err;
    // Four walks begin but only three arrive. The tap for (640, 120) comes while the walk to (640,
    // 620) is still under way, so that walk is given up and must not be counted.
    const std::vector<std::string> walks = {
        "walking to (1000, 520)", "arrived: 1 walks so far", "walking to (200, 120)",   "arrived: 2 walks so far",
        "walking to (640, 620)",  "walking to (640, 120)",   "arrived: 3 walks so far",
    };
    std::vector<std::string> expected = {"patch: download error", "tap to walk: 0 walks so far"};
    expected.insert(expected.end(), walks.begin(), walks.end());
    // No prefix is given, so the whole standard output is compared, and one extra line would fail
    // the test.
    EXPECT_EQ(first.lines(first.out), expected) << first.err;

    // Both runs use the writable directory of this test, where the settings of the first are kept.
    // A host started with another directory would begin again at 0.
    HostResult second = run(args);
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_GE(second.lines(second.out).size(), 2u);
    EXPECT_EQ(second.lines(second.out)[1], "tap to walk: 3 walks so far");
}

}  // namespace
