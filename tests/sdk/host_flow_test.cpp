// SDK flows in vorn-host, as a game runs them: each run is a process of its own against one
// vorn-devserver. What a flow left in the desktop preference file is read back from the file
// after the process ended (through the desktop store's own reader in this test's JVM), and the
// next run starts as the flow left it. Then one run of every flow with known secrets, searched
// for in every log line, the preference file and the runner's output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/java_classes.h"
#include "tests/sdk/jvm_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

using VornSDK::java_classes::kPreferences;

// main.lua of every run: the SDK started in test mode, then the run's steps one after the other,
// each printing "flow: ..." lines; the process ends after the last.
const char kRunner[] = R"(
local scene = Scene:create()
local pump = Node:create()
pump:scheduleUpdate(function() VornSDK.updateCallbacks() end)
scene:addChild(pump)
Director:getInstance():replaceScene(scene)
function Update() return 0 end

function say(...)
  local parts = {}
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  print('flow: ' .. table.concat(parts, ' '))
end
local steps, current = {}, 0
function step(f) steps[#steps + 1] = f end
function nextStep()
  current = current + 1
  if steps[current] then steps[current](nextStep) else say('done') os.exit(0) end
end
function failed(what, done) return function(code, message) say(what, 'failed', code, message) done() end end
function succeeded(what, done) return function() say(what) done() end end
-- Half a second for what a step set off in the background (the push token after a login).
function pause(done)
  local deadline = VornSDK.getTimeOfDay() + 0.5
  local waiter = Node:create()
  waiter:scheduleUpdate(function()
    if deadline and VornSDK.getTimeOfDay() >= deadline then deadline = nil done() end
  end)
  scene:addChild(waiter)
end
function loggedIn(what, done)
  return function(uid) say(what, uid, 'type', VornSDK.getLoggedInAuthType()) done() end
end

say('init', VornSDK.initSDK())
VornSDK.setTestMode()
say('start', 'auto', VornSDK.isEnableAutoLogin(), 'agreed', VornSDK.isTermsAgreed())
)";

// Steps the flows are made of.
const char kGuestLogin[] =
    "step(function(done) VornSDK.login(false, VornAuthInfo.setGuest(), loggedIn('login', done), "
    "failed('login', done)) end)\n";
// Passes true and no auth info, so the account can come only from what an earlier run left behind.
// It prints "auto login", which tells its lines apart from a login with given credentials.
const char kAutoLogin[] =
    "step(function(done) VornSDK.login(true, nil, loggedIn('auto login', done), failed('auto login', done)) end)\n";
// The address and password here are repeated in the steps that add, log in, unregister and cancel,
// so a change to one of them has to be made in all of them.
const char kSignUp[] =
    "step(function(done) VornSDK.signupVorn(VornAuthInfo.setVorn('nora@example.com', 'pw-nora', 'Nora'), "
    "loggedIn('signup', done), failed('signup', done)) end)\n";
// Links the email to the account logged in by the step before, so it has to follow a login. The
// success line carries no uid or type; a row sees the new type at the next auto login, which
// prints type 1 instead of 0.
const char kAddEmail[] =
    "step(function(done) VornSDK.addAuth(VornAuthInfo.setVorn('nora@example.com', 'pw-nora', 'Nora'), "
    "succeeded('add email', done), failed('add email', done)) end)\n";
const char kLogout[] = "step(function(done) VornSDK.logout(succeeded('logout', done), failed('logout', done)) end)\n";
// agreeTerms() is called inside the checkTerms callback and its result is printed. In
// AgreedTermsStayAgreed it is true in the first run and false in the next, where the callback
// still runs although the server is not asked again.
const char kTerms[] =
    "step(function(done) VornSDK.checkTerms(function() say('terms agreed', VornSDK.agreeTerms()) done() end, "
    "failed('terms', done)) end)\n";
