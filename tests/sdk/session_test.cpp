// Start-up and the login family against the recording doubles: what is sent, what is stored,
// what the callbacks get.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sdk/callback_queue.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"

using namespace VornSDK;
using namespace vorn::test;
using Prefs = SharedPreferences;

namespace {

// A JSON null as the writer prints it, line break included. Several local rejections carry this
// text as failure data while others carry "{}", and the tests keep the two apart.
const std::string kNullData = "null\n";

// Holds the outcome of either callback. Both callbacks fill it by position, so a field that is
// added or moved here must be matched in onSuccess and onFailure.
struct Result {
    bool success = false;
    int uid = 0;
    int time = 0;
    std::string token;
    int code = 0;
    std::string message;
    std::string data;  // the answer (success) or the failure data
};

// Drives the SDK from both ends: a test makes a call, takes the request that was handed to Java,
// answers it and reads what the callbacks left in results.
class Session : public SdkFixture {
public:
    // Kept in order of arrival. SetUp does not empty it, so a test that calls SetUp again in the
    // middle also has to clear it.
    std::vector<Result> results;

    // The callbacks hold a pointer to the fixture, so they must run before the test object is
    // gone.
    LoginCallback onSuccess() {
        return [this](int uid, int time, std::string token, JsonString answer) {
            results.push_back({true, uid, time, token, 0, "", answer.json});
        };
    }
    FailureCallback onFailure() {
        return [this](int code, std::string message, JsonString data) {
            results.push_back({false, 0, 0, "", code, message, data.json});
        };
    }

    // The id is set after the base set-up, and request paths then begin with /c/42/. Tests with
    // tables or several parts call this again to start each round afresh.
    void SetUp() override {
        SdkFixture::SetUp();
        g_gameId = 42;
    }

    // The last request handed to Java.
    static Json::Value bodyOf(const RecordedCall& post) {
        // A recorded post has the path in args[0], the JSON text in args[1] and the session flag,
        // as "true" or "false", in args[2].
        Json::Value body;
        parseJson(post.args[1], body);
        return body;
    }
    // The answer from Java is merely queued; updateCallbacks() then runs the SDK's handler and
    // with it the test's callback. Without that second step results would stay as it was.
    static void answer(const RecordedCall& post, bool success, const char* text) {
        answerPostFromJava(post, success, text);
        updateCallbacks();
    }
    // Comparing names as a set ignores their order and still catches a missing field as well as an
    // extra one.
    static std::set<std::string> members(const Json::Value& body) {
        auto names = body.getMemberNames();
        return {names.begin(), names.end()};
    }
    static VornAuthInfo auth(VornAuthType type, const char* email = "", const char* passwd = "") {
        VornAuthInfo a;
        a.type = type;
        a.email = email;
        a.passwd = passwd;
        return a;
    }
    // Leaves out LastAuthType on purpose: these two keys are enough to make an explicit login or a
    // sign-up fail with -702.
    static void storeGuest() {
        Prefs::_set("GuestID", "5");
        Prefs::_set("GuestToken", "old-guest-token");
    }
};

const std::set<std::string> kDeviceFields = {"deviceid", "os", "ver", "devmodel", "devemail", "phone", "country"};

// Takes the set by value, so kDeviceFields stays as it is and can be the base for several bodies.
std::set<std::string> with(std::set<std::string> fields, std::initializer_list<const char*> more) {
    for (const char* f : more) fields.insert(f);
    return fields;
}

}  // namespace

