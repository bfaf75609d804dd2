// The cash shop, game friends and Facebook, end to end: script → SDK → JNI → the desktop Java
// layer (store and Facebook simulators) → vorn-devserver → back through the queue. New accounts
// start with the server's seed: cash 0/0/100, two gifts, Mina (9001, Facebook 100001) as a
// friend, a request from Joon (9002, Facebook 100002), and Sora (9003) unrelated.
#include <gtest/gtest.h>

#include "tests/sdk/flow_world.h"
#include "tests/sdk/jvm_fixture.h"

using namespace vorn::test;

namespace {

// The purchase-result callback of the scripts: ok, product, store or server code and message,
// the paid cash the server reports, and whether the serial is the server's for this account.
const char kPurchaseCallback[] = R"(
VornSDK.setPurchaseCashCallback(function(ok, r)
  local sn = type(r) == 'table' and type(r.sn) == 'string' and r.sn:match('^1%-10001%-%x+$') and 'sn' or 'no sn'
  note('purchase ' .. tostring(ok) .. ' ' .. tostring(r.productid) .. ' ' .. sn .. ' ' .. tostring(r.code) .. ' ' ..
       tostring(r.msg) .. ' paid ' .. tostring(r.paid))
end)
)";

// The word given to ok and fail opens the note, as in "balance ok 0 0 100"; the three numbers
// start at 0/0/100 for a new account.
const char kBalance[] = "VornSDK.getCashBalance(ok('balance'), fail('balance'))";

// Buys one product and expects one note by default. A failure before the store gives a result goes
// to fail and reads "purchase fail ..."; a store result goes to the callback set by
// kPurchaseCallback and reads "purchase true ..." or "purchase false ...". The wording in the
// expected lists therefore tells which path was taken.
void purchase(SdkFlow& w, const char* product, size_t notes = 1) {
    w.lua(std::string("VornSDK.purchaseCashProduct('") + product + "', fail('purchase'))", notes);
}

// A player whose device is logged in to Facebook as 100777 with these friends.
void facebookPlayer(SdkFlow& w, const char* friends) {
    // The profile is filled before start() and login. Friends are separated by semicolons and
    // their fields by colons, as in "100002:Joon:app:9002"; the later fields may be left out.
    w.profile("facebook.id", "100777");
    w.profile("facebook.friends", friends);
    w.start();
    w.lua("VornSDK.login(false, VornAuthInfo.setFacebook(), loggedIn('login'), fail('login'))", 1);
}

// The success callback gets two tables keyed by Facebook id: friends matched to a game account,
// with game_user_id, then the others without it.
const char kFacebookFriends[] = "VornSDK.getFacebookFriends(ok('friends'), fail('friends'))";