// Works without a callback: the result is printed at once and done() is called directly, so the
// next step starts in the same call.
const char kRemoveGuest[] =
    "step(function(done) say('guest removed', VornSDK.removeGuestInfoPermanently()) done() end)\n";
// Needs the account of kSignUp or kAddEmail to be logged in, since it hands over that account's
// password.
const char kUnregister[] =
    "step(function(done) VornSDK.unregister('pw-nora', succeeded('unregister', done), failed('unregister', done)) "
    "end)\n";
// Logs in with credentials instead of the stored state, so it also works in a run that starts
// after a logout.
const char kEmailLogin[] =
    "step(function(done) VornSDK.login(false, VornAuthInfo.setVorn('nora@example.com', 'pw-nora', ''), "
    "loggedIn('login', done), failed('login', done)) end)\n";
// Takes the credentials again because the login before it was refused: in its row kEmailLogin ends
// with -130 "unregistered", and this step then logs in as the same uid 10001.
const char kCancelUnregister[] =
    "step(function(done) VornSDK.loginCancelUnregister(VornAuthInfo.setVorn('nora@example.com', 'pw-nora', ''), "
    "loggedIn('cancel unregister', done), failed('cancel unregister', done)) end)\n";
// Hands the runner's pause itself to step(), so nextStep becomes its done. It goes last in a flow
// with background work, because the runner calls os.exit(0) right after the last step and would
// cut that work off.
const char kPause[] = "step(pause)\n";
// The good outcome arrives through the purchase callback, which therefore has to be set before
// purchaseCashProduct is called; the call itself takes only a failure handler. The second step
// then asks for the balance, which is 100 after one purchase of vorn.cash.100.
const char kPurchase[] = R"(
step(function(done)
  VornSDK.setPurchaseCashCallback(function(ok, r) say('purchase', ok, r.productid) done() end)
  VornSDK.purchaseCashProduct('vorn.cash.100', failed('purchase', done))
end)
step(function(done) VornSDK.getCashBalance(function(paid) say('paid', paid) done() end, failed('balance', done)) end)
)";

// A preference as a run left it: its text, "<none>", or "<set>" for a value the server made.
using Preferences = std::map<std::string, std::string>;

// One row of the table: a flow, what it must print and leave in the preference file, and a second
// run that starts from that file. Both runs share the profile, the server and the writable
// directory.
struct HostFlow {
    const char* name;
    std::vector<std::string> profile;  // extra -Dvorn. options of both runs
    std::string firstRun;
    // The complete list of "flow: " lines in order, compared for equality, so an extra, missing or
    // swapped line fails the row.
    std::vector<std::string> firstPrinted;
    // Only the keys named here are checked; other keys in the file are ignored.
    Preferences left;
    std::string nextRun;
    std::vector<std::string> nextPrinted;
    // Counted over both runs together, so {"terms", 1} says that the first run asked and the
    // second did not. The default lets a row leave it out.
    std::map<std::string, size_t> served = {};  // requests of these API endpoints over both runs
};

// Defined above the table on purpose: kHostFlows copies these strings while it is initialised, and
// globals of one source file are initialised in the order they are written.
const std::string kStart = "flow: init true";
// The start line of a run that finds no login and no agreed terms. It is also expected after a
// logout, an unregistration and a removed guest, which is how those rows show that nothing was
// left to log in with.
const std::string kFresh = "flow: start auto false agreed false";

