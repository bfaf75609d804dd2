// The publisher API of vorn-devserver, started as a child process and talked to with libcurl the
// way the SDK's request component does: POST of a JSON body, a client key header, a cookie store.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/tools/tool_test_files.h"

using namespace vorn::test;

namespace {

constexpr char kClientKey[] = "client-key-7f3a9c";
constexpr char kCookieName[] = "vorn_session";

Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return Json::Value();
    return v;
}

Json::Value Obj(const std::string& json) {
    const Json::Value v = Parse(json);
    EXPECT_TRUE(v.isObject()) << json;
    return v;
}

std::string Text(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    return Json::writeString(w, v);
}

size_t Collect(char* data, size_t size, size_t n, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * n);
    return size * n;
}

struct Reply {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
    std::string headers;
    Json::Value json;  // null when the body is not JSON

    int ErrorCode() const { return json.isObject() ? json.get("errorCode", 0).asInt() : 0; }
    // Every failure is a 4xx answer carrying the full error record.
    bool IsErrorRecord(int code) const {
        return status >= 400 && status < 500 && json.isObject() && json["errorCode"].isInt() &&
               json["errorCode"].asInt() == code && json["errorMsg"].isString() && json["otherInfos"].isObject();
    }
};

std::string Describe(const Reply& r) { return std::to_string(r.status) + " " + r.body; }

// One client with its own cookie store, as one device.
class ApiClient {
public:
    ApiClient(std::string apiUrl, std::optional<std::string> key) : m_api(std::move(apiUrl)), m_key(std::move(key)) {
        m_curl = curl_easy_init();
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, "");  // the in-memory cookie store
    }
    ~ApiClient() { curl_easy_cleanup(m_curl); }
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    Reply PostText(const std::string& path, const std::string& body,
                   const std::vector<std::string>& extraHeaders = {}) {
        Reply r;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        if (m_key) headers = curl_slist_append(headers, ("X-Vorn-Client-Key: " + *m_key).c_str());
        for (const auto& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
        curl_easy_setopt(m_curl, CURLOPT_URL, (m_api + path).c_str());
        curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(m_curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &r.body);
        curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, Collect);
        curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &r.headers);
        r.code = curl_easy_perform(m_curl);
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &r.status);
        curl_slist_free_all(headers);
        r.json = Parse(r.body);
        return r;
    }
    Reply Post(const std::string& path, const Json::Value& body, const std::vector<std::string>& extraHeaders = {}) {
        return PostText(path, Text(body), extraHeaders);
    }
    // The value of the session cookie in the store; empty when there is none.
    std::string SessionCookie() const {
        curl_slist* cookies = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_COOKIELIST, &cookies);
        std::string value;
        for (curl_slist* c = cookies; c; c = c->next) {
            const std::string line = c->data;  // Netscape format: ... name TAB value
            const auto tab = line.rfind('\t');
            const auto nameTab = line.rfind('\t', tab - 1);
            if (tab != std::string::npos && line.substr(nameTab + 1, tab - nameTab - 1) == kCookieName)
                value = line.substr(tab + 1);
        }
        curl_slist_free_all(cookies);
        return value;
    }

private:
    CURL* m_curl;
    std::string m_api;
    std::optional<std::string> m_key;
};

std::string Game(const std::string& endpoint) { return "/c/1/" + endpoint; }

// The device fields every login and sign-up carries.
Json::Value WithDevice(Json::Value body) {
    body["deviceid"] = "device-1";
    body["os"] = "Android";
    body["ver"] = "4.4";
    body["devmodel"] = "desktop";
    body["devemail"] = "";
    body["phone"] = "";
    body["country"] = "KR";
    return body;
}

// A server of its own per test, so accounts never leak between tests. Every secret a test hands
// to the server or gets from it is checked against the whole server log once the server stopped.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }
    void TearDown() override { FinishServer(); }

    // Replaces the running server (if any) by one started with these arguments.
    void StartServer(std::vector<std::string> args) {
        FinishServer();
        std::vector<std::string> full = {"--root", dir.path()};
        full.insert(full.end(), args.begin(), args.end());
        m_server = std::make_unique<DevServer>();
        std::string error;
        ASSERT_TRUE(m_server->Start(full, &error)) << error;
        Secret(kClientKey);
    }
    void FinishServer() {
        if (!m_server) return;
        EXPECT_EQ(m_server->Stop(), 0);
        const std::string log = m_server->Log();
        for (const auto& secret : m_secrets)
            EXPECT_EQ(log.find(secret), std::string::npos) << "a secret reached the server log: " << secret;
        m_server.reset();
    }
    DevServer& server() const { return *m_server; }

    std::string ApiUrl(const std::string& prefix = "/api") const {
        return server().Url().substr(0, server().Url().size() - 1) + prefix;
    }
    std::unique_ptr<ApiClient> NewClient(std::optional<std::string> key = std::string(kClientKey)) {
        return std::make_unique<ApiClient>(ApiUrl(), std::move(key));
    }
    // Empty texts are left out: presence is checked where an answer is read.
    void Secret(const std::string& s) {
        if (!s.empty()) m_secrets.push_back(s);
    }

    // A guest login on a fresh client; the secrets of the answer are remembered.
    std::unique_ptr<ApiClient> Guest(int* uid = nullptr) {
        auto c = NewClient();
        const Reply r = c->Post(Game("guestlogin"), WithDevice(Obj(R"({"authtype": "guest"})")));
        EXPECT_EQ(r.status, 200) << Describe(r);
        Secret(r.json["guesttoken"].asString());
        Secret(r.json["servertoken"].asString());
        Secret(c->SessionCookie());
        if (uid) *uid = r.json["uid"].asInt();
        return c;
    }
    std::unique_ptr<ApiClient> SignUp(const std::string& email, const std::string& password, int* uid = nullptr) {
        auto c = NewClient();
        Json::Value body = WithDevice(Json::Value(Json::objectValue));
        body["email"] = email;
        body["passwd"] = password;
        body["nick"] = "Ann";
        Secret(password);
        const Reply r = c->Post(Game("signup2"), body);
        EXPECT_EQ(r.status, 200) << Describe(r);
        Secret(r.json["servertoken"].asString());
        Secret(c->SessionCookie());
        if (uid) *uid = r.json["uid"].asInt();
        return c;
    }
    Reply EmailLogin(ApiClient& c, const std::string& email, const std::string& password, bool cancel = false) {
        Json::Value body = WithDevice(Json::Value(Json::objectValue));
        body["authtype"] = "vorn";
        body["email"] = email;
        body["passwd"] = password;
        if (cancel) body["cancelunregister"] = true;
        Secret(password);
        const Reply r = c.Post(Game("login"), body);
        if (r.status == 200) {
            Secret(r.json["servertoken"].asString());
            Secret(c.SessionCookie());
        }
        return r;
    }
    Reply Post(ApiClient& c, const std::string& endpoint, const std::string& json = "{}") {
        return c.Post(Game(endpoint), Obj(json));
    }
    void SetFaults(const std::string& json) {
        ApiClient admin(server().Url().substr(0, server().Url().size() - 1), std::nullopt);
        const Reply r = admin.PostText("/_faults", json);
        ASSERT_EQ(r.status, 200) << r.body;
    }

    TempDir dir;

