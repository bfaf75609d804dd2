// Push tokens, launch information, the referrer report, the terms and the web pages, end to end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sdk/sdk_util.h"
#include "tests/sdk/flow_world.h"
#include "tests/sdk/jvm_fixture.h"

using namespace vorn::test;

namespace {

// Ages are in seconds. The production scenario stands on both sides of 60 hours, 216000 s: 59 *
// kHour is 212400 and 61 * kHour is 219600.
constexpr unsigned kHour = 3600;

void notePreference(SdkFlow& w, const char* key) { w.note(std::string("pref ") + key + "=" + w.preference(key)); }

// "LastTokenSent" as a send `age` seconds ago left it, with the token it sent.
void sentTokenAgo(SdkFlow& w, const char* token, unsigned age) {
    // The token has to equal the profile's push.token where age alone is to decide; a different
    // token would be a reason to send by itself.
    w.storePreference("LastTokenKey", token);
    // Dating the record back saves the wait: age 58 stores the current second minus 58 as decimal
    // text.
    w.storePreference("LastTokenSent", std::to_string(VornSDK::currentSeconds() - age));
}

void noteLaunchInfo(SdkFlow& w) { w.note("launch " + w.eval("show(VornSDK.getLaunchInfo())")); }

void setLaunchInfoFromJava(const char* url, const char* content) {
    callJavaVoid("com/vorngames/api/Vorn", "setLaunchInfo", "(Ljava/lang/String;Ljava/lang/String;)V", javaString(url),
                 javaString(content));
}

// What the desktop Java layer printed (its page lines) while the chunk ran.
void notePagesOpened(SdkFlow& w, const std::string& chunk) {
    // Capture has to start before the chunk runs, or its page lines would go to the real stderr.
    // GoogleTest allows one stderr capture at a time, so a chunk passed here must not lead to
    // another.
    testing::internal::CaptureStderr();
    w.lua(chunk);
    std::istringstream err(testing::internal::GetCapturedStderr());
    // rfind from position 0 is a starts-with test. Other stderr lines are dropped, and the pages
    // keep the order in which they were opened.
    for (std::string line; std::getline(err, line);)
        if (line.rfind("NativeSupport: opened", 0) == 0) w.note(line);
}

// A row is a name, the steps and the notes expected from them, in the order in which the steps
// write them. A step added in the middle that writes a note needs its line at the same place in
// the list.
const FlowScenario kNotificationScenarios[] = {
    {"PushTokenGoesOutAfterALoginAndWhenItChanges",
     [](SdkFlow& w) {
         w.profile("push.token", "push-token-A");
         w.start();
         w.loginAsGuest();
         w.waitForServer("addtoken", 1);
         notePreference(w, "LastTokenKey");
         // The same token is announced again and nothing goes out. The total of 2 noted later
         // proves it: one send for A and one for B; a repeat of A would make it 3.
         w.newPushToken();
         w.noteLogged("[VORN] push token is not changed.");
         w.profile("push.token", "push-token-B");
         w.newPushToken();
         w.waitForServer("addtoken", 2);
         w.noteServer("addtoken");
         notePreference(w, "LastTokenKey");
         w.lua("VornSDK.unregisterRemoteNotification()");
         w.waitForServer("deltoken", 1);
         w.noteServer("deltoken");
         notePreference(w, "LastTokenKey");
     },
     {"login ok 10001", "pref LastTokenKey=push-token-A", "log: [VORN] push token is not changed.",
      "server addtoken: 2", "pref LastTokenKey=push-token-B", "server deltoken: 1", "pref LastTokenKey=<none>"}},
    {"SameTokenAt59HoursStaysAt61HoursGoesAgain",
     [](SdkFlow& w) {
         w.profile("push.token", "push-token-A");
         sentTokenAgo(w, "push-token-A", 59 * kHour);
         w.start(SdkFlow::Mode::kProduction);
         w.loginAsGuest();
         w.noteLogged("[VORN] push token is not changed.");
         w.noteServer("addtoken");
         // Token and mode are as before, so the age of 219600 s is the sole reason for the send
         // that follows.
         sentTokenAgo(w, "push-token-A", 61 * kHour);
         w.newPushToken();
         w.waitForServer("addtoken", 1);
         w.noteServer("addtoken");
     },
     {"login ok 10001", "log: [VORN] push token is not changed.", "server addtoken: 0", "server addtoken: 1"}},
    {"InTestModeTheTokenIsFreshFor60Seconds",
     [](SdkFlow& w) {
         w.profile("push.token", "push-token-A");
         // 58 leaves about two seconds for start and login before the record passes 60. start()
         // without a mode gives this short limit; the scenario above passes kProduction.
         sentTokenAgo(w, "push-token-A", 58);
         w.start();
         w.loginAsGuest();
         w.noteLogged("[VORN] push token is not changed.");
         sentTokenAgo(w, "push-token-A", 62);
         w.newPushToken();
         w.waitForServer("addtoken", 1);
         w.noteServer("addtoken");
     },
     {"login ok 10001", "log: [VORN] push token is not changed.", "server addtoken: 1"}},
    {"AFailedSendForgetsTheToken",
     [](SdkFlow& w) {
         w.profile("push.token", "push-token-A");
         w.start();
         // The rule must be in place before the login, because the login triggers the send. The
         // 503 reaches the log as code -1000 with the message "HTTP 503".
         w.faults(R"({"rules": [{"path": "api/c/*/addtoken", "status": 503}]})");
         w.loginAsGuest();
         w.noteLogged("register push token failed, (code = [-1000], msg=[HTTP 503])");
         notePreference(w, "LastTokenKey");
         // An empty rule list lifts the fault. The token is the same as before but no longer
         // stored, so newPushToken sends it instead of calling it unchanged.
         w.faults(R"({"rules": []})");
         w.newPushToken();
         w.waitForServer("addtoken", 1);
         // Two sends were tried and the total is 1: the request that the fault rule answered does
         // not count.
         w.noteServer("addtoken");
         notePreference(w, "LastTokenKey");
     },
     {"login ok 10001", "log: register push token failed, (code = [-1000], msg=[HTTP 503])", "pref LastTokenKey=<none>",
      "server addtoken: 1", "pref LastTokenKey=push-token-A"}},
    {"EmptyLaunchInfo",
     [](SdkFlow& w) {
         w.start();
         noteLaunchInfo(w);
         setLaunchInfoFromJava("vorngame://open?stage=3", nullptr);
         noteLaunchInfo(w);
         // Two empty strings replace the earlier URL. An empty text counts as absent, like the
         // null content above.
         setLaunchInfoFromJava("", "");
         noteLaunchInfo(w);
     },
     {"launch {}", "launch {launchURL=vorngame://open?stage=3}", "launch {}"}},
    {"LaunchInfoOfANotificationUntilRemoved",
     [](SdkFlow& w) {
         w.profile("launch.url", "vorngame://gift/7");
         w.profile("launch.notification", "A gift is waiting");
         w.start();
         noteLaunchInfo(w);
         w.lua("VornSDK.removeLaunchInfo()");
         noteLaunchInfo(w);
     },
     {"launch {launchURL=vorngame://gift/7,notificationContent=A gift is waiting}", "launch {}"}},
    {"ReferrerReportedOnceForTheFirstLaunch",
     [](SdkFlow& w) {
         w.start();
         w.lua("VornSDK.gameLaunched()");
         w.noteLogged("[VORN] no referrer to send");
         w.storePreference("Referrer", "utm_source=flow");
         // With a referrer now stored, this key alone keeps the next call silent. The event total
         // of 1 noted below proves it; a report from that call would make it 2.
         w.storePreference("FirstLaunched", "1");
         w.lua("VornSDK.gameLaunched()");  // launched before: nothing
         w.removePreference("FirstLaunched");
         w.lua("VornSDK.gameLaunched()");
         w.noteLogged("[VORN] sending referrer(launched) succeeded.");
         w.noteServer("event");
         w.note(
             w.server.Log().find("api event launched: referrer \"utm_source=flow\", package \"com.vornstudio.game\"") !=
                     std::string::npos
                 ? "server saw the referrer"
                 : "server did not see the referrer");
         // The report leaves the referrer stored; the successful login is what removes it.
         w.loginAsGuest();
         notePreference(w, "Referrer");
     },
     {"log: [VORN] no referrer to send", "log: [VORN] sending referrer(launched) succeeded.", "server event: 1",
      "server saw the referrer", "login ok 10001", "pref Referrer=<none>"}},
    {"ReferrerForAnEventFromJava",
     [](SdkFlow& w) {
         w.storePreference("Referrer", "utm_source=java");
         w.start();
         callJavaVoid("com/vorngames/api/Utility", "sendReferrer", "(Ljava/lang/String;I)V", javaString("install"), 1);
         w.noteLogged("[VORN] sending referrer(install) succeeded.");
         notePreference(w, "Referrer");
     },
     {"log: [VORN] sending referrer(install) succeeded.", "pref Referrer=utm_source=java"}},
    {"TermsFromTheServerThenFromTheCache",
     [](SdkFlow& w) {
         w.start();
         // The link is matched by its ending, so host and port do not matter. With another ending
         // match gives nil and the note says false.
         const char* check =
             "VornSDK.checkTerms(function(service, link) note('terms ' .. service .. ' ' .. "
             "tostring(link:match('/api/terms/service$') ~= nil)) end, fail('terms'))";
         w.lua(check, 1);
         w.note("agreed " + w.eval("VornSDK.agreeTerms()"));
         w.lua(check, 1);
         // Two checks but one request: after agreeTerms the second answer comes without the
         // server, with the same text and link.
         w.noteServer("terms");
     },
     {"terms These are the terms of service of the development server. true", "agreed true",
      "terms These are the terms of service of the development server. true", "server terms: 1"}},
    {"CustomerServiceAndWebPages",
     [](SdkFlow& w) {
         w.start();
         notePagesOpened(w, "VornSDK.openCSWebPage()");
         w.loginAsGuest();
         // The address is built at the time of the call, so after the login it gains &uid=10001.
         notePagesOpened(w, "VornSDK.openCSWebPage(); VornSDK.openWebView('http://127.0.0.1/news')");
     },
     {"NativeSupport: opened web browser http://127.0.0.1:8642/cs/cs_page/?gameid=1&market=GOOG&ver=1.0.0",
      "login ok 10001",
      "NativeSupport: opened web browser http://127.0.0.1:8642/cs/cs_page/?gameid=1&market=GOOG&ver=1.0.0&uid=10001",
      "NativeSupport: opened web view http://127.0.0.1/news"}},
};

// Makes one test of each row. scenarioName supplies the test names, which GoogleTest requires to
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Notifications, FlowTable, ::testing::ValuesIn(kNotificationScenarios), scenarioName);

}  // namespace