TEST_F(Session, InitReadsTheClientDataAndStartsEverythingInOrder) {
    setJavaResult(
        "getClientData",
        clientDataFor(R"({"gameid": "42", "clientkey": "ck-secret-123", "devurl": "http://dev/api"})").c_str());
    // Stored before the start so that initSDK has a cookie to hand to the HTTP layer; it shows up
    // there as the argument "S=abc".
    Prefs::_set("LastSessionStr", "S=abc");
    // SetUp has already put 42 here. Back at 0, the 42 checked below can only come from the client
    // data.
    g_gameId = 0;
    clearRecordedCalls();
    ASSERT_TRUE(initSDK());

    EXPECT_EQ(getGameId(), 42);
    EXPECT_EQ(getClientKey(), "ck-secret-123");
    EXPECT_EQ(g_devUrl, "http://dev/api");
    EXPECT_EQ(g_market, "GOOG");
    EXPECT_TRUE(g_isSDKInited);
    // Single reads and writes of preferences are left out, so that the list does not depend on how
    // many there are. load stays in, because its place matters: the session cookie is read from
    // the preferences and can be set only after it.
    std::vector<std::string> order;
    for (const auto& call : recordedCalls())
        if (call.name.rfind("NativeSharedPreferences.", 0) != 0 || call.name == "NativeSharedPreferences.load")
            order.push_back(call.name);
    EXPECT_EQ(order, (std::vector<std::string>{"Utility.getClientData", "NativeHttpRequest.setClientKey",
                                               "Utility.getMarketName", "NativeSupport.registerRemoteNotification",
                                               "NativeSharedPreferences.load", "NativeHttpRequest.setSessionCookie",
                                               "Vorn.getInstance", "Vorn.initSDKAndroid"}));
    EXPECT_EQ(recordedCalls("NativeHttpRequest.setClientKey")[0].args[0], "ck-secret-123");
    EXPECT_EQ(recordedCalls("NativeHttpRequest.setSessionCookie")[0].args[0], "S=abc");
    EXPECT_TRUE(logContains("I/libvornsdk: [VORN] initSDK success! gameid:42"));
    EXPECT_TRUE(logContains("[VORN_DEBUG] registerRemoteNotification."));
    EXPECT_FALSE(logContains("ck-secret-123")) << "the client key never reaches the log";
}

TEST_F(Session, InitFailuresAndUnreadableClientData) {
    // A null clientData keeps what the fixture provides. loadsPreferences tells how far the start
    // got before it ended.
    struct Case {
        const char* what;
        const char* clientData;
        const char* market;
        const char* platformStarts;
        bool result;
        const char* logLine;
        bool loadsPreferences;
    };
    // Unreadable client data does not stop the start. An empty market ends it before the
    // preferences are loaded, a failing platform start after that, so the last two rows both
    // return false but differ in loadsPreferences.
    const Case cases[] = {
        {"client data that is not Base64 of the key's cipher", "!!not client data!!", "GOOG", "true", true,
         "initSDK success! gameid:9", true},
        {"empty market", nullptr, "", "true", false, "[VORN] invalid market data", false},
        {"the Java side does not start", nullptr, "GOOG", "false", false, "[VORN] failed init platform sdk", true},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.clientData) setJavaResult("getClientData", c.clientData);
        setJavaResult("getMarketName", c.market);
        setJavaResult("initSDKAndroid", c.platformStarts);
        // 9 differs from the 42 of SetUp, so an id left untouched can be told from one that was
        // reset.
        g_gameId = 9;
        // Cleared so that a true afterwards can only come from a load made by initSDK itself.
        Prefs::g_prefLoaded = false;
        EXPECT_EQ(initSDK(), c.result) << c.what;
        EXPECT_TRUE(logContains(c.logLine)) << c.what;
        EXPECT_EQ(g_isSDKInited, c.result) << c.what;
        EXPECT_EQ(Prefs::g_prefLoaded, c.loadsPreferences) << c.what;
        EXPECT_EQ(recordedCalls("NativeHttpRequest.setSessionCookie").size(), c.loadsPreferences ? 1u : 0u) << c.what;
        if (c.clientData) {
            EXPECT_EQ(g_gameId, 9) << "unreadable client data leaves the id as it was";
            EXPECT_TRUE(recordedCalls("NativeHttpRequest.setClientKey").empty());
        }
    }
}

TEST_F(Session, GuestLoginOnAFreshDevice) {
    login(false, auth(GUEST), onSuccess(), onFailure());
    RecordedCall post = lastPost();
    EXPECT_EQ(post.args[0], "/c/42/guestlogin");
    EXPECT_EQ(post.args[2], "false");
    Json::Value body = bodyOf(post);
    // With no guest record the body carries authtype "guest" and neither uid nor guesttoken. The
    // automatic guest login further down is the reverse: it sends those two and no authtype.
    EXPECT_EQ(members(body), with(kDeviceFields, {"authtype"}));
    EXPECT_EQ(body["authtype"], "guest");
    EXPECT_EQ(body["deviceid"], "device-1");
    EXPECT_EQ(body["os"], "Android");

    // uid and guesttoken from the answer become GuestID and GuestToken. Together with LastAuthType
    // "0" they are what isEnableAutoLogin() looks for in a guest, so the next start can log in by
    // itself.
    answer(post, true, R"({"uid": 501, "time": 1000, "token": "tok", "guesttoken": "gt-secret"})");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].uid, 501);
    EXPECT_EQ(results[0].time, 1000);
    EXPECT_EQ(results[0].token, "tok");
    EXPECT_EQ(storedPreference("GuestID"), "501");
    EXPECT_EQ(storedPreference("GuestToken"), "gt-secret");
    EXPECT_EQ(storedPreference("LastAuthType"), "0");
    EXPECT_TRUE(isEnableAutoLogin());
    EXPECT_TRUE(g_loggedin);
    EXPECT_TRUE(isGuest());
    EXPECT_EQ(getLoggedInUserId(), 501);
    EXPECT_EQ(getLoggedInAuthType(), GUEST);
    // The answer has freed the slot that login took, so another account call would be accepted.
    EXPECT_TRUE(g_progress_apis.empty());
    EXPECT_FALSE(logContains("gt-secret")) << "tokens never reach the log";
}

