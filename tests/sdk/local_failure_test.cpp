// Failures the SDK finds before anything is sent, against the recording doubles: the code, the
// message and the exact data text (scripts get "{}" and "{}\n" as an empty table, "null\n" as
// nil), that they are queued, that nothing reaches Java's request component and that the call
// family is free again. Then the matched-friends rule on its own.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sdk/account.h"
#include "sdk/callback_queue.h"
#include "sdk/commerce.h"
#include "sdk/friends.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"

using namespace VornSDK;
using namespace vorn::test;

namespace {

// Runs a table of refused calls through one parameterised test: a row's `before` writes the global
// session, its `call` starts an SDK function with a recording failure callback, and
// updateCallbacks() delivers the queued failure, compared as one "code|message|data" string. The
// purchase callback takes a bool and JSON text instead of a FailureCallback, so it has a test of
// its own. The last suite works without SdkFixture and sets and clears the matched map itself.
const std::string kBraces = "{}";
// The trailing newline is compared too, so a failure carrying this text is told apart from one
// carrying kBraces.
const std::string kEmptyObject = "{}\n";

// Sets the type alone. That is enough here, because the rows using it are refused for the session,
// the type or a busy family, not for an empty e-mail or password.
VornAuthInfo record(VornAuthType type) {
    VornAuthInfo a;
    a.type = type;
    return a;
}

// Writes the globals directly instead of logging in, so no request is recorded and no call family
// becomes busy on the way.
void loggedInAs(VornAuthType type) {
    g_loggedin = true;
    g_auth = record(type);
    g_auth.userId = 77;
}

struct LocalFailure {
    // Also becomes the test's name through testNameOf, so two rows must not reduce to the same
    // name: gtest rejects duplicates within a suite.
    const char* what;
    std::function<void()> before;  // the session the call meets
    std::function<void(FailureCallback)> call;
    int code;
    const char* message;
    std::string data;
};

// Empty because SetUp already leaves the SDK without a session.
const auto kLoggedOut = [] {};
const auto kGuest = [] { loggedInAs(GUEST); };
const auto kEmail = [] { loggedInAs(VORNFRIENDS); };
// Success callback that records nothing. A call that wrongly succeeded shows up as a missing entry
// in `seen`.
const auto kNothing = [] {};

// Rows copy kBraces and kEmptyObject while the program initialises its globals, so both constants
// must stay defined above this table.
const LocalFailure kLocalFailures[] = {
    {"balance while logged out", kLoggedOut, [](FailureCallback f) { getCashBalance([](int, int, int) {}, f); }, -705,
     "login required", kBraces},
    {"gifts while logged out", kLoggedOut, [](FailureCallback f) { getGifts([](JsonString) {}, f); }, -705,
     "login required", kBraces},
    {"Facebook friends while logged out", kLoggedOut,
     [](FailureCallback f) { getFacebookFriends([](JsonString, JsonString) {}, f); }, -705, "login required",
     kEmptyObject},
    {"Facebook friends of a guest", kGuest,
     [](FailureCallback f) { getFacebookFriends([](JsonString, JsonString) {}, f); }, -700, "authtype is not facebook",
     kEmptyObject},
    {"addAuth while logged out", kLoggedOut, [](FailureCallback f) { addAuth(record(VORNFRIENDS), kNothing, f); }, -705,
     "login required", kEmptyObject},
    {"addAuth of no account", kGuest, [](FailureCallback f) { addAuth(record(NONE), kNothing, f); }, -706,
     "authinfo cannot be null", kEmptyObject},
    {"addAuth of a guest", kGuest, [](FailureCallback f) { addAuth(record(GUEST), kNothing, f); }, -703,
     "not allowed authType for method.", kEmptyObject},
    {"addAuth of Kakao", kGuest, [](FailureCallback f) { addAuth(record(KAKAO), kNothing, f); }, -703,
     "not allowed authType for method.", kEmptyObject},
    {"logout while logged out", kLoggedOut, [](FailureCallback f) { logout(kNothing, f); }, -705, "login required",
     kBraces},
    {"logout of a guest", kGuest, [](FailureCallback f) { logout(kNothing, f); }, -701, "guest unavailable", kBraces},
    {"unregister while logged out", kLoggedOut, [](FailureCallback f) { unregister("pw", kNothing, f); }, -705,
     "login required", kBraces},
    {"unregister of a guest", kGuest, [](FailureCallback f) { unregister("pw", kNothing, f); }, -701,
     "guest unavailable", kBraces},
    {"unregister of an e-mail account without a password", kEmail,
     [](FailureCallback f) { unregister(nullptr, kNothing, f); }, -700, "password cannot be null", kBraces},
    {"addAuth during a login",
     [] {
         loggedInAs(GUEST);
         // Called for its effect, with the result ignored: it marks the login family busy, and
         // addAuth is then refused with -718, since it shares that family.
         isAPIinProgress(API_CODE_LOGIN);
     },
     [](FailureCallback f) { addAuth(record(VORNFRIENDS), kNothing, f); }, -718, "same api in progress", kBraces},
    {"unregister during an unregister",
     [] {
         // An e-mail account, with a password passed below, so neither the guest refusal (-701)
         // nor the missing password (-700) can hide the busy one.
         loggedInAs(VORNFRIENDS);
         isAPIinProgress(API_CODE_UNREGISTER);
     },
     [](FailureCallback f) { unregister("pw", kNothing, f); }, -718, "same api in progress", kBraces},
};

// SdkFixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LocalFailures : public SdkFixture, public ::testing::WithParamInterface<LocalFailure> {};

TEST_P(LocalFailures, QueuedWithTheirDataAndNothingSent) {
    const LocalFailure& c = GetParam();
    c.before();
    // Copied after before(), which may itself mark a family busy. In "addAuth during a login" the
    // set already holds the login family, and the refused call must not release it.
    std::set<API_CODE> busy = g_progress_apis;
    std::vector<std::string> seen;
    // Captures the local `seen` by reference, which works because the queue is drained before the
    // test body ends.
    c.call([&](int code, std::string message, JsonString data) {
        seen.push_back(std::to_string(code) + "|" + message + "|" + data.json);
    });
    EXPECT_TRUE(seen.empty()) << "queued, not called at once";
    updateCallbacks();
    // Comparing the whole vector also catches a failure delivered twice. For "logout of a guest"
    // the single entry is "-701|guest unavailable|{}".
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(c.code) + "|" + c.message + "|" + c.data}));
    EXPECT_TRUE(recordedCalls("NativeHttpRequest.postRequestJSON").empty());
    EXPECT_EQ(g_progress_apis, busy) << "the family is as the call found it";
}

