// Account changes end to end: adding a login to the account, logout, unregistration, password
// change and reset, forgetting a guest for good; what each sends, answers and leaves in the
// desktop preference store.
#include <gtest/gtest.h>

#include <string>

#include "sdk/account.h"
#include "tests/sdk/flow_world.h"

using namespace vorn::test;

namespace {

// The arguments are pasted into single-quoted Lua text, so neither may hold a quote or a
// backslash. The final 1 matches the one note that either callback leaves.
void signUp(SdkFlow& w, const char* email = "mina@example.com", const char* passwd = "pw-1") {
    w.lua(std::string("VornSDK.signupVorn(VornAuthInfo.setVorn('") + email + "', '" + passwd +
              "', 'Mina'), loggedIn('signup'), fail('signup'))",
          1);
}

// Uses the default address of signUp, so it reaches the account made there or by kAddEmail. The
// password varies to try wrong and changed ones.
void emailLogin(SdkFlow& w, const char* passwd) {
    w.lua(std::string("VornSDK.login(false, VornAuthInfo.setVorn('mina@example.com', '") + passwd +
              "', ''), loggedIn('login'), fail('login'))",
          1);
}

// Writes one note, so it takes one entry in a scenario's expected list. With nobody logged in it
// reads "guest false, type -1, uid 0".
void noteSession(SdkFlow& w) {
    w.note("guest " + w.eval("VornSDK.isGuest()") + ", type " + w.eval("VornSDK.getLoggedInAuthType()") + ", uid " +
           w.eval("VornSDK.getLoggedInUserId()"));
}

void notePreferences(SdkFlow& w, std::initializer_list<const char*> keys) {
    std::string line = "prefs";
    for (const char* key : keys) line += std::string(" ") + key + "=" + w.preference(key);
    w.note(line);
}

// Address and password equal the defaults of signUp. The scenario for an address already in use
// depends on that, and so does the later emailLogin with "pw-1".
const char kAddEmail[] =
    "VornSDK.addAuth(VornAuthInfo.setVorn('mina@example.com', 'pw-1', 'Mina'), ok('add'), fail('add'))";
const char kLogout[] = "VornSDK.logout(ok('logout'), fail('logout'))";

// C++ callbacks for the calls a script cannot make (a null password).
VornSDK::FailureCallback noteFailure(SdkFlow& w, const char* what) {
    // The closure keeps a reference to the flow and the bare pointer of the label, so both must
    // outlive the callback. The calls below pass literals and wait for the notes before the
    // scenario ends.
    return [&w, what](int code, std::string message, JsonString data) {
        w.note(std::string(what) + " fail " + std::to_string(code) + " " + message + " " + data.json);
    };
}

// Each row holds a name, the steps to run and the notes expected from them in order. Each added
// note in the steps needs its entry in the list. User ids are predictable: the first account of a
// scenario is 10001 and the next one 10002.
const FlowScenario kAccountScenarios[] = {
    {"AddAuthNeedsASessionAndAnEmailOrFacebookRecord",
     [](SdkFlow& w) {
         w.start();
         w.lua(kAddEmail, 1);
         w.loginAsGuest();
         w.lua("VornSDK.addAuth(VornAuthInfo.setGuest(), ok('add'), fail('add'))", 1);
         w.lua("VornSDK.addAuth(VornAuthInfo.setKakao(), ok('add'), fail('add'))", 1);
         w.lua("VornSDK.addAuth(nil, ok('add'), fail('add'))", 1);
         // All four calls were turned down on the device: no session gives -705, a guest or Kakao
         // record -703 and a nil record -706. The count of 0 proves that no request went out.
         w.noteServer("addauth");
     },
     {"add fail -705 login required {}", "login ok 10001", "add fail -703 not allowed authType for method. {}",
      "add fail -703 not allowed authType for method. {}", "add fail -706 authinfo cannot be null {}",
      "server addauth: 0"}},
    {"EmailAddedToAGuestSession",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         w.lua(kAddEmail, 1);
         noteSession(w);
         // The account keeps uid 10001 while its type becomes 1, and the guest keys are gone. The
         // expected text has a backslash and an "n" after the 1, unlike the lines expected after a
         // sign-up, so both spellings are pinned.
         notePreferences(w, {"LastAuthType", "GuestID", "GuestToken"});
         w.note("auto login " + w.eval("VornSDK.isEnableAutoLogin()"));
         w.lua(kLogout, 1);
         // The e-mail address now reaches the same account.
         emailLogin(w, "pw-1");
     },
     {"login ok 10001", "add ok", "guest false, type 1, uid 10001",
      "prefs LastAuthType=1\\n GuestID=<none> GuestToken=<none>", "auto login true", "logout ok", "login ok 10001"}},
    {"AddAuthFailuresOfTheServerAndOfFacebook",
     [](SdkFlow& w) {
         w.start();
         // Makes 10001 the owner of the address, so that the guest created after the logout,
         // 10002, gets -112 when it tries to add the same one.
         signUp(w);
         w.lua(kLogout, 1);
         w.loginAsGuest();
         w.lua(kAddEmail, 1);
         w.lua("VornSDK.addAuth(VornAuthInfo.setFacebook(), ok('add'), fail('add'))", 1);
         // The same Facebook call fails with -717 before this entry exists and succeeds after it,
         // with no new login in between. The earlier failures leave the guest session usable.
         w.profile("facebook.id", "100777");
         w.lua("VornSDK.addAuth(VornAuthInfo.setFacebook(), ok('add'), fail('add'))", 1);
         noteSession(w);
     },
     {"signup ok 10001", "logout ok", "login ok 10002", "add fail -112 email already registered {}",
      "add fail -717 no Facebook account on this device {}", "add ok", "guest false, type 3, uid 10002"}},
    {"AccountCallsOfTheLoginFamilyDoNotOverlap",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         // Both calls run in one script, so the second starts while the first still waits for its
         // answer. Its refusal is noted first, ahead of the first call's "add ok".
         w.lua(std::string(kAddEmail) + "; " + kAddEmail, 2);
     },
     {"login ok 10001", "add fail -718 same api in progress {}", "add ok"}},
    {"LogoutOfAGuestOrWithoutASessionSendsNothing",
     [](SdkFlow& w) {
         w.start();
         w.lua(kLogout, 1);
         w.loginAsGuest();
         w.lua(kLogout, 1);
         w.noteServer("logout");
         noteSession(w);
     },
     {"logout fail -705 login required {}", "login ok 10001", "logout fail -701 guest unavailable {}",
      "server logout: 0", "guest true, type 0, uid 10001"}},
    {"LogoutClearsItsKeysAndThePushToken",
     [](SdkFlow& w) {
         w.profile("push.token", "push-token-1");
         w.start();
         signUp(w);
         // The sign-up note does not cover the token upload, so the scenario waits for that
         // request before it looks at LastTokenKey.
         w.waitForServer("addtoken", 1);
         w.lua(
             "VornSDK.checkTerms(function() note('terms agreed ' .. tostring(VornSDK.agreeTerms())) end, "
             "fail('terms'))",
             1);
         notePreferences(w, {"LastAuthType", "TermsAgreed", "LastTokenKey"});
         // Only the presence of the session text is noted, so the expected list does not depend on
         // its content.
         w.note("session stored " + std::string(w.preference("LastSessionStr") == "<none>" ? "no" : "yes"));
         w.lua(kLogout, 1);
         notePreferences(w, {"LastAuthType", "LastSessionStr", "TermsAgreed", "LastTokenKey", "LastTokenSent"});
         noteSession(w);
     },
     {"signup ok 10001", "terms agreed true", "prefs LastAuthType=1 TermsAgreed=true LastTokenKey=push-token-1",
      "session stored yes", "logout ok",
      "prefs LastAuthType=<none> LastSessionStr=<none> TermsAgreed=<none> LastTokenKey=<none> LastTokenSent=<none>",
      "guest false, type -1, uid 0"}},
    {"UnregisterNeedsTheRightPassword",
     [](SdkFlow& w) {
         w.start();
         signUp(w);
         // A script's nil password arrives as the empty text and is sent.
         w.lua("VornSDK.unregister(nil, ok('unregister'), fail('unregister'))", 1);
         w.lua("VornSDK.unregister('pw-1', ok('unregister'), fail('unregister'))", 1);
         noteSession(w);
         // The password is right, yet the login fails with -130 and a status, not with -111. That
         // is how a script can tell an unregistered account, and cancelling then brings back the
         // same uid 10001.
         emailLogin(w, "pw-1");
         w.lua(
             "VornSDK.loginCancelUnregister(VornAuthInfo.setVorn('mina@example.com', 'pw-1', ''), "
             "loggedIn('cancel'), fail('cancel'))",
             1);
     },
     {"signup ok 10001", "unregister fail -111 wrong email or password {}", "unregister ok",
      "guest false, type -1, uid 0", "login fail -130 unregistered {status=unregistered}", "cancel ok 10001"}},
    {"UnregisterWithANullPasswordFreesTheFamilyAtOnce",
     [](SdkFlow& w) {
         w.start();
         signUp(w);
         VornSDK::unregister(nullptr, nullptr, noteFailure(w, "unregister"));
         // This call must get -700 again. If the first one had left the family marked as busy, the
         // answer would be -718, as in the overlap scenario.
         VornSDK::unregister(nullptr, nullptr, noteFailure(w, "unregister"));
         // The count runs from the start of the scenario: one sign-up note plus two failures make
         // 3.
         w.waitNotes(3);
         w.noteServer("unregister");
     },
     {"signup ok 10001", "unregister fail -700 password cannot be null {}",
      "unregister fail -700 password cannot be null {}", "server unregister: 0"}},
    {"UnregisterOfAGuestOrWithoutASession",
     [](SdkFlow& w) {
         w.start();
         w.lua("VornSDK.unregister('x', ok('unregister'), fail('unregister'))", 1);
         w.loginAsGuest();
         w.lua("VornSDK.unregister('x', ok('unregister'), fail('unregister'))", 1);
     },
     {"unregister fail -705 login required {}", "login ok 10001", "unregister fail -701 guest unavailable {}"}},
    {"ChangeAndResetThePassword",
     [](SdkFlow& w) {
         w.start();
         signUp(w);
         w.lua("VornSDK.changePassword('wrong', 'pw-2', ok('change'), fail('change'))", 1);
         w.lua("VornSDK.changePassword('pw-1', 'pw-2', ok('change'), fail('change'))", 1);
         w.lua(kLogout, 1);
         // The old password now gives -111 and the next login with "pw-2" succeeds, which proves
         // that the change reached the server and not just the device.
         emailLogin(w, "pw-1");
         emailLogin(w, "pw-2");
         // The capitals differ from the address used at sign-up, and the call still finds the
         // account.
         w.lua("VornSDK.forgotPassword('Mina@Example.com', ok('forgot'), fail('forgot'))", 1);
         w.lua("VornSDK.forgotPassword('nobody@example.com', ok('forgot'), fail('forgot'))", 1);
     },
     {"signup ok 10001", "change fail -111 wrong email or password {}", "change ok", "logout ok",
      "login fail -111 wrong email or password {}", "login ok 10001", "forgot ok",
      "forgot fail -116 unknown email {}"}},
    {"RemoveGuestInfoPermanentlyOnANonGuest",
     [](SdkFlow& w) {
         w.start();
         signUp(w);
         // On an account that is no guest the call answers false and leaves both session and
         // preferences as they were.
         w.note("removed " + w.eval("VornSDK.removeGuestInfoPermanently()"));
         noteSession(w);
         notePreferences(w, {"LastAuthType"});
     },
     {"signup ok 10001", "removed false", "guest false, type 1, uid 10001", "prefs LastAuthType=1"}},
    {"RemoveGuestInfoPermanentlyForgetsTheGuestAndItsToken",
     [](SdkFlow& w) {
         w.profile("push.token", "push-token-1");
         w.start();
         w.loginAsGuest();
         w.waitForServer("addtoken", 1);
         w.note("removed " + w.eval("VornSDK.removeGuestInfoPermanently()"));
         // The removal gives its result directly, while the request that withdraws the token is
         // awaited separately. Counting without this wait could come too early.
         w.waitForServer("deltoken", 1);
         w.noteServer("deltoken");
         noteSession(w);
         notePreferences(w, {"GuestID", "GuestToken", "LastAuthType", "LastTokenKey"});
         w.note("auto login " + w.eval("VornSDK.isEnableAutoLogin()"));
         // The device makes a new guest next time.
         w.loginAsGuest();
     },
     {"login ok 10001", "removed true", "server deltoken: 1", "guest false, type -1, uid 0",
      "prefs GuestID=<none> GuestToken=<none> LastAuthType=<none> LastTokenKey=<none>", "auto login false",
      "login ok 10002"}},
};

// Makes one FlowTable test from each row. gtest needs the generated names to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Account, FlowTable, ::testing::ValuesIn(kAccountScenarios), scenarioName);

}  // namespace