TEST_F(Session, OverlappingAccountCallsGetSameApiInProgress) {
    login(false, auth(GUEST), onSuccess(), onFailure());
    RecordedCall first = lastPost();
    // Login and sign-up share one slot, taken by the first login until its answer arrives. Both
    // calls made meanwhile are turned down, even though the sign-up is a different API.
    login(false, auth(GUEST), onSuccess(), onFailure());
    signupVorn(auth(VORNFRIENDS, "a@b.c", "pw"), onSuccess(), onFailure());
    EXPECT_TRUE(results.empty()) << "failures found at once are still queued";
    updateCallbacks();
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_EQ(r.code, -718);
        EXPECT_EQ(r.message, "same api in progress");
        EXPECT_EQ(r.data, "{}");
    }
    EXPECT_EQ(recordedCalls("NativeHttpRequest.postRequestJSON").size(), 1u);
    // The rejected calls did not disturb the first one: its answer still arrives, as the third
    // result after the two failures.
    answer(first, true, R"({"uid": 1})");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[2].success);
}

TEST_F(Session, AutomaticLoginByTheStoredKind) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> stored;
        int code;  // 0: a request is sent
        const char* message;
        const char* path;
        const char* sessionFlag;
        std::set<std::string> fields;
    };
    // The first two rows fail on the device, with -706 when no kind is stored and -703 when the
    // guest kind has no guest record. The e-mail row stores no cookie and its request goes out all
    // the same; login does not check for one first.
    const Case cases[] = {
        {"nothing stored", {}, -706, "unknown auth type", nullptr, nullptr, {}},
        {"guest kind without a guest record",
         {{"LastAuthType", "0"}},
         -703,
         "not allowed authType for method",
         nullptr,
         nullptr,
         {}},
        {"guest",
         {{"LastAuthType", "0"}, {"GuestID", "501"}, {"GuestToken", "gt"}},
         0,
         nullptr,
         "/c/42/guestlogin",
         "false",
         with(kDeviceFields, {"uid", "guesttoken"})},
        {"e-mail account by the session cookie",
         {{"LastAuthType", "1"}},
         0,
         nullptr,
         "/c/42/login",
         "true",
         with(kDeviceFields, {"authtype"})},
    };
    for (const auto& c : cases) {
        SetUp();
        results.clear();
        for (const auto& [key, value] : c.stored) Prefs::_set(key, value);
        clearRecordedCalls();
        // The account passed in is a decoy. The kind must come from the store, and the field sets
        // above hold no email or passwd, so a leak of these arguments into the body would fail the
        // test.
        login(true, auth(VORNFRIENDS, "ignored@x", "ignored"), onSuccess(), onFailure());
        updateCallbacks();
        // Ties the slot to the outcome: free after a local rejection, still taken while a request
        // waits for its answer.
        EXPECT_TRUE(g_progress_apis.empty() == (c.code != 0)) << c.what;
        if (c.code) {
            ASSERT_EQ(results.size(), 1u) << c.what;
            EXPECT_EQ(results[0].code, c.code) << c.what;
            EXPECT_EQ(results[0].message, c.message) << c.what;
            EXPECT_EQ(results[0].data, kNullData) << c.what;
            continue;
        }
        RecordedCall post = lastPost();
        EXPECT_EQ(post.args[0], c.path) << c.what;
        EXPECT_EQ(post.args[2], c.sessionFlag) << c.what;
        Json::Value body = bodyOf(post);
        EXPECT_EQ(members(body), c.fields) << c.what;
        if (body.isMember("uid")) {
            EXPECT_EQ(body["uid"], Json::Value("501")) << "the guest id goes as a JSON string";
        }
        if (body.isMember("authtype")) {
            EXPECT_EQ(body["authtype"], "vorn");
        }
    }
}