private:
    std::unique_ptr<DevServer> m_server;
    std::vector<std::string> m_secrets;
};

TEST_F(ApiTest, GuestLoginCreatesAnAccountThatTheAutomaticLoginFinds) {
    auto device = NewClient();
    const Reply first = device->Post(Game("guestlogin"), WithDevice(Obj(R"({"authtype": "guest"})")));
    ASSERT_EQ(first.status, 200) << Describe(first);
    ASSERT_TRUE(first.json["uid"].isInt());
    EXPECT_GT(first.json["uid"].asInt(), 0);
    EXPECT_TRUE(first.json["time"].isIntegral());
    ASSERT_TRUE(first.json["servertoken"].isString());
    ASSERT_TRUE(first.json["guesttoken"].isString());
    const int uid = first.json["uid"].asInt();
    const std::string guestToken = first.json["guesttoken"].asString();
    EXPECT_FALSE(device->SessionCookie().empty());
    Secret(guestToken);
    Secret(first.json["servertoken"].asString());
    Secret(device->SessionCookie());

    // The next run: no cookie, the stored guest id (as text) and token.
    auto nextRun = NewClient();
    Json::Value automatic = WithDevice(Json::Value(Json::objectValue));
    automatic["uid"] = std::to_string(uid);
    automatic["guesttoken"] = guestToken;
    const Reply again = nextRun->Post(Game("guestlogin"), automatic);
    ASSERT_EQ(again.status, 200) << Describe(again);
    EXPECT_EQ(again.json["uid"].asInt(), uid);
    EXPECT_EQ(again.json["guesttoken"].asString(), guestToken) << "the client stores the answer's guest token";
    EXPECT_NE(again.json["servertoken"].asString(), first.json["servertoken"].asString());
    Secret(again.json["servertoken"].asString());
    Secret(nextRun->SessionCookie());
    EXPECT_EQ(Post(*nextRun, "cash/balance").status, 200);

    struct Case {
        const char* name;
        Json::Value body;
        int code;
    };
    Json::Value wrongToken = automatic, unknownUid = automatic, noToken = automatic, badUid = automatic;
    wrongToken["guesttoken"] = guestToken.substr(1) + "0";
    unknownUid["uid"] = "777777";
    noToken.removeMember("guesttoken");
    badUid["uid"] = "12ab";
    const Case cases[] = {{"wrong token", wrongToken, -110},
                          {"unknown uid", unknownUid, -110},
                          {"no token", noToken, -100},
                          {"uid not a number", badUid, -100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = NewClient();
        const Reply r = other->Post(Game("guestlogin"), c.body);
        EXPECT_TRUE(r.IsErrorRecord(c.code)) << Describe(r);
        EXPECT_TRUE(other->SessionCookie().empty());
    }

    int secondUid = 0;
    Guest(&secondUid);
    EXPECT_NE(secondUid, uid) << "an explicit guest login makes a new account";
}

TEST_F(ApiTest, EmailSignUpThenLoginWithTheRightAndTheWrongPassword) {
    int uid = 0;
    SignUp("Ann@Example.com", "correct horse", &uid);
    ASSERT_GT(uid, 0);

    auto device = NewClient();
    const Reply ok = EmailLogin(*device, "ann@example.com", "correct horse");
    ASSERT_EQ(ok.status, 200) << Describe(ok);
    EXPECT_EQ(ok.json["uid"].asInt(), uid);
    EXPECT_TRUE(ok.json["servertoken"].isString());
    EXPECT_FALSE(ok.json.isMember("guesttoken"));
    EXPECT_FALSE(device->SessionCookie().empty());
    EXPECT_TRUE(server().WaitForLog("api login (uid " + std::to_string(uid) + "): ok"));

    for (const auto& [email, password] : {std::pair<const char*, const char*>{"ann@example.com", "correct horsE"},
                                          {"ann@example.com", ""},
                                          {"bob@example.com", "correct horse"}}) {
        SCOPED_TRACE(email + std::string(" / ") + password);
        auto other = NewClient();
        const Reply r = EmailLogin(*other, email, password);
        EXPECT_TRUE(r.IsErrorRecord(-111)) << Describe(r);
        EXPECT_EQ(r.json["errorMsg"].asString(), "wrong email or password");
        EXPECT_TRUE(other->SessionCookie().empty());
    }

    struct Case {
        const char* body;
        int code;
        int status;
    };
    const Case refused[] = {
        {R"({"email": "ANN@example.com", "passwd": "other one", "nick": "A2"})", -112, 409},
        {R"({"email": "no-at-sign", "passwd": "pw-123456"})", -114, 400},
        {R"({"email": "x@example.com", "passwd": ""})", -115, 400},
        {R"({"email": "x@example.com"})", -100, 400},
        {R"({"email": "x@example.com", "passwd": 12345})", -100, 400},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body);
        auto other = NewClient();
        const Reply r = Post(*other, "signup2", c.body);
        EXPECT_TRUE(r.IsErrorRecord(c.code)) << Describe(r);
        EXPECT_EQ(r.status, c.status);
    }
    Secret("other one");
    Secret("pw-123456");
}