// Every row gets a fresh server, so its first account is 10001; 10002 in
// GuestRemovedForGoodMakesANewGuest therefore proves that a second guest was made. The type
// printed after a uid is 0 for the guest and 1 for the email account. Stored values are compared
// to the character, including the newline in "1\n" after an email was linked.
const HostFlow kHostFlows[] = {
    {"GuestLoginIsAutomaticNextTime",
     {},
     kGuestLogin,
     {kStart, kFresh, "flow: login 10001 type 0", "flow: done"},
     {{"LastAuthType", "0"}, {"GuestID", "10001"}, {"GuestToken", "<set>"}, {"LastSessionStr", "<set>"}},
     kAutoLogin,
     {kStart, "flow: start auto true agreed false", "flow: auto login 10001 type 0", "flow: done"}},
    {"GuestWithALinkedEmailLogsInByItsSessionNextTime",
     {},
     std::string(kGuestLogin) + kAddEmail,
     {kStart, kFresh, "flow: login 10001 type 0", "flow: add email", "flow: done"},
     {{"LastAuthType", "1\n"}, {"GuestID", "<none>"}, {"GuestToken", "<none>"}, {"LastSessionStr", "<set>"}},
     kAutoLogin,
     {kStart, "flow: start auto true agreed false", "flow: auto login 10001 type 1", "flow: done"}},
    {"LogoutLeavesNothingToLogInWith",
     {"push.token=push-token-host"},
     std::string(kSignUp) + kTerms + kLogout,
     {kStart, kFresh, "flow: signup 10001 type 1", "flow: terms agreed true", "flow: logout", "flow: done"},
     {{"LastAuthType", "<none>"},
      {"LastSessionStr", "<none>"},
      {"TermsAgreed", "<none>"},
      {"Terms", "<set>"},
      {"LastTokenKey", "<none>"},
      {"LastTokenSent", "<none>"}},
     kEmailLogin,
     {kStart, kFresh, "flow: login 10001 type 1", "flow: done"}},
    {"AgreedTermsStayAgreed",
     {},
     kTerms,
     {kStart, kFresh, "flow: terms agreed true", "flow: done"},
     {{"Terms", "<set>"}, {"TermsLastUpdate", "<set>"}, {"TermsAgreed", "true"}},
     kTerms,
     {kStart, "flow: start auto false agreed true", "flow: terms agreed false", "flow: done"},
     {{"terms", 1}}},
    {"SentPushTokenIsNotSentAgain",
     {"push.token=push-token-host"},
     std::string(kGuestLogin) + kPause,
     {kStart, kFresh, "flow: login 10001 type 0", "flow: done"},
     {{"LastTokenKey", "push-token-host"}, {"LastTokenSent", "<set>"}},
     std::string(kAutoLogin) + kPause,
     {kStart, "flow: start auto true agreed false", "flow: auto login 10001 type 0", "flow: done"},
     {{"addtoken", 1}}},
    {"GuestRemovedForGoodMakesANewGuest",
     {},
     std::string(kGuestLogin) + kRemoveGuest,
     {kStart, kFresh, "flow: login 10001 type 0", "flow: guest removed true", "flow: done"},
     {{"GuestID", "<none>"}, {"GuestToken", "<none>"}, {"LastAuthType", "<none>"}, {"LastSessionStr", "<none>"}},
     kGuestLogin,
     {kStart, kFresh, "flow: login 10002 type 0", "flow: done"}},
    {"UnregisteredAccountIsCancelledNextTime",
     {},
     std::string(kSignUp) + kUnregister,
     {kStart, kFresh, "flow: signup 10001 type 1", "flow: unregister", "flow: done"},
     {{"LastAuthType", "<none>"}, {"LastSessionStr", "<none>"}},
     std::string(kEmailLogin) + kCancelUnregister,
     {kStart, kFresh, "flow: login failed -130 unregistered", "flow: cancel unregister 10001 type 1", "flow: done"}},
    {"PurchaseStaysCredited",
     {},
     std::string(kGuestLogin) + kPurchase,
     {kStart, kFresh, "flow: login 10001 type 0", "flow: purchase true vorn.cash.100", "flow: paid 100", "flow: done"},
     {{"LastAuthType", "0"}},
     std::string(kAutoLogin) +
         "step(function(done) VornSDK.getCashBalance(function(paid) say('paid', paid) done() end, "
         "failed('balance', done)) end)\n",
     {kStart, "flow: start auto true agreed false", "flow: auto login 10001 type 0", "flow: paid 100", "flow: done"}},
};