TEST_F(Session, ExplicitLoginWithAGuestRecordNeedsSwitching) {
    // The guest record alone blocks the explicit login; nobody is logged in at this point. The
    // call ends with -702 and nothing is sent.
    storeGuest();
    login(false, auth(VORNFRIENDS, "a@b.c", "hunter2-pw"), onSuccess(), onFailure());
    updateCallbacks();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, -702);
    EXPECT_EQ(results[0].message, "guest account exists");
    EXPECT_EQ(results[0].data, kNullData);
    EXPECT_TRUE(recordedCalls("NativeHttpRequest.postRequestJSON").empty());

    results.clear();
    // Filled inside the success callback, since a look at the store after the answer could not
    // tell whether the guest record went before or after that callback.
    std::string guestIdWhenCalledBack;
    switchingAnotherAccount(
        auth(VORNFRIENDS, "a@b.c", "hunter2-pw"),
        [&](int, int, std::string, JsonString) { guestIdWhenCalledBack = storedPreference("GuestID"); }, onFailure());
    RecordedCall post = lastPost();
    EXPECT_EQ(post.args[0], "/c/42/login");
    EXPECT_EQ(post.args[2], "false");
    Json::Value body = bodyOf(post);
    // Switching is not stopped by the guest record. The body says cancelunregister true, which a
    // plain login does not send.
    EXPECT_EQ(members(body), with(kDeviceFields, {"authtype", "email", "passwd", "cancelunregister"}));
    EXPECT_EQ(body["cancelunregister"], true);
    EXPECT_EQ(body["passwd"], "hunter2-pw");
    // The answer carries two tokens so that the log can be searched for the server token as well
    // as for the password.
    answer(post, true, R"({"uid": 77, "servertoken": "server-tok", "token": "plain-tok"})");
    EXPECT_EQ(guestIdWhenCalledBack, "5") << "the guest record goes after the success callback";
    EXPECT_EQ(storedPreference("GuestID"), "<null>");
    EXPECT_EQ(storedPreference("GuestToken"), "<null>");
    EXPECT_EQ(storedPreference("LastAuthType"), "1");
    EXPECT_FALSE(logContains("hunter2-pw")) << "passwords never reach the log";
    EXPECT_FALSE(logContains("server-tok"));
}