TEST_F(ApiTest, SessionRequestsNeedTheCookieAndLogoutEndsTheSession) {
    auto device = NewClient();
    const Reply before = Post(*device, "cash/balance");
    EXPECT_TRUE(before.IsErrorRecord(-101)) << Describe(before);
    EXPECT_EQ(before.status, 401);
    EXPECT_EQ(before.json["errorMsg"].asString(), "not logged in");

    device = Guest();
    const Reply balance = Post(*device, "cash/balance");
    ASSERT_EQ(balance.status, 200) << Describe(balance);
    EXPECT_EQ(balance.json, Obj(R"({"paid": 0, "bonus": 0, "free": 100})"));
    const std::string cookie = device->SessionCookie();

    const Reply out = device->Post("/logout", Json::Value(Json::objectValue));
    ASSERT_EQ(out.status, 200) << Describe(out);
    EXPECT_NE(out.headers.find("Max-Age=0"), std::string::npos) << out.headers;
    EXPECT_TRUE(device->SessionCookie().empty()) << "the client is told to drop the cookie";
    EXPECT_TRUE(Post(*device, "cash/balance").IsErrorRecord(-101));
    // The server ended the session too: the old cookie sent by hand is refused.
    auto replay = NewClient();
    const Reply replayed = replay->Post(Game("cash/balance"), Json::Value(Json::objectValue),
                                        {"Cookie: " + std::string(kCookieName) + "=" + cookie});
    EXPECT_TRUE(replayed.IsErrorRecord(-101)) << Describe(replayed);
    EXPECT_TRUE(replay->Post("/logout", Json::Value(Json::objectValue)).IsErrorRecord(-101));
}

// Every endpoint that acts on an account refuses without a session; the others serve anyone.
TEST_F(ApiTest, WhichEndpointsNeedASession) {
    auto stranger = NewClient();
    const std::pair<const char*, const char*> needSession[] = {
        {"addauth", R"({"authtype": "vorn", "email": "a@example.com", "passwd": "pw"})"},
        {"unregister", R"({"authtype": "guest"})"},
        {"info/edit/password", R"({"passwd": "a", "newpasswd": "b"})"},
        {"friend/get", "{}"},
        {"friend/request", R"({"fuid": 9001})"},
        {"friend/cancel", R"({"fuid": 9001})"},
        {"friend/matchbyauth", R"({"authtype": "facebook", "friends": ["100001"]})"},
        {"giftbox/get", "{}"},
        {"cash/balance", "{}"},
        {"payment/reqsn", R"({"market": "GOOG", "deviceid": "d", "productid": "vorn.cash.100"})"},
        {"payment/verify", R"({"sn": "1-1-00", "productid": "vorn.cash.100"})"},
        {"addtoken", R"({"gcm": "push-token"})"},
        {"deltoken", R"({"type": "gcm"})"},
    };
    for (const auto& [endpoint, body] : needSession) {
        SCOPED_TRACE(endpoint);
        EXPECT_TRUE(Post(*stranger, endpoint, body).IsErrorRecord(-101));
    }
    EXPECT_TRUE(stranger->Post("/logout", Json::Value(Json::objectValue)).IsErrorRecord(-101));

    const std::pair<const char*, const char*> open[] = {
        {"terms", R"({"version": -1})"},
        {"payment/getproducts", R"({"market": "GOOG", "locale": "KR"})"},
        {"launched", R"({"deviceid": "d", "referrer": "utm_source=test", "packagename": "com.vorn.game"})"},
    };
    for (const auto& [endpoint, body] : open) {
        SCOPED_TRACE(endpoint);
        const Reply r = Post(*stranger, endpoint, body);
        EXPECT_EQ(r.status, 200) << Describe(r);
    }
    EXPECT_TRUE(server().WaitForLog("api event launched: referrer \"utm_source=test\", package \"com.vorn.game\""));
    // A forgotten password is asked for without a session: the answer is about the address.
    EXPECT_TRUE(Post(*stranger, "forgotpw/request", R"({"email": "nobody@example.com"})").IsErrorRecord(-116));
}

TEST_F(ApiTest, AutomaticEmailLoginByTheSessionCookie) {
    int uid = 0;
    auto device = SignUp("carl@example.com", "pw-carl-1", &uid);
    const std::string oldCookie = device->SessionCookie();
    const Reply automatic = Post(*device, "login", R"({"authtype": "vorn"})");
    ASSERT_EQ(automatic.status, 200) << Describe(automatic);
    EXPECT_EQ(automatic.json["uid"].asInt(), uid);
    Secret(automatic.json["servertoken"].asString());
    Secret(device->SessionCookie());
    EXPECT_NE(device->SessionCookie(), oldCookie) << "the login hands out a new session";
    EXPECT_EQ(Post(*device, "cash/balance").status, 200);

    auto replay = NewClient();
    EXPECT_TRUE(replay
                    ->Post(Game("cash/balance"), Json::Value(Json::objectValue),
                           {"Cookie: " + std::string(kCookieName) + "=" + oldCookie})
                    .IsErrorRecord(-101))
        << "the replaced session is over";
    EXPECT_TRUE(Post(*NewClient(), "login", R"({"authtype": "vorn"})").IsErrorRecord(-101));
}