// Compares at the start of a line only: rfind with position 0 cannot match further in, so a log
// line that merely quotes the prefix is not taken. The lines come back in their order and without
// the newline, and a last line without one is included.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// Gives a test its own directory, server and client data. googletest builds a new fixture object
// for each test, so tests share no accounts or preferences, while the runs within one test share
// all of it.
class HostFlows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The root has to exist before the server is started on it.
        fs::create_directories(dir.path() + "root");
        // A failed ASSERT in SetUp keeps the test body from running, so no run is tried against a
        // server that is not there. The same client key goes to the server and into the client
        // data below.
        ASSERT_TRUE(server.Start({"--root", dir.path() + "root", "--client-key", clientKey}, &error)) << error;
        // Read after Start, when the server's address is known.
        api = server.Url() + "api";
        // devurl is what setTestMode() in the runner switches to, so the SDK's requests go to this
        // server and not to the built-in test address.
        clientData =
            clientDataFor(R"({"gameid": "1", "clientkey": ")" + clientKey + R"(", "devurl": ")" + api + R"("})");
        fs::create_directories(dir.path() + "package");
        // Written once for all runs of the test, unlike main.lua, which runHost replaces each
        // time.
        dir.write("package/PatchScene.lua", "function Update() return 1 end\n");
    }

    // One vorn-host run of `steps` with the runner above; its output. The run ends itself after
    // its last step (a frame limit raced the server's answers on a busy machine); the tool's time
    // limit bounds a step that never answers. Frames at real time leave the cores to the server.
    ToolRun runHost(const std::string& steps, const std::vector<std::string>& profile) {
        // The order matters: the runner defines step() and the helpers, the steps fill the list,
        // and the closing nextStep() starts the first one. The file is overwritten, so a second
        // run carries nothing over from the first run's script.
        dir.write("package/main.lua", std::string(kRunner) + steps + "nextStep()\n");
        // The writable directory is the same for each run of a test, and that is what carries the
        // preferences from one run to the next. The client data travels as a Java system property,
        // vorn.clientdata.
        std::vector<std::string> argv = {BinaryPath("vorn-host"),
                                         "--package",
                                         dir.path() + "package",
                                         "--writable",
                                         writable(),
                                         "--size",
                                         "64x36",
                                         "--on-script-error",
                                         "stop",
                                         "--realtime",
                                         "--console-port",
                                         "0",
                                         "--version-url",
                                         server.Url() + "version.php",
                                         "--java-option",
                                         "-Dvorn.clientdata=" + clientData};
        // Each option needs its own --java-option in front: "push.token=push-token-host" becomes
        // the two arguments "--java-option" and "-Dvorn.push.token=push-token-host".
        for (const auto& option : profile) argv.insert(argv.end(), {"--java-option", "-Dvorn." + option});
        ToolRun run = RunTool(argv, 60);
        // Not fatal, so the run is still returned and the caller's comparison of the printed lines
        // shows at which step it stopped.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run;
    }

    // Has no slash at the end; the tests and the Lua steps add "/name" themselves.
    std::string writable() const { return dir.path() + "writable"; }

    // Requests the API logged for an endpoint: "api NAME (uid N): ..." or "api NAME: ...".
    size_t serverCalls(const std::string& endpoint) const {
        // The character after the name is part of the prefix, so "terms" does not count an
        // endpoint whose name merely begins with it. A line can match just one of the two forms,
        // so the sum counts none twice.
        return linesStartingWith(server.Log(), "[devserver] api " + endpoint + " (").size() +
               linesStartingWith(server.Log(), "[devserver] api " + endpoint + ":").size();
    }

    // The preference file of the writable directory, read as the desktop store reads it.
    std::string storedPreference(const std::string& key) {
        // Set before load, so that the store in this JVM looks into the directory of the runs.
        setSystemProperty("vorn.writable", writable().c_str());
        // Loaded anew for each key, since a run in another process may have changed the file since
        // the last call.
        callJavaVoid(kPreferences, "load", "()V");
        jstring k = javaString(key.c_str());
        std::string value = callJavaBoolean(kPreferences, "contain", "(Ljava/lang/String;)Z", k)
                                ? callJavaString(kPreferences, "get",
                                                 "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", k, nullptr)
                                : "<none>";
        jvmEnv()->DeleteLocalRef(k);
        // The JVM is shared by the tests of this process; a property left set would point later
        // ones at a directory that is gone by then.
        clearSystemProperty("vorn.writable");
        return value;
    }

    // Declared before the server, so it is destroyed after it: the server ends while its root
    // directory still exists.
    TempDir dir;
    DevServer server;
    // Used in three places: the server's options, the client data, and the list of secrets that
    // must not be printed.
    std::string clientKey = "host-flow-client-key";
    std::string api;
    std::string clientData;
};