TEST_F(Session, LocalRejectionsOfTheLoginFamily) {
    struct Case {
        const char* what;
        // The rows' functions capture nothing, so they get the fixture as an argument to reach its
        // callbacks.
        std::function<void(Session*)> call;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"switching to a guest",
         [](Session* s) { switchingAnotherAccount(auth(GUEST), s->onSuccess(), s->onFailure()); }, -707,
         "switching to guest not available"},
        {"switching without a kind",
         [](Session* s) { switchingAnotherAccountWithCancelUnregister(auth(NONE), s->onSuccess(), s->onFailure()); },
         -706, "authinfo cannot be null"},
        {"cancel-unregister login without a kind",
         [](Session* s) { loginCancelUnregister(auth(NONE), s->onSuccess(), s->onFailure()); }, -706,
         "authinfo cannot be null"},
        {"explicit login without a kind", [](Session* s) { login(false, auth(NONE), s->onSuccess(), s->onFailure()); },
         -706, "authinfo cannot be null"},
        {"Kakao login", [](Session* s) { login(false, auth(KAKAO), s->onSuccess(), s->onFailure()); }, -706,
         "unknown auth type"},
        {"login while logged in",
         [](Session* s) {
             // Set inside the call and not in the table's loop, so that it takes effect after the
             // SetUp of this row and does not touch the others.
             g_loggedin = true;
             login(false, auth(GUEST), s->onSuccess(), s->onFailure());
         },
         -704, "already loggedin"},
        {"cancel-unregister login while logged in",
         [](Session* s) {
             g_loggedin = true;
             loginCancelUnregister(auth(GUEST), s->onSuccess(), s->onFailure());
         },
         -704, "already loggedin"},
    };
    for (const auto& c : cases) {
        SetUp();
        results.clear();
        c.call(this);
        // Checked before updateCallbacks(): a rejection gives the slot back at once, while its
        // callback still waits in the queue. A caller can therefore start a new login from within
        // the failure callback.
        EXPECT_TRUE(g_progress_apis.empty()) << c.what << ": the family is free again";
        EXPECT_TRUE(results.empty()) << c.what;
        updateCallbacks();
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results[0].code, c.code) << c.what;
        EXPECT_EQ(results[0].message, c.message) << c.what;
        EXPECT_EQ(results[0].data, kNullData) << c.what;
        EXPECT_TRUE(recordedCalls("NativeHttpRequest.postRequestJSON").empty()) << c.what;
    }
}

TEST_F(Session, AnswerFieldsAndDefaults) {
    login(false, auth(GUEST), onSuccess(), onFailure());
    // A missing uid reads as 0 and is stored as "0". A missing guesttoken is stored as an empty
    // text, which is not the same as a key that is absent; that would show as "<null>".
    answer(lastPost(), true, R"({"time": 5})");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uid, 0);
    EXPECT_EQ(results[0].token, "");
    EXPECT_EQ(storedPreference("GuestID"), "0");
    EXPECT_EQ(storedPreference("GuestToken"), "");

    SetUp();
    results.clear();
    login(false, auth(GUEST), onSuccess(), onFailure());
    answer(lastPost(), true, "");
    ASSERT_EQ(results.size(), 1u) << "an empty answer is a success with defaults";
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].data, kNullData);
}

TEST_F(Session, LoginFailurePassesTheServerRecordOn) {
    login(false, auth(VORNFRIENDS, "a@b.c", "pw"), onSuccess(), onFailure());
    // errorCode and errorMsg become the first two callback arguments, and otherInfos alone becomes
    // the data. It is written out as JSON again, so the test parses it instead of comparing text.
    answer(lastPost(), false, R"({"errorCode": -110, "errorMsg": "wrong password", "otherInfos": {"tries": 2}})");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, -110);
    EXPECT_EQ(results[0].message, "wrong password");
    Json::Value infos;
    ASSERT_TRUE(parseJson(results[0].data, infos));
    EXPECT_EQ(infos["tries"], 2);
    EXPECT_FALSE(g_loggedin);
    EXPECT_TRUE(g_progress_apis.empty());
    // An e-mail login that fails leaves the Facebook session alone; compare the unregistered case
    // in FacebookLogin.
    EXPECT_TRUE(recordedCalls("NativeFacebook.unregister").empty());
}