// Each row holds a name, the steps to run and the notes expected in order. A number passed to
// w.lua is how many notes that step adds, so it has to agree with the list. noteServer adds a line
// with the number of requests the server got for a path, which is how a row proves that something
// was not sent.
const FlowScenario kCommerceScenarios[] = {
    {"BalanceAndGiftBoxOfANewGuest",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         w.lua(kBalance, 1);
         w.lua("VornSDK.getGifts(ok('gifts'), fail('gifts'))", 1);
     },
     {"login ok 10001", "balance ok 0 0 100",
      "gifts ok {gifts={1={count=10,from=Vorn Games,giftid=1,item=gem,message=Welcome!},"
      "2={count=5,from=Mina,giftid=2,item=stamina,message=Have fun}}}"}},
    {"BalanceAnswerWithOnlyPaid",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         // The replaced answer has no other members than paid. The missing two read as 0, even
         // though the account really holds 100 in the third.
         w.faults(R"({"rules": [{"path": "api/c/*/cash/balance", "body": "{\"paid\": 10}"}]})");
         w.lua(kBalance, 1);
     },
     {"login ok 10001", "balance ok 10 0 0"}},
    {"LoggedOutShopCallsNeedASession",
     [](SdkFlow& w) {
         w.start();
         w.lua(kBalance, 1);
         w.lua("VornSDK.getGifts(ok('gifts'), fail('gifts'))", 1);
         // While logged out, setting the callback already reports a failure through it, without
         // product or serial, so this step counts one note. After a login the same step adds none.
         w.lua(kPurchaseCallback, 1);
         // Both counts are 0 because the -705 errors are raised before a request leaves.
         w.noteServer("cash/balance");
         w.noteServer("giftbox/get");
     },
     {"balance fail -705 login required {}", "gifts fail -705 login required {}",
      "purchase false nil no sn -705 login required paid nil", "server cash/balance: 0", "server giftbox/get: 0"}},
    {"PurchaseThroughTheStoreIsCreditedToTheBalance",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         w.lua(kPurchaseCallback);
         purchase(w, "vorn.cash.100");
         w.lua(kBalance, 1);
         // The balance goes from 0/0/100 to 100/0/100 with the first product. This one adds 500 to
         // the first number and 50 to the second, giving 600/50/100, and the purchase callback
         // reports the same 600 as paid.
         purchase(w, "vorn.cash.550");
         w.lua(kBalance, 1);
         w.noteServer("payment/reqsn");
         w.noteServer("payment/verify");
     },
     {"login ok 10001", "purchase true vorn.cash.100 sn nil nil paid 100", "balance ok 100 0 100",
      "purchase true vorn.cash.550 sn nil nil paid 600", "balance ok 600 50 100", "server payment/reqsn: 2",
      "server payment/verify: 2"}},
    {"CancelledAndDeclinedPurchasesLeaveTheBalanceAlone",
     [](SdkFlow& w) {
         w.profile("store.purchase", "cancel");
         w.start();
         w.loginAsGuest();
         w.lua(kPurchaseCallback);
         purchase(w, "vorn.cash.100");
         // Changed between two purchases without a restart; the second one already sees it. Both
         // results carry a valid serial, since it is requested before the store is asked, but no
         // paid amount, since nothing was verified.
         w.profile("store.purchase", "fail");
         purchase(w, "vorn.cash.100");
         w.lua(kBalance, 1);
         w.noteServer("payment/verify");
     },
     {"login ok 10001", "purchase false vorn.cash.100 sn 1 purchase cancelled paid nil",
      "purchase false vorn.cash.100 sn 6 purchase declined paid nil", "balance ok 0 0 100",
      "server payment/verify: 0"}},
    {"AFailedSerialRequestNeverStartsAPurchase",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         w.lua(kPurchaseCallback);
         // Here the server refuses the product itself with -140. The 503 below has no such answer,
         // so it becomes -1000 with the status in the data.
         purchase(w, "no.such.product");
         w.faults(R"({"rules": [{"path": "api/c/*/payment/reqsn", "status": 503}]})");
         purchase(w, "vorn.cash.100");
         // Answered after the purchases would have been: had one started, its result came first.
         w.lua(kBalance, 1);
         w.noteServer("payment/verify");
     },
     {"login ok 10001", "purchase fail -140 unknown product {}", "purchase fail -1000 HTTP 503 {httpStatus=503}",
      "balance ok 0 0 100", "server payment/verify: 0"}},
    {"LoggedOutPurchaseFailsAtTheSerial",
     [](SdkFlow& w) {
         w.start();
         // The answer is -101 from the serial request, not the -705 of the balance and gift calls.
         // kPurchaseCallback is left out because setting it while logged out would add a note.
         purchase(w, "vorn.cash.100");
         w.noteServer("payment/verify");
     },
     {"purchase fail -101 not logged in {}", "server payment/verify: 0"}},
    {"StoreThatCannotStart",
     [](SdkFlow& w) {
         // The callback is set, yet the error arrives through fail: the store never got as far as
         // a purchase result.
         w.profile("store.available", "false");
         w.start();
         w.loginAsGuest();
         w.lua(kPurchaseCallback);
         purchase(w, "vorn.cash.100");
     },
     {"login ok 10001", "purchase fail 3 store unavailable {}"}},
    {"GameFriendsRequestedAndCancelled",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         w.lua("VornSDK.getGameFriends(ok('friends'), fail('friends'))", 1);
         // The rel values follow the steps: Sora goes to 1, requested by the player. Joon had
         // asked first and stands at 3, so requesting him makes both friends, 2. Cancelling Mina
         // gives 0 and removes her from the next list.
         w.lua("VornSDK.requestGameFriend(9003, ok('request'), fail('request'))", 1);
         w.lua("VornSDK.requestGameFriend(9002, ok('request'), fail('request'))", 1);
         w.lua("VornSDK.cancelGameFriend(9001, ok('cancel'), fail('cancel'))", 1);
         w.lua("VornSDK.getGameFriends(ok('friends'), fail('friends'))", 1);
         // 10001 is the player's own id. The next call passes the id as a string, which is
         // accepted like a number.
         w.lua("VornSDK.requestGameFriend(10001, ok('request'), fail('request'))", 1);
         w.lua("VornSDK.requestGameFriend('424242', ok('request'), fail('request'))", 1);
         // Becoming friends with Joon put a gift from him into the gift box.
         w.lua(
             "VornSDK.getGifts(function(a) local g = a.gifts[3] note('gift ' .. g.item .. ' from ' .. g.from) end, "
             "fail('gifts'))",
             1);
     },
     {"login ok 10001", "friends ok {1={nick=Mina,rel=2,uid=9001},2={nick=Joon,rel=3,uid=9002}}", "request ok 1",
      "request ok 2", "cancel ok 0", "friends ok {1={nick=Joon,rel=2,uid=9002},2={nick=Sora,rel=1,uid=9003}}",
      "request fail -121 cannot befriend yourself {}", "request fail -120 unknown user {}",
      "gift friendship from Joon"}},
    {"FriendAnswersWithoutTheirMember",
     [](SdkFlow& w) {
         w.start();
         w.loginAsGuest();
         // The wildcard covers the request, cancel and list calls. The answers arrive as
         // successes, so the SDK raises -800 itself and names the first key it needs.
         w.faults(R"({"rules": [{"path": "api/c/*/friend/*", "body": "{\"fuid\": 9003}"}]})");
         w.lua("VornSDK.requestGameFriend(9003, ok('request'), fail('request'))", 1);
         w.lua("VornSDK.cancelGameFriend(9003, ok('cancel'), fail('cancel'))", 1);
         w.lua("VornSDK.getGameFriends(ok('friends'), fail('friends'))", 1);
     },
     {"login ok 10001", "request fail -800 Can't find key 'rel' in json result. {}",
      "cancel fail -800 Can't find key 'rel' in json result. {}",
      "friends fail -800 Can't find key 'friends' in json result. {}"}},
    {"FacebookFriendsMatchedAndUnmatched",
     [](SdkFlow& w) {
         // Mina has a game account, Stranger uses the app without one, and Offline does not use
         // the app. The last two both end up in the second table.
         facebookPlayer(w, "100001:Mina:app;555:Stranger:app;777:Offline");
         w.lua(kFacebookFriends, 1);
         w.noteServer("friend/matchbyauth");
     },
     {"login ok 10001",
      "friends ok {100001={game_user_id=9001,id=100001,name=Mina}} "
      "{555={id=555,name=Stranger},777={id=777,name=Offline}}",
      "server friend/matchbyauth: 1"}},
    {"FacebookFriendsAllMatchedAskNothing",
     [](SdkFlow& w) {
         // Joon's entry carries his game id and Mina's does not; both come out with a
         // game_user_id, so the second table is empty.
         facebookPlayer(w, "100001:Mina:app;100002:Joon:app:9002");
         w.lua(kFacebookFriends, 1);
         // The first answer is kept: asking again needs no match request.
         w.lua(kFacebookFriends, 1);
         w.noteServer("friend/matchbyauth");
     },
     {"login ok 10001",
      "friends ok {100001={game_user_id=9001,id=100001,name=Mina},100002={game_user_id=9002,id=100002,name=Joon}} {}",
      "friends ok {100001={game_user_id=9001,id=100001,name=Mina},100002={game_user_id=9002,id=100002,name=Joon}} {}",
      "server friend/matchbyauth: 1"}},
    {"FacebookFriendsNeedAFacebookSession",
     [](SdkFlow& w) {
         w.start();
         // The session is checked before its type: -705 without a login, -700 for a guest.
         w.lua(kFacebookFriends, 1);
         w.loginAsGuest();
         w.lua(kFacebookFriends, 1);
     },
     {"friends fail -705 login required {}", "login ok 10001", "friends fail -700 authtype is not facebook {}"}},
    {"FacebookLayerFailureIsAnSdkError",
     [](SdkFlow& w) {
         facebookPlayer(w, "100001:Mina:app");
         // Logs out only the Java Facebook layer. The SDK session still counts as a Facebook one,
         // so its own checks pass and the layer's error comes back as -714.
         callJavaVoid("com/vorngames/api/NativeSupport$NativeFacebook", "logout", "()V");
         w.lua(kFacebookFriends, 1);
     },
     {"login ok 10001", "friends fail -714 facebook sdk error {error=not logged in to Facebook}"}},
    {"FacebookDialogs",
     [](SdkFlow& w) {
         facebookPlayer(w, "");
         // The dialog data may be a Lua table, nil or JSON text, as the four calls show. The post
         // id ends in a varying number, so the note records only whether it has the expected form.
         w.lua(
             "VornSDK.postFacebookFeedWithFeedDialog({name = 'Vorn', count = 3}, function(r) "
             "note('feed ok ' .. tostring(r:match('\"post_id\":\"100777_%d+\"') ~= nil)) end, fail('feed'))",
             1);
         // The comma-separated ids come back as a JSON array. The result is plain text, so a
         // pattern for balanced brackets cuts the array out.
         w.lua(
             "VornSDK.sendFacebookRequestWithRequestDialog(nil, 'Come and play', '100001,100002', function(r) "
             "note('request ok ' .. r:match('\"to\":%b[]')) end, fail('request'))",
             1);
         // From here both dialogs are cancelled, and each has its own code: -716 for the feed,
         // -715 for the request.
         w.profile("facebook.dialogs", "cancel");
         w.lua("VornSDK.postFacebookFeedWithFeedDialog('{}', ok('feed'), fail('feed'))", 1);
         w.lua("VornSDK.sendFacebookRequestWithRequestDialog('{}', '', '', ok('request'), fail('request'))", 1);
     },
     {"login ok 10001", "feed ok true", "request ok \"to\":[\"100001\",\"100002\"]",
      "feed fail -716 dialog cancelled {}", "request fail -715 dialog cancelled {}"}},
};

// Turns each row into a test of its own, named through scenarioName; gtest requires those names to
// be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Commerce, FlowTable, ::testing::ValuesIn(kCommerceScenarios), scenarioName);

}  // namespace