INSTANTIATE_TEST_SUITE_P(Table, LocalFailures, ::testing::ValuesIn(kLocalFailures),
                         [](const ::testing::TestParamInfo<LocalFailure>& info) {
                             return testNameOf(info.param.what);
                         });

class PurchaseCallback : public SdkFixture {};

TEST_F(PurchaseCallback, LoggedOutItHearsOnceOfTheMissingSession) {
    std::vector<std::pair<bool, Json::Value>> results;
    setPurchaseCashCallback([&](bool ok, JsonString text) { results.emplace_back(ok, strToJson(text)); });
    EXPECT_TRUE(results.empty());
    updateCallbacks();
    // The second drain would show a failure that had been queued twice or left in the queue.
    updateCallbacks();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    EXPECT_EQ(results[0].second["code"], "-705") << "the code is a string here";
    EXPECT_EQ(results[0].second["msg"], "login required");
    EXPECT_TRUE(recordedCalls("NativePayment.setPurchaseResultCallback").empty());

    loggedInAs(GUEST);
    setPurchaseCashCallback([](bool, JsonString) {});
    // The logged-out attempt left no such call, as checked above, so the one counted here comes
    // from the registration made with a session.
    EXPECT_EQ(recordedCalls("NativePayment.setPurchaseResultCallback").size(), 1u);
}

// checkFacebookAppFriendsGameId against the matched map {"1": 10, "2": 20}.
struct MatchCase {
    const char* what;
    const char* friends;  // JSON object by Facebook id
    bool removeUnmatched;
    const char* unmatched;  // the result, JSON array
    const char* after;      // `friends` afterwards
};

// In the second row the map says 10 for "1", yet the 99 already present stays. Arrays compare in
// order, so ["3", "4"] fixes the order of the listed ids as well.
const MatchCase kMatchCases[] = {
    {"matched ids are filled in", R"({"1": {"name": "a"}, "2": {}})", false, "[]",
     R"({"1": {"name": "a", "game_user_id": 10}, "2": {"game_user_id": 20}})"},
    {"an id already there is left alone", R"({"1": {"game_user_id": 99}})", false, "[]",
     R"({"1": {"game_user_id": 99}})"},
    {"unknown ids are listed and kept", R"({"1": {}, "3": {"name": "c"}})", false, R"(["3"])",
     R"({"1": {"game_user_id": 10}, "3": {"name": "c"}})"},
    {"unknown ids are listed and removed", R"({"3": {"name": "c"}, "4": {}})", true, R"(["3", "4"])", "{}"},
    {"a friend that is not an object cannot take an id", R"({"1": "text"})", false, R"(["1"])", R"({"1": "text"})"},
    {"no friends", "{}", true, "[]", "{}"},
};

class MatchedFriends : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchedFriends, FillsFromTheMapAndListsTheRest) {
    const MatchCase& c = GetParam();
    g_facebookMatchedFriends = {{"1", 10}, {"2", 20}};
    Json::Value friends = strToJson(JsonString(c.friends));
    // `friends` is changed in place while the ids without a match are returned, hence the two
    // separate comparisons below.
    Json::Value unmatched = checkFacebookAppFriendsGameId(friends, c.removeUnmatched);
    EXPECT_EQ(unmatched, strToJson(JsonString(c.unmatched)));
    EXPECT_EQ(friends, strToJson(JsonString(c.after)));
    // No fixture resets this global for the suite. The checks above are EXPECTs, so a failed one
    // still reaches this line.
    g_facebookMatchedFriends.clear();
}

INSTANTIATE_TEST_SUITE_P(Table, MatchedFriends, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return testNameOf(info.param.what); });

}  // namespace