TEST_F(ApiTest, UnregisteredAccountAnswersMinus130UntilTheLoginCancelsIt) {
    int uid = 0;
    auto device = SignUp("dora@example.com", "pw-dora-1", &uid);
    Secret("pw-dora-wrong");
    EXPECT_TRUE(Post(*device, "unregister", R"({"authtype": "vorn", "passwd": "pw-dora-wrong"})").IsErrorRecord(-111));
    EXPECT_EQ(Post(*device, "cash/balance").status, 200) << "a refused unregistration changes nothing";
    EXPECT_TRUE(Post(*device, "unregister", R"({"authtype": "vorn"})").IsErrorRecord(-100));

    const Reply gone = Post(*device, "unregister", R"({"authtype": "vorn", "passwd": "pw-dora-1"})");
    ASSERT_EQ(gone.status, 200) << Describe(gone);
    EXPECT_TRUE(Post(*device, "cash/balance").IsErrorRecord(-101));

    auto later = NewClient();
    const Reply refused = EmailLogin(*later, "dora@example.com", "pw-dora-1");
    EXPECT_TRUE(refused.IsErrorRecord(-130)) << Describe(refused);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json["errorMsg"].asString(), "unregistered");
    EXPECT_EQ(refused.json["otherInfos"]["status"].asString(), "unregistered");
    EXPECT_TRUE(later->SessionCookie().empty());
    // The status shows only to whoever knows the password.
    EXPECT_TRUE(EmailLogin(*later, "dora@example.com", "pw-dora-wrong").IsErrorRecord(-111));
    EXPECT_TRUE(Post(*later, "forgotpw/request", R"({"email": "dora@example.com"})").IsErrorRecord(-116));

    const Reply back = EmailLogin(*later, "dora@example.com", "pw-dora-1", /*cancel=*/true);
    ASSERT_EQ(back.status, 200) << Describe(back);
    EXPECT_EQ(back.json["uid"].asInt(), uid);
    EXPECT_EQ(EmailLogin(*NewClient(), "dora@example.com", "pw-dora-1").status, 200) << "registered again";

    // A guest account the same way, through the automatic guest login.
    auto guestDevice = NewClient();
    const Reply guest = guestDevice->Post(Game("guestlogin"), WithDevice(Obj(R"({"authtype": "guest"})")));
    Secret(guest.json["guesttoken"].asString());
    Secret(guest.json["servertoken"].asString());
    Secret(guestDevice->SessionCookie());
    ASSERT_EQ(Post(*guestDevice, "unregister", R"({"authtype": "guest"})").status, 200);
    Json::Value automatic(Json::objectValue);
    automatic["uid"] = std::to_string(guest.json["uid"].asInt());
    automatic["guesttoken"] = guest.json["guesttoken"];
    EXPECT_TRUE(guestDevice->Post(Game("guestlogin"), automatic).IsErrorRecord(-130));
    automatic["cancelunregister"] = true;
    const Reply guestBack = guestDevice->Post(Game("guestlogin"), automatic);
    EXPECT_EQ(guestBack.status, 200) << Describe(guestBack);
    Secret(guestBack.json["servertoken"].asString());
    Secret(guestDevice->SessionCookie());
}

TEST_F(ApiTest, FriendsRequestCancelListAndMatch) {
    int a = 0, b = 0;
    auto ann = Guest(&a);
    auto ben = Guest(&b);
    auto rel = [&](ApiClient& c, const char* endpoint, int fuid) {
        const Reply r = Post(c, endpoint, "{\"fuid\": " + std::to_string(fuid) + "}");
        EXPECT_EQ(r.status, 200) << Describe(r);
        return r.json.isMember("rel") ? r.json["rel"].asInt() : -1;
    };
    auto friendsOf = [&](ApiClient& c) {
        const Reply r = Post(c, "friend/get");
        EXPECT_EQ(r.status, 200) << Describe(r);
        std::map<int, int> rels;
        for (const auto& f : r.json["friends"]) rels[f["uid"].asInt()] = f["rel"].asInt();
        return rels;
    };

    EXPECT_EQ(rel(*ann, "friend/request", b), 1);
    EXPECT_EQ(friendsOf(*ben)[a], 3) << "ben sees the request";
    EXPECT_EQ(rel(*ben, "friend/request", a), 2);
    // Becoming friends leaves each a gift from the other, after the seeded two.
    const Json::Value gifts = Post(*ann, "giftbox/get").json["gifts"];
    ASSERT_EQ(gifts.size(), 3u);
    EXPECT_EQ(gifts[2]["giftid"].asInt(), 3);
    EXPECT_EQ(gifts[2]["item"].asString(), "friendship");
    EXPECT_EQ(gifts[2]["from"].asString(), "Guest" + std::to_string(b));
    EXPECT_EQ(Post(*ben, "giftbox/get").json["gifts"][2]["from"].asString(), "Guest" + std::to_string(a));
    const auto annFriends = friendsOf(*ann);
    EXPECT_EQ(annFriends.at(b), 2);
    EXPECT_EQ(annFriends.at(9001), 2) << "seeded friend";
    EXPECT_EQ(annFriends.at(9002), 3) << "seeded request";
    EXPECT_EQ(annFriends.count(9003), 0u) << "no relation, not listed";
    EXPECT_EQ(rel(*ann, "friend/cancel", b), 0);
    EXPECT_EQ(friendsOf(*ben).count(a), 0u);

    EXPECT_TRUE(Post(*ann, "friend/request", "{\"fuid\": " + std::to_string(a) + "}").IsErrorRecord(-121));
    EXPECT_TRUE(Post(*ann, "friend/request", R"({"fuid": 424242})").IsErrorRecord(-120));
    EXPECT_TRUE(Post(*ann, "friend/request", R"({"fuid": "x"})").IsErrorRecord(-100));

    const Reply matched =
        Post(*ann, "friend/matchbyauth", R"({"authtype": "facebook", "friends": ["100001", "555", "100002"]})");
    ASSERT_EQ(matched.status, 200) << Describe(matched);
    EXPECT_EQ(matched.json["matched"], Obj(R"({"100001": 9001, "100002": 9002})"));
    EXPECT_TRUE(Post(*ann, "friend/matchbyauth", R"({"authtype": "myspace", "friends": []})").IsErrorRecord(-113));
}