TEST_F(Session, FacebookLogin) {
    // The login runs in two stages. The Facebook layer is asked first, and the request to the
    // server goes out when its answer is handled.
    login(false, auth(FACEBOOK), onSuccess(), onFailure());
    EXPECT_EQ(storedPreference("LastAuthType"), "3") << "stored as soon as a Facebook login starts";
    auto fb = recordedCalls("NativeFacebook.login");
    ASSERT_EQ(fb.size(), 1u);
    // The Java call gets two callback ids as text: args[0] for success, used here, and args[1] for
    // failure, used in the last part. The update after this line is what sends the server request,
    // so lastPost() must come later.
    answerFromJava(std::stoi(fb[0].args[0]), R"({"fbid": "1234567890123", "fbaccess": "fb-token-secret"})");
    updateCallbacks();

    RecordedCall post = lastPost();
    EXPECT_EQ(post.args[0], "/c/42/login");
    Json::Value body = bodyOf(post);
    EXPECT_EQ(members(body), with(kDeviceFields, {"authtype", "fbid", "access"}));
    // The id arrives as a string and goes out as a number. 1234567890123 does not fit in 32 bits,
    // where 4294967295 is the limit, so it is read as a 64-bit value.
    EXPECT_EQ(body["fbid"].asInt64(), 1234567890123);
    EXPECT_EQ(body["access"], "fb-token-secret");
    EXPECT_TRUE(logContains("facebook login success!"));
    EXPECT_TRUE(logContains("1234567890123"));
    EXPECT_FALSE(logContains("fb-token-secret"));

    // An unregistered account: the Facebook session is dropped too.
    answer(post, false, R"({"errorCode": -130, "errorMsg": "unregistered", "otherInfos": {"status": "unregistered"}})");
    // The status "unregistered" inside otherInfos goes with the Facebook logout below. The failure
    // still reaches the caller once, with the server's own code.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, -130);
    EXPECT_EQ(recordedCalls("NativeFacebook.unregister").size(), 1u);
    EXPECT_TRUE(logContains("account unregistered but can cancel."));
    EXPECT_TRUE(g_progress_apis.empty());

    // The Facebook answer joins the server's answer.
    SetUp();
    results.clear();
    login(false, auth(FACEBOOK), onSuccess(), onFailure());
    answerFromJava(std::stoi(recordedCalls("NativeFacebook.login")[0].args[0]), R"({"fbid": "12", "fbaccess": "t"})");
    updateCallbacks();
    // Both answers hold an fbid. In the merged data the one from Facebook, "12", wins over
    // "server", while uid comes from the server untouched.
    answer(lastPost(), true, R"({"uid": 3, "fbid": "server"})");
    ASSERT_EQ(results.size(), 1u);
    Json::Value merged;
    ASSERT_TRUE(parseJson(results[0].data, merged));
    EXPECT_EQ(merged["fbid"], "12");
    EXPECT_EQ(merged["uid"], 3);
    EXPECT_EQ(getLoggedInAuthType(), FACEBOOK);

    // The Facebook layer fails.
    SetUp();
    results.clear();
    login(false, auth(FACEBOOK), onSuccess(), onFailure());
    // A failure here ends the login before a server request: the text from Java becomes the
    // message under code -714, and the slot is freed.
    answerFromJava(std::stoi(recordedCalls("NativeFacebook.login")[0].args[1]), "user cancelled");
    updateCallbacks();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, -714);
    EXPECT_EQ(results[0].message, "user cancelled");
    EXPECT_EQ(results[0].data, "{}");
    EXPECT_TRUE(g_progress_apis.empty());
}