// Adds the table parameter to the same fixture, so that the test without a table can use HostFlows
// on its own.
class HostFlowTable : public HostFlows, public ::testing::WithParamInterface<HostFlow> {};

// Runs the first script, checks its lines and the stored preferences, then runs the second script
// on the same directory. For SentPushTokenIsNotSentAgain that is a guest login that stores
// push-token-host, an auto login that would be the chance to send it again, and one addtoken
// request in total.
TEST_P(HostFlowTable, TheNextRunStartsAsTheFlowLeftIt) {
    const HostFlow& flow = GetParam();
    ToolRun first = runHost(flow.firstRun, flow.profile);
    EXPECT_EQ(linesStartingWith(first.out, "flow: "), flow.firstPrinted) << first.err;
    // Has to happen between the two runs, as the next run may change the file.
    for (const auto& [key, expected] : flow.left) {
        std::string value = storedPreference(key);
        if (expected == "<set>")
            EXPECT_TRUE(value != "<none>" && !value.empty()) << key;
        else
            EXPECT_EQ(value, expected) << key;
    }
    ToolRun next = runHost(flow.nextRun, flow.profile);
    EXPECT_EQ(linesStartingWith(next.out, "flow: "), flow.nextPrinted) << next.err;
    // Checked after both runs because the counts cover both; a row without counts skips the loop.
    for (const auto& [endpoint, count] : flow.served) EXPECT_EQ(serverCalls(endpoint), count) << endpoint;
}