TEST_F(ApiTest, TermsNeedAgreementByVersion) {
    auto device = NewClient();
    for (const auto& [version, need] : {std::pair<int, bool>{-1, true}, {0, true}, {1, false}, {2, false}}) {
        SCOPED_TRACE(version);
        const Reply r = Post(*device, "terms", "{\"version\": " + std::to_string(version) + "}");
        ASSERT_EQ(r.status, 200) << Describe(r);
        EXPECT_EQ(r.json["need_agreement"].asBool(), need);
        EXPECT_EQ(r.json["version"].asInt(), 1) << "the client caches the answer and sends its version next time";
        for (const char* key : {"terms_of_service", "privacy_policy"})
            EXPECT_FALSE(r.json[key].asString().empty()) << key;
        EXPECT_EQ(r.json["terms_of_service_link"].asString(), ApiUrl() + "/terms/service");
        EXPECT_EQ(r.json["privacy_policy_link"].asString(), ApiUrl() + "/terms/privacy");
    }
    EXPECT_TRUE(Post(*device, "terms", "{}").IsErrorRecord(-100));
}

TEST_F(ApiTest, SeedDataDrivesBalanceGiftsProductsSerialsAndTerms) {
    WriteFile(dir / "seed.json", R"({
      "balance": {"paid": 7, "bonus": 3},
      "gifts": [{"giftid": 9, "item": "key"}],
      "products": [
        {"productid": "p1", "name": "One", "cash": 10, "markets": ["GOOG"],
         "prices": {"default": {"price": 1, "currency": "USD"}, "kr": {"price": 1000, "currency": "KRW"}}},
        {"productid": "p2", "markets": ["ONE"], "prices": {"default": {"price": 2, "currency": "USD"}}}
      ],
      "terms": {"version": 3}
    })");
    StartServer({"--api-data", (dir / "seed.json").string()});
    auto device = Guest();

    EXPECT_EQ(Post(*device, "cash/balance").json, Obj(R"({"paid": 7, "bonus": 3, "free": 0})"));
    EXPECT_EQ(Post(*device, "giftbox/get").json, Obj(R"({"gifts": [{"giftid": 9, "item": "key"}]})"));

    auto products = [&](const char* market, const char* locale) {
        const Reply r = Post(*device, "payment/getproducts",
                             std::string("{\"market\": \"") + market + "\", \"locale\": \"" + locale + "\"}");
        EXPECT_EQ(r.status, 200) << Describe(r);
        return r.json["products"];
    };
    const Json::Value kr = products("GOOG", "KR");
    ASSERT_EQ(kr.size(), 1u);
    EXPECT_EQ(kr[0],
              Obj(R"({"productid": "p1", "name": "One", "cash": 10, "bonus": 0, "price": 1000, "currency": "KRW"})"));
    EXPECT_EQ(products("GOOG", "US")[0]["currency"].asString(), "USD");
    const Json::Value one = products("ONE", "KR");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["productid"].asString(), "p2");
    EXPECT_EQ(products("NONE", "KR").size(), 0u);

    const Reply sn1 =
        Post(*device, "payment/reqsn", R"({"market": "GOOG", "deviceid": "device-1", "productid": "p1"})");
    const Reply sn2 =
        Post(*device, "payment/reqsn", R"({"market": "GOOG", "deviceid": "device-1", "productid": "p1"})");
    ASSERT_EQ(sn1.status, 200) << Describe(sn1);
    EXPECT_FALSE(sn1.json["sn"].asString().empty());
    EXPECT_NE(sn1.json["sn"].asString(), sn2.json["sn"].asString());
    EXPECT_TRUE(Post(*device, "payment/reqsn", R"({"market": "GOOG", "productid": "p2"})").IsErrorRecord(-140));
    EXPECT_TRUE(Post(*device, "payment/reqsn", R"({"market": "GOOG", "productid": "p9"})").IsErrorRecord(-140));

    const Reply terms = Post(*device, "terms", R"({"version": 2})");
    EXPECT_TRUE(terms.json["need_agreement"].asBool());
    EXPECT_EQ(terms.json["version"].asInt(), 3);
    EXPECT_FALSE(terms.json["terms_of_service"].asString().empty())
        << "members the file leaves out keep their defaults";
    // Players were not in the file: the built-in ones are there.
    EXPECT_EQ(Post(*device, "friend/request", R"({"fuid": 9003})").json["rel"].asInt(), 1);
}