TEST_F(Session, ReferrerGoesWithLoginAndSignUp) {
    Prefs::_set("Referrer", "utm_source=x");
    login(false, auth(GUEST), onSuccess(), onFailure());
    Json::Value body = bodyOf(lastPost());
    EXPECT_EQ(body["referrer"], "utm_source=x");
    EXPECT_EQ(body["packagename"], "com.vorngames.test");
    // This failure also frees the slot; without it the sign-up below would be turned down as "same
    // api in progress".
    answer(lastPost(), false, R"({"errorCode": -1})");
    EXPECT_EQ(storedPreference("Referrer"), "utm_source=x") << "kept until a login succeeds";

    signupVorn(auth(VORNFRIENDS, "n@b.c", "pw"), onSuccess(), onFailure());
    body = bodyOf(lastPost());
    EXPECT_EQ(body["packagename"], "") << "sign-up sends the referrer with an empty package name";
    answer(lastPost(), true, R"({"uid": 8})");
    EXPECT_EQ(storedPreference("Referrer"), "<null>");
}

TEST_F(Session, SignUp) {
    // Without a login the guest record blocks the sign-up with -702, as it does for login, but the
    // failure data is "{}" here and a JSON null there.
    storeGuest();
    signupVorn(auth(VORNFRIENDS, "n@b.c", "pw"), onSuccess(), onFailure());
    updateCallbacks();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, -702);
    EXPECT_EQ(results[0].data, "{}");
    EXPECT_TRUE(g_progress_apis.empty());

    results.clear();
    // The guest record from the first part is still stored. Being logged in is what lets the same
    // call through now.
    g_loggedin = true;  // a guest session signs up for an e-mail account
    VornAuthInfo vorn = auth(VORNFRIENDS, "n@b.c", "pw-secret");
    vorn.nickname = "Nick";
    signupVorn(vorn, onSuccess(), onFailure());
    RecordedCall post = lastPost();
    EXPECT_EQ(post.args[0], "/c/42/signup2");
    // The session flag is "true", unlike in the explicit logins, so the new account is asked for
    // within the running guest session.
    EXPECT_EQ(post.args[2], "true");
    Json::Value body = bodyOf(post);
    // No authtype is sent with a sign-up; the nickname goes as "nick".
    EXPECT_EQ(members(body), with(kDeviceFields, {"email", "passwd", "nick"}));
    EXPECT_EQ(body["nick"], "Nick");
    answer(post, true, R"({"uid": 12, "time": 3, "token": "t"})");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].uid, 12);
    // As with switching, success replaces the guest record by the e-mail kind, stored as "1".
    EXPECT_EQ(storedPreference("GuestID"), "<null>");
    EXPECT_EQ(storedPreference("LastAuthType"), "1");
    EXPECT_FALSE(logContains("pw-secret"));
}

TEST_F(Session, EmptyCallbacksEndTheCallQuietly) {
    // One empty callback is enough to end the call. The failure callback is given but not used
    // either, and the slot is free afterwards.
    login(false, auth(GUEST), nullptr, onFailure());
    EXPECT_TRUE(g_progress_apis.empty());
    EXPECT_TRUE(recordedCalls("NativeHttpRequest.postRequestJSON").empty());
    updateCallbacks();
    EXPECT_TRUE(results.empty());
}

TEST_F(Session, ProgressGuard) {
    // The result reads the other way round from the name: true means that the slot was free and is
    // now taken by this call, false that it was already taken. The check therefore changes state,
    // and each true needs a doneProgressAPI() later.
    EXPECT_TRUE(isAPIinProgress(API_CODE_LOGIN));
    EXPECT_FALSE(isAPIinProgress(API_CODE_LOGIN));
    // Unregister has a slot of its own, so it is accepted while the login slot is taken.
    EXPECT_TRUE(isAPIinProgress(API_CODE_UNREGISTER));
    doneProgressAPI(API_CODE_LOGIN);
    EXPECT_TRUE(isAPIinProgress(API_CODE_LOGIN));
    // 9 is not a kind in use, and its name falls back to the text "null" instead of a null
    // pointer.
    EXPECT_EQ(VornAuthInfo::toString(static_cast<VornAuthType>(9)), std::string("null"));
    EXPECT_EQ(auth(KAKAO).toString(), std::string("kakaotalk"));
}