// The row's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits or underscores, as googletest demands.
INSTANTIATE_TEST_SUITE_P(Table, HostFlowTable, ::testing::ValuesIn(kHostFlows),
                         [](const ::testing::TestParamInfo<HostFlow>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Every flow in test mode (debug lines on) with secrets the test knows, or learns from the store
// and the script: none may show in any log line, the preference file's text or the runner's output.
const char kSecretFlowA[] = R"(
step(function(done)
  VornSDK.login(false, VornAuthInfo.setGuest(), function(uid, time, token)
    local f = io.open(WRITABLE .. '/servertoken-a.txt', 'w') f:write(token) f:close()
    say('login', uid) done()
  end, failed('login', done))
end)
step(function(done) VornSDK.getCashBalance(function(paid) say('paid', paid) done() end, failed('balance', done)) end)
step(function(done) VornSDK.getGifts(function(a) say('gifts', #a.gifts) done() end, failed('gifts', done)) end)
step(function(done)
  VornSDK.setPurchaseCashCallback(function(ok) say('purchase', ok) done() end)
  VornSDK.purchaseCashProduct('vorn.cash.100', failed('purchase', done))
end)
step(function(done) VornSDK.getGameFriends(function(f) say('friends', #f) done() end, failed('friends', done)) end)
step(function(done) VornSDK.requestGameFriend(9003, function(rel) say('rel', rel) done() end, failed('request', done)) end)
step(function(done) VornSDK.cancelGameFriend(9003, function(rel) say('rel', rel) done() end, failed('cancel', done)) end)
step(function(done) VornSDK.checkTerms(function() say('agreed', VornSDK.agreeTerms()) done() end, failed('terms', done)) end)
step(function(done)
  say('launch', next(VornSDK.getLaunchInfo()) ~= nil)
  VornSDK.openCSWebPage()
  VornSDK.openWebView('http://127.0.0.1/news')
  done()
end)
step(pause)
)";

// Continues from the state flow A left: the guest logs in automatically, gets an email with
// PASSWORD_ONE, and after changePassword the later steps use PASSWORD_TWO. The server token is
// written to a file instead of printed, because printing it would itself put a secret into the
// searched output.
const char kSecretFlowB[] = R"(
step(function(done) VornSDK.login(true, nil, loggedIn('auto login', done), failed('auto login', done)) end)
step(function(done)
  VornSDK.addAuth(VornAuthInfo.setVorn('sara@example.com', PASSWORD_ONE, 'Sara'), succeeded('add email', done),
                  failed('add email', done))
end)
step(function(done) VornSDK.changePassword(PASSWORD_ONE, PASSWORD_TWO, succeeded('changed', done), failed('change', done)) end)
step(function(done) VornSDK.forgotPassword('sara@example.com', succeeded('forgot', done), failed('forgot', done)) end)
step(function(done) VornSDK.logout(succeeded('logout', done), failed('logout', done)) end)
step(function(done)
  VornSDK.login(false, VornAuthInfo.setVorn('sara@example.com', PASSWORD_TWO, ''), function(uid, time, token)
    local f = io.open(WRITABLE .. '/servertoken-b.txt', 'w') f:write(token) f:close()
    say('login', uid) done()
  end, failed('login', done))
end)
step(function(done) VornSDK.unregister(PASSWORD_TWO, succeeded('unregister', done), failed('unregister', done)) end)
step(function(done)
  VornSDK.loginCancelUnregister(VornAuthInfo.setVorn('sara@example.com', PASSWORD_TWO, ''),
                                loggedIn('cancel unregister', done), failed('cancel unregister', done))
end)
step(function(done)
  VornSDK.switchingAnotherAccount(VornAuthInfo.setFacebook(), loggedIn('facebook', done), failed('facebook', done))
end)
step(function(done)
  VornSDK.getFacebookFriends(function(app) say('app friends', next(app) ~= nil) done() end, failed('fb friends', done))
end)
step(function(done)
  VornSDK.postFacebookFeedWithFeedDialog({message = 'hi'}, succeeded('feed', done), failed('feed', done))
end)
step(function(done)
  VornSDK.sendFacebookRequestWithRequestDialog(nil, 'come', '100001', succeeded('request', done), failed('request', done))
end)
step(function(done)
  VornSDK.registerRemoteNotification()
  VornSDK.unregisterRemoteNotification()
  done()
end)
step(pause)
step(function(done) VornSDK.logout(succeeded('logout', done), failed('logout', done)) end)
)";

// Two runs take the secrets through the SDK's calls, then the texts they left are searched. The
// comparison of the printed lines matters here too: a flow that stopped early would leave little
// to search and pass for the wrong reason.
TEST_F(HostFlows, NoSecretShowsInALogLineThePreferenceFileOrTheRunnersOutput) {
    // The texts are unusual enough that finding one can only mean that the secret itself was
    // written.
    const std::string passwordOne = "pw-SECRET-one-4410";
    const std::string passwordTwo = "pw-SECRET-two-9902";
    // The push token and the Facebook token reach the SDK through these options, and both are
    // searched for below.
    const std::vector<std::string> profile = {
        "push.token=push-SECRET-token-5521", "facebook.id=100777", "facebook.token=fb-SECRET-access-3308",
        "facebook.friends=100001:Mina:app;555:Stranger", "launch.url=vorngame://open"};
    // Placed in front of the steps, so the Lua code can use the three names. The values stand in
    // single quotes without escaping, so none may contain a quote or a backslash.
    const std::string globals =
        "WRITABLE = '" + writable() + "'\nPASSWORD_ONE = '" + passwordOne + "'\nPASSWORD_TWO = '" + passwordTwo + "'\n";

    ToolRun first = runHost(globals + kSecretFlowA, profile);
    EXPECT_EQ(linesStartingWith(first.out, "flow: "),
              (std::vector<std::string>{kStart, kFresh, "flow: login 10001", "flow: paid 0", "flow: gifts 2",
                                        "flow: purchase true", "flow: friends 2", "flow: rel 1", "flow: rel 0",
                                        "flow: agreed true", "flow: launch true", "flow: done"}))
        << first.err;
    // What the server made: learnt from the store and from the script.
    const std::string guestToken = storedPreference("GuestToken");
    // Learnt before the second run, which links an email and logs out and so replaces or removes
    // these values.
    const std::string sessionCookie = storedPreference("LastSessionStr");
    // Without a real token there would be nothing to search for, so the test stops here.
    ASSERT_NE(guestToken, "<none>");
    // Makes sure the prefix is there, since it is cut off by its length below.
    ASSERT_EQ(sessionCookie.rfind("vorn_session=", 0), 0u) << sessionCookie;
    // Kept as text now because the second run writes to the same file.
    const std::string firstFile = readText(writable() + "/vornsdk_preferences.properties");

    ToolRun second = runHost(globals + kSecretFlowB, profile);
    // "agreed true" at the start comes from the terms agreed in flow A. Switching to Facebook
    // gives another account, hence 10002 with type 3 after 10001.
    EXPECT_EQ(linesStartingWith(second.out, "flow: "),
              (std::vector<std::string>{kStart, "flow: start auto true agreed true", "flow: auto login 10001 type 0",
                                        "flow: add email", "flow: changed", "flow: forgot", "flow: logout",
                                        "flow: login 10001", "flow: unregister", "flow: cancel unregister 10001 type 1",
                                        "flow: facebook 10002 type 3", "flow: app friends true", "flow: feed",
                                        "flow: request", "flow: logout", "flow: done"}))
        << second.err;
    // Stopped before its log is searched, so the text covers everything the server did in both
    // runs.
    server.Stop();

    // The session is listed without "vorn_session=", so it is also found where only the value was
    // written. The two token files lie in the writable directory but are not among the searched
    // places.
    const std::vector<std::string> secrets = {clientKey,
                                              passwordOne,
                                              passwordTwo,
                                              "push-SECRET-token-5521",
                                              "fb-SECRET-access-3308",
                                              guestToken,
                                              sessionCookie.substr(std::string("vorn_session=").size()),
                                              readText(writable() + "/servertoken-a.txt"),
                                              readText(writable() + "/servertoken-b.txt")};
    // Each text is paired with a name, which the failure message uses to say where a secret was
    // found.
    const std::vector<std::pair<std::string, std::string>> places = {
        {"the first run's output", first.out},
        {"the first run's log (standard error)", first.err},
        {"the second run's output", second.out},
        {"the second run's log (standard error)", second.err},
        {"the server's log", server.Log()},
        {"the preference file after the first run", firstFile},
        {"the preference file after the second run", readText(writable() + "/vornsdk_preferences.properties")},
    };
    for (const auto& secret : secrets) {
        // Guards the search itself: an empty text is found at the start of any string and a very
        // short one could match by chance. It also stops the test if a token file came back empty.
        ASSERT_GE(secret.size(), 8u) << "a secret the test knows";
        // Nine secrets in seven places make 63 searches; they are not fatal, so one run reports
        // all the places that leak.
        for (const auto& [place, text] : places)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << place;
    }
    // Proves that debug logging was on. Without those lines the searches above would say nothing
    // about them.
    EXPECT_NE(first.err.find("[VORN_DEBUG] login request"), std::string::npos) << "debug lines were written";
}

}  // namespace