TEST_F(ApiTest, PurchasesAreCreditedOncePerSerial) {
    auto device = Guest();
    auto other = Guest();
    auto serialFor = [](ApiClient& c, const char* product) {
        const Reply r =
            c.Post(Game("payment/reqsn"), Obj(std::string(R"({"market": "GOOG", "productid": ")") + product + "\"}"));
        EXPECT_EQ(r.status, 200) << Describe(r);
        return r.json["sn"].asString();
    };
    auto verify = [](ApiClient& c, const std::string& serial, const char* product) {
        Json::Value receipt(Json::objectValue);
        receipt["sn"] = serial;
        receipt["productid"] = product;
        receipt["orderid"] = "desktop-1";
        receipt["market"] = "GOOG";
        return c.Post(Game("payment/verify"), receipt);
    };
    const std::string sn = serialFor(*device, "vorn.cash.550");
    const Reply credited = verify(*device, sn, "vorn.cash.550");
    ASSERT_EQ(credited.status, 200) << Describe(credited);
    Json::Value expected = Obj(R"({"paid": 500, "bonus": 50, "free": 100, "productid": "vorn.cash.550"})");
    expected["sn"] = sn;
    EXPECT_EQ(credited.json, expected);
    EXPECT_TRUE(verify(*device, sn, "vorn.cash.550").IsErrorRecord(-142)) << "a serial is credited once";
    const std::string second = serialFor(*device, "vorn.cash.100");
    EXPECT_TRUE(verify(*device, second, "vorn.cash.550").IsErrorRecord(-141)) << "the serial names its product";
    EXPECT_TRUE(verify(*other, second, "vorn.cash.100").IsErrorRecord(-141)) << "and its account";
    EXPECT_TRUE(verify(*device, "1-0-feed", "vorn.cash.100").IsErrorRecord(-141));
    EXPECT_EQ(Post(*device, "cash/balance").json, Obj(R"({"paid": 500, "bonus": 50, "free": 100})"));
    EXPECT_EQ(verify(*device, second, "vorn.cash.100").json["paid"].asInt(), 600);
    EXPECT_EQ(Post(*other, "cash/balance").json, Obj(R"({"paid": 0, "bonus": 0, "free": 100})"));
}

// --db: what the calls changed is there after a restart; without it nothing is.
TEST_F(ApiTest, DatabaseKeepsAccountsSessionsAndBalancesAcrossARestart) {
    const std::string db = (dir / "publisher.db").string();
    StartServer({"--db", db});
    int guestUid = 0, mailUid = 0;
    auto guest = Guest(&guestUid);
    auto mail = SignUp("gina@example.com", "pw-gina-1", &mailUid);
    const Reply sn = Post(*guest, "payment/reqsn", R"({"market": "GOOG", "productid": "vorn.cash.100"})");
    Json::Value receipt(Json::objectValue);
    receipt["sn"] = sn.json["sn"];
    receipt["productid"] = "vorn.cash.100";
    ASSERT_EQ(guest->Post(Game("payment/verify"), receipt).status, 200);
    ASSERT_EQ(Post(*guest, "friend/request", "{\"fuid\": " + std::to_string(mailUid) + "}").status, 200);
    Secret("gcm-token-gina");
    ASSERT_EQ(Post(*mail, "addtoken", R"({"gcm": "gcm-token-gina"})").status, 200);
    const std::string guestCookie = std::string(kCookieName) + "=" + guest->SessionCookie();
    const std::string mailCookie = std::string(kCookieName) + "=" + mail->SessionCookie();

    StartServer({"--db", db});
    EXPECT_TRUE(server().WaitForLog("kept in " + db));
    auto restarted = NewClient();
    auto asGuest = [&](const char* endpoint, const char* body = "{}") {
        return restarted->PostText(Game(endpoint), body, {"Cookie: " + guestCookie});
    };
    EXPECT_EQ(asGuest("cash/balance").json, Obj(R"({"paid": 100, "bonus": 0, "free": 100})"))
        << "the session and the credited balance survive";
    EXPECT_TRUE(asGuest("payment/verify", Text(receipt).c_str()).IsErrorRecord(-142)) << "and the used serial";
    const Json::Value friends = asGuest("friend/get").json["friends"];
    bool requested = false;
    for (const auto& f : friends) requested |= f["uid"].asInt() == mailUid && f["rel"].asInt() == 1;
    EXPECT_TRUE(requested) << Text(friends);
    EXPECT_EQ(EmailLogin(*NewClient(), "gina@example.com", "pw-gina-1").json["uid"].asInt(), mailUid);
    EXPECT_TRUE(restarted->PostText("/logout", "{}", {"Cookie: " + mailCookie}).status == 200);
    EXPECT_TRUE(restarted->PostText(Game("cash/balance"), "{}", {"Cookie: " + mailCookie}).IsErrorRecord(-101))
        << "an ended session stays ended";
    int next = 0;
    Guest(&next);
    EXPECT_GT(next, mailUid) << "user ids go on, never reused";

    // The file holds digests only.
    FinishServer();
    const std::string bytes = ReadFile(db);
    EXPECT_EQ(bytes.find("pw-gina-1"), std::string::npos);
    EXPECT_EQ(bytes.find("gcm-token-gina"), std::string::npos);
    EXPECT_EQ(bytes.find(guestCookie.substr(std::string(kCookieName).size() + 1)), std::string::npos);

    StartServer({});
    EXPECT_TRUE(NewClient()->PostText(Game("cash/balance"), "{}", {"Cookie: " + guestCookie}).IsErrorRecord(-101))
        << "in memory, a restart forgets";
}

TEST_F(ApiTest, AddedLoginsReachTheSameAccount) {
    int uid = 0;
    auto guest = Guest(&uid);
    Secret("pw-eve-1");
    const Reply added =
        Post(*guest, "addauth", R"({"authtype": "vorn", "email": "eve@example.com", "passwd": "pw-eve-1"})");
    ASSERT_EQ(added.status, 200) << Describe(added);
    const Reply byEmail = EmailLogin(*NewClient(), "eve@example.com", "pw-eve-1");
    EXPECT_EQ(byEmail.json["uid"].asInt(), uid) << Describe(byEmail);

    Secret("fb-access-token-1");
    EXPECT_EQ(
        Post(*guest, "addauth", R"({"authtype": "facebook", "fbid": 4242, "access": "fb-access-token-1"})").status,
        200);
    auto phone = NewClient();
    const Reply byFacebook =
        Post(*phone, "login", R"({"authtype": "facebook", "fbid": 4242, "access": "fb-access-token-1"})");
    EXPECT_EQ(byFacebook.json["uid"].asInt(), uid) << Describe(byFacebook);
    Secret(byFacebook.json["servertoken"].asString());
    Secret(phone->SessionCookie());

    int other = 0;
    auto second = Guest(&other);
    EXPECT_TRUE(Post(*second, "addauth", R"({"authtype": "vorn", "email": "EVE@example.com", "passwd": "pw-eve-1"})")
                    .IsErrorRecord(-112));
    EXPECT_TRUE(Post(*second, "addauth", R"({"authtype": "facebook", "fbid": 4242, "access": "fb-access-token-1"})")
                    .IsErrorRecord(-117));
    EXPECT_TRUE(Post(*second, "addauth", R"({"authtype": "guest"})").IsErrorRecord(-113));
    // A first Facebook login makes an account of its own.
    const Reply fresh =
        Post(*NewClient(), "login", R"({"authtype": "facebook", "fbid": 5151, "access": "fb-access-token-1"})");
    ASSERT_EQ(fresh.status, 200) << Describe(fresh);
    EXPECT_NE(fresh.json["uid"].asInt(), uid);
    Secret(fresh.json["servertoken"].asString());
}

TEST_F(ApiTest, PasswordChangeAndForgottenPassword) {
    auto device = SignUp("finn@example.com", "pw-finn-old");
    Secret("pw-finn-new");
    Secret("pw-finn-bad");
    EXPECT_TRUE(Post(*device, "info/edit/password", R"({"passwd": "pw-finn-bad", "newpasswd": "pw-finn-new"})")
                    .IsErrorRecord(-111));
    EXPECT_TRUE(
        Post(*device, "info/edit/password", R"({"passwd": "pw-finn-old", "newpasswd": ""})").IsErrorRecord(-115));
    ASSERT_EQ(Post(*device, "info/edit/password", R"({"passwd": "pw-finn-old", "newpasswd": "pw-finn-new"})").status,
              200);
    EXPECT_TRUE(EmailLogin(*NewClient(), "finn@example.com", "pw-finn-old").IsErrorRecord(-111));
    EXPECT_EQ(EmailLogin(*NewClient(), "finn@example.com", "pw-finn-new").status, 200);

    EXPECT_EQ(Post(*NewClient(), "forgotpw/request", R"({"email": "FINN@example.com"})").status, 200);
}

TEST_F(ApiTest, PushTokens) {
    auto device = Guest();
    Secret("gcm-token-abcdef");
    EXPECT_EQ(Post(*device, "addtoken", R"({"gcm": "gcm-token-abcdef"})").status, 200);
    EXPECT_EQ(Post(*device, "addtoken", R"({"apns": "gcm-token-abcdef"})").status, 200);
    EXPECT_TRUE(Post(*device, "addtoken", "{}").IsErrorRecord(-100));
    EXPECT_TRUE(Post(*device, "addtoken", R"({"gcm": ""})").IsErrorRecord(-100));
    EXPECT_EQ(Post(*device, "deltoken", R"({"type": "gcm"})").status, 200);
    EXPECT_TRUE(Post(*device, "deltoken", R"({"type": "sms"})").IsErrorRecord(-100));
}

TEST_F(ApiTest, MalformedRequestsGetErrorRecords) {
    auto device = NewClient();
    struct Case {
        const char* path;
        const char* body;
        int code;
    };
    const Case cases[] = {
        {"/c/1/terms", "not json", -100},
        {"/c/1/terms", "[1, 2]", -100},
        {"/c/1/terms", "", -100},
        {"/c/7/terms", R"({"version": 1})", -103},
        {"/c/0/login", R"({"authtype": "vorn", "email": "a@b.c", "passwd": "x"})", -103},
        {"/c/1/friend/zap", "{}", -102},
        {"/c/1/", "{}", -102},
        {"/nothing", "{}", -102},
        {"/c/1/login", R"({"authtype": 1, "email": "a@b.c", "passwd": "x"})", -100},
        {"/c/1/login", R"({"authtype": "kakaotalk"})", -113},
        {"/c/1/login", R"({"authtype": "guest"})", -113},
        {"/c/1/login", R"({"email": "a@b.c", "passwd": "x"})", -100},
        {"/c/1/login", R"({"authtype": "facebook", "fbid": 12})", -100},
        {"/c/1/login", R"({"authtype": "vorn", "email": "a@b.c", "passwd": "x", "cancelunregister": "yes"})", -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        const Reply r = device->PostText(c.path, c.body);
        EXPECT_TRUE(r.IsErrorRecord(c.code)) << Describe(r);
    }
    const Reply reason = device->PostText("/c/1/terms", R"({"version": "new"})");
    EXPECT_EQ(reason.json["otherInfos"]["reason"].asString(), "version must be an integer");
}

TEST_F(ApiTest, ClientKeyIsRequiredAndCheckedWhenGiven) {
    const Reply missing = Post(*NewClient(std::nullopt), "terms", R"({"version": 1})");
    EXPECT_TRUE(missing.IsErrorRecord(-1)) << Describe(missing);
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.json["errorMsg"].asString(), "missing client key");
    EXPECT_EQ(Post(*NewClient("any-key"), "terms", R"({"version": 1})").status, 200) << "no --client-key: any key";

    StartServer({"--client-key", kClientKey});
    EXPECT_EQ(Post(*NewClient(), "terms", R"({"version": 1})").status, 200);
    const Reply wrong = Post(*NewClient("client-key-7f3a9d"), "terms", R"({"version": 1})");
    EXPECT_TRUE(wrong.IsErrorRecord(-2)) << Describe(wrong);
    EXPECT_EQ(wrong.status, 403);
    EXPECT_TRUE(Post(*NewClient(std::nullopt), "terms", R"({"version": 1})").IsErrorRecord(-1));
}

TEST_F(ApiTest, FaultsApplyToApiPaths) {
    auto device = Guest();
    SetFaults(R"({"rules": [
        {"path": "api/c/*/cash/balance", "status": 503},
        {"path": "api/c/1/terms", "fail_first": 1, "fail_status": 500},
        {"path": "api/c/1/giftbox/get", "close_after": 5},
        {"path": "api/c/1/friend/get", "body": "{\"friends\": 7}"},
        {"path": "api/c/1/friend/request", "status": 400, "body": "{\"errorMsg\": \"busy\"}"}
    ]})");
    const Reply down = Post(*device, "cash/balance");
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.json.isNull()) << "a fault answer is not JSON: " << down.body;

    EXPECT_EQ(Post(*device, "terms", R"({"version": 1})").status, 500);
    EXPECT_EQ(Post(*device, "terms", R"({"version": 1})").status, 200);

    const Reply cut = Post(*device, "giftbox/get");
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body.size(), 5u);
    EXPECT_TRUE(server().WaitForLog("fault: status 503 for api/c/1/cash/balance"));

    // A body fault answers as another server would, without running the endpoint.
    const Reply foreign = Post(*device, "friend/get");
    EXPECT_EQ(foreign.status, 200);
    EXPECT_EQ(foreign.json, Obj(R"({"friends": 7})"));
    const Reply refused = Post(*device, "friend/request", R"({"fuid": 9003})");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json, Obj(R"({"errorMsg": "busy"})"));
    EXPECT_EQ(server().Log().find("api friend/request"), std::string::npos);

    SetFaults(R"({"rules": []})");
    EXPECT_EQ(Post(*device, "cash/balance").status, 200);
}

TEST_F(ApiTest, ApiPrefixFlag) {
    StartServer({"--api-prefix", "/pub/v2"});
    ApiClient moved(ApiUrl("/pub/v2"), std::string(kClientKey));
    const Reply login = moved.Post(Game("guestlogin"), Obj(R"({"authtype": "guest"})"));
    ASSERT_EQ(login.status, 200) << Describe(login);
    EXPECT_NE(login.headers.find("Path=/pub/v2"), std::string::npos) << login.headers;
    Secret(login.json["guesttoken"].asString());
    Secret(login.json["servertoken"].asString());
    Secret(moved.SessionCookie());
    EXPECT_EQ(moved.Post(Game("cash/balance"), Json::Value(Json::objectValue)).status, 200);
    EXPECT_EQ(moved.Post(Game("terms"), Obj(R"({"version": 1})")).json["terms_of_service_link"].asString(),
              ApiUrl("/pub/v2") + "/terms/service");
    EXPECT_EQ(Post(*NewClient(), "terms", R"({"version": 1})").status, 404) << "nothing is left at /api";
}

TEST(DevServerApiStartup, BadApiOptionsAndSeedFilesAreExplained) {
    TempDir dir;
    WriteFile(dir / "notjson.json", "{");
    WriteFile(dir / "unknown.json", R"({"shop": []})");
    WriteFile(dir / "noprice.json",
              R"({"products": [{"productid": "p", "prices": {"KR": {"price": 1, "currency": "KRW"}}}]})");
    WriteFile(dir / "twice.json", R"({"players": [{"uid": 5}, {"uid": 5}]})");
    WriteFile(dir / "badrel.json", R"({"players": [{"uid": 5, "rel": 7}]})");
    WriteFile(dir / "badterms.json", R"({"terms": {"version": "2"}})");
    const std::string root = dir.path();
    ExpectRefused(
        {BinaryPath("vorn-devserver"), "--port", "0"},
        {
            {{"--root", root, "--api-prefix", "api"}, 2, "--api-prefix api"},
            {{"--root", root, "--api-prefix", "/"}, 2, "--api-prefix /:"},
            {{"--root", root, "--api-prefix", "/a/../b"}, 2, "expected /NAME"},
            {{"--root", root, "--api-prefix", "/a(b)"}, 2, "expected /NAME"},
            {{"--root", root, "--client-key", ""}, 2, "--client-key needs a non-empty key"},
            {{"--root", root, "--api-data", (dir / "none.json").string()}, 1, "cannot read"},
            {{"--root", root, "--api-data", (dir / "notjson.json").string()}, 1, "not JSON"},
            {{"--root", root, "--api-data", (dir / "unknown.json").string()}, 1, "unknown member shop"},
            {{"--root", root, "--api-data", (dir / "noprice.json").string()}, 1, "needs a \"default\" price"},
            {{"--root", root, "--api-data", (dir / "twice.json").string()}, 1, "players[1].uid: used twice"},
            {{"--root", root, "--api-data", (dir / "badrel.json").string()}, 1, "rel: must be 0 to 3"},
            {{"--root", root, "--api-data", (dir / "badterms.json").string()}, 1, "terms.version: must be an integer"},
            {{"--root", root, "--db", (dir / "notjson.json").string()}, 1, "not a database this server can use"},
            {{"--root", root, "--db", (dir / "none" / "api.db").string()}, 1, "cannot open the database"},
        });
}

}  // namespace
