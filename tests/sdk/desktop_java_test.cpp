// The desktop edition of the SDK's Java layer (java/src) under the real native side: HTTP to a
// loopback server, the preference file, the store and Facebook simulators, the device profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/callback_queue.h"
#include "sdk/commerce.h"
#include "sdk/http_request.h"
#include "sdk/java_bridge.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

using namespace VornSDK;
using namespace vorn::test;
using PD = PlatformDependencies;

namespace {

// One request as the server's handler recorded it, copied into plain strings so that a test can
// examine it after the handler has returned. hadCookie is kept beside cookie because a missing
// Cookie header and an empty one both read as an empty string.
struct Seen {
    std::string path;
    std::string body;
    std::string clientKey;
    std::string cookie;
    bool hadCookie = false;
    std::string version;
    std::string upgrade;  // the Upgrade, Connection and HTTP2-Settings headers, as one text
};

// Drains the queue until `done` holds; Java answers on its own threads. False after 10 s.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        // Callbacks run here, on the test's own thread, so they may write to the test's local
        // variables without a lock. Draining before the check lets an answer that is already
        // queued end the wait without a sleep.
        updateCallbacks();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Gives each test its own writable directory and a loopback server that records each request under
// /api/ before answering it with the current responder. A test sets properties and the responder,
// makes a call, drains the queue with waitFor, then looks at the outcome and at lastSeen().
class DesktopJava : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;
    // Guards seen and responder, which the server's thread and the test's thread both use.
    std::mutex mutex;
    std::vector<Seen> seen;
    // Keys to clear in TearDown. The pointers are kept, not the text, so a key has to outlive the
    // test body; string literals do.
    std::vector<const char*> properties;

    void SetUp() override {
        // The SDK keeps its state in globals that outlive a test, so what an earlier test left has
        // to go first.
        clearCallbacks();
        g_loggedin = false;
        g_auth = VornAuthInfo();
        g_progress_apis.clear();
        g_devUrl.clear();
        g_testMode = false;
        // The directory has to be set before load(), which otherwise would read the store of some
        // other place.
        property("vorn.writable", dir.path().c_str());
        SharedPreferences::load();
        server.routes().Post(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Responder answer;
            {
                // The lock covers the recording and the copying of responder, but not the call of
                // the copy. A respond() from the test thus never waits for an answer in progress,
                // and replacing responder cannot destroy the function being run.
                std::lock_guard<std::mutex> lock(mutex);
                std::string upgrade;
                // Headers that are absent add nothing, so a request with none of the three leaves
                // an empty string.
                for (const char* header : {"Upgrade", "Connection", "HTTP2-Settings"})
                    if (req.has_header(header))
                        upgrade += std::string(header) + ": " + req.get_header_value(header) + ";";
                seen.push_back({req.path, req.body, req.get_header_value("X-Vorn-Client-Key"),
                                req.get_header_value("Cookie"), req.has_header("Cookie"), req.version, upgrade});
                answer = responder;
            }
            answer(req, res);
        });
        // The Java client keeps connections open; a short keep-alive lets the server stop at once.
        server.routes().set_keep_alive_timeout(1);
        // The SDK appends its path to this base: a post to "/c/1/x" arrives as "/api/c/1/x", which
        // the route above matches.
        std::string base = server.start() + "api";
        HttpRequest::setTestMode(base.c_str());
        HttpRequest::clearCookie();
        HttpRequest::setClientKey("");
    }
    void TearDown() override {
        for (const char* key : properties) clearSystemProperty(key);
        // The handler reaches seen, mutex and responder through this. They are declared after
        // server and so are destroyed before it, which is why the server is stopped here and not
        // left to its destructor.
        server.stop();
        clearCallbacks();
    }

    // Sets a system property and notes its key for TearDown. Setting a key twice lists it twice,
    // and it is then cleared twice.
    void property(const char* key, const char* value) {
        setSystemProperty(key, value);
        properties.push_back(key);
    }

    using Responder = std::function<void(const httplib::Request&, httplib::Response&)>;
    // What the server answers; the server thread reads it, tests replace it.
    Responder responder = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"uid": 5})", "application/json");
    };
    // Replaces the answer for requests that arrive from now on; one that has already copied the
    // old responder still uses that.
    void respond(Responder r) {
        std::lock_guard<std::mutex> lock(mutex);
        responder = std::move(r);
    }

    // Posts a small fixed body and blocks until the first outcome, success or failure, is in.
    // After a timeout the test is marked failed and a default PostOutcome comes back, so callers
    // need no check before reading it.
    PostOutcome post(const char* path, bool sessionFlag) {
        std::vector<PostOutcome> outcomes;
        Json::Value body(Json::objectValue);
        body["deviceid"] = "d";
        postRecordingOutcomes(path, body, sessionFlag, outcomes);
        EXPECT_TRUE(waitFor([&] { return !outcomes.empty(); })) << path;
        return outcomes.empty() ? PostOutcome{} : outcomes[0];
    }
    // Returns a copy made under the lock, or an empty Seen when no request has arrived.
    Seen lastSeen() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.empty() ? Seen{} : seen.back();
    }
};

}  // namespace

// Follows one session cookie through its life: received, sent with the session flag, held back
// without it, stored, cleared and set by hand.
TEST_F(DesktopJava, PostsJsonWithTheClientKeyAndKeepsTheSession) {
    respond([](const httplib::Request&, httplib::Response& res) {
        // Path and HttpOnly are attributes for the client; what goes back to the server is the
        // bare pair "VSESSION=abc".
        res.set_header("Set-Cookie", "VSESSION=abc; Path=/; HttpOnly");
        res.set_content(R"({"uid": 5})", "application/json");
    });
    HttpRequest::setClientKey("client-key-1");
    PostOutcome first = post("/c/1/guestlogin", false);
    ASSERT_TRUE(first.success);
    EXPECT_EQ(first.answer["uid"], 5);
    Seen request = lastSeen();
    EXPECT_EQ(request.path, "/api/c/1/guestlogin");
    EXPECT_EQ(request.clientKey, "client-key-1");
    EXPECT_FALSE(request.hadCookie);
    Json::Value body;
    ASSERT_TRUE(parseJson(request.body, body));
    EXPECT_EQ(body["deviceid"], "d");

    post("/c/1/friend/get", true);
    EXPECT_EQ(lastSeen().cookie, "VSESSION=abc") << "the session goes with the session flag";
    post("/c/1/login", false);
    EXPECT_FALSE(lastSeen().hadCookie) << "and only with it";
    EXPECT_EQ(SharedPreferences::get("LastSessionStr", ""), "VSESSION=abc") << "remembered for the next run";

    // This answer sets no cookie. With the earlier one, the post after clearCookie() would bring
    // VSESSION back, and the later check for exactly "A=1; B=2" could no longer tell where the
    // cookies came from.
    respond([](const httplib::Request&, httplib::Response& res) { res.set_content("", "application/json"); });
    HttpRequest::clearCookie();
    post("/c/1/friend/get", true);
    EXPECT_FALSE(lastSeen().hadCookie);
    HttpRequest::setSessionCookie("A=1; B=2");
    PostOutcome empty = post("/c/1/friend/get", true);
    EXPECT_EQ(lastSeen().cookie, "A=1; B=2");
    EXPECT_TRUE(empty.success);
    EXPECT_TRUE(empty.answer.isNull()) << "an empty body is a success with null";
}

// A body that parses as JSON supplies the code, message and infos, with -999, "unknown error" and
// {} for whatever is missing. A body that does not parse gives -1000 and puts the HTTP status into
// both the message and otherInfos.
TEST_F(DesktopJava, ErrorStatusesBecomeErrorRecords) {
    struct Case {
        const char* what;
        int status;
        const char* body;
        int code;
        const char* message;
        const char* otherInfos;  // compact JSON
    };
    const Case cases[] = {
        {"an error record goes on as it is", 403,
         R"({"errorCode": -130, "errorMsg": "unregistered", "otherInfos": {"status": "unregistered"}})", -130,
         "unregistered", R"({"status":"unregistered"})"},
        {"a JSON object without errorCode keeps the server's message and infos", 400,
         R"({"errorMsg": "quota exceeded", "otherInfos": {"retry": 30}})", -999, "quota exceeded", R"({"retry":30})"},
        {"nothing but a code", 401, R"({"errorCode": 401})", 401, "unknown error", "{}"},
        {"any other JSON is read by the same rules", 500, R"([1, 2])", -999, "unknown error", "{}"},
        {"plain text is the status", 503, "down", -1000, "HTTP 503", R"({"httpStatus":503})"},
        {"an empty body is the status", 502, "", -1000, "HTTP 502", R"({"httpStatus":502})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is captured by value because the fixture keeps the responder after this loop,
        // and the array, are gone.
        respond([c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "application/json");
        });
        PostOutcome outcome = post("/c/1/x", true);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.message, c.message);
        Json::StreamWriterBuilder compact;
        // Without indentation the writer puts the object on one line with no spaces, so it can be
        // compared as text with the table.
        compact["indentation"] = "";
        EXPECT_EQ(Json::writeString(compact, outcome.otherInfos), c.otherInfos);
    }
}

// Failures where no HTTP answer exists at all; they share the code -1000 and differ in the
// message.
TEST_F(DesktopJava, TransferFailures) {
    HttpRequest::setTestMode("file:///etc/passwd");
    PostOutcome notHttp = post("/x", true);
    EXPECT_EQ(notHttp.code, -1000);
    EXPECT_NE(notHttp.message.find("not an http or https address"), std::string::npos);

    // The address is taken while the server runs and used after it has stopped, so nothing listens
    // on that port and the connection fails.
    std::string closed = server.url() + "api";
    server.stop();
    HttpRequest::setTestMode(closed.c_str());
    PostOutcome refused = post("/x", true);
    EXPECT_EQ(refused.code, -1000);
    // rfind with position 0 tests for a prefix. What follows it is left open, as it may differ
    // between systems.
    EXPECT_EQ(refused.message.rfind("request failed", 0), 0u) << refused.message;
}

// A client that offers HTTP/2 over plain http adds Upgrade, Connection and HTTP2-Settings to its
// request. Neither kind of post, with the session flag or without, may do so.
TEST_F(DesktopJava, PlainHttpIsHttp11WithoutUpgradeHeaders) {
    post("/c/1/x", true);
    post("/c/1/y", false);
    // Held to the end of the test. A further post below this line would hang, because the handler
    // needs the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.version, "HTTP/1.1") << request.path;
        EXPECT_EQ(request.upgrade, "") << request.path;
    }
}

TEST_F(DesktopJava, AnsweredIdsAreDropped) {
    // Read before the post, as the next id to be given out. The post takes two ids: if g_index is
    // 40, they are 40 and 41. Both must leave the map, although a single answer comes.
    int firstId = JavaBridge::g_index;
    post("/c/1/x", true);
    auto registered = [](int id) {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        return JavaBridge::g_nativeCallbackMap.count(id) > 0;
    };
    // The map is polled, so the test does not depend on the entries being gone by the time post()
    // returns. The lambda frees g_callbackMutex before each new drain.
    EXPECT_TRUE(waitFor([&] { return !registered(firstId) && !registered(firstId + 1); }));
}

TEST_F(DesktopJava, PreferenceFileIsReplacedWholeWithSealedValues) {
    SharedPreferences::set<int>("LastAuthType", 1);
    // A line break, "=" and ":" all have a meaning in a properties file, so the value shows that
    // they survive the round trip. Its last word is also what the search for clear text looks for
    // below.
    SharedPreferences::set<std::string>("GuestToken", "line\nbreak = and: colon");
    ASSERT_TRUE(SharedPreferences::save());
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path().filename().string());
    // directory_iterator promises no order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"vornsdk_preferences.key", "vornsdk_preferences.properties"}))
        << "no temporary file is left";
    // The mask leaves the permission bits for owner, group and others, which must come to 0600.
    EXPECT_EQ(fs::status(dir.path() + "vornsdk_preferences.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "only the owner reads the key";
    std::string stored = readText(dir.path() + "vornsdk_preferences.properties");
    // Properties files escape a colon in a value, so the prefix "v1:" stands in the file as
    // "v1\:".
    EXPECT_NE(stored.find("GuestToken=v1\\:"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("colon"), std::string::npos) << "values are not kept in the clear";

    // Changes the value in memory without saving. Getting 1 back after load() proves that the file
    // was read and that it wins over memory.
    SharedPreferences::_set("LastAuthType", "unsaved");
    SharedPreferences::load();  // reads the file again
    EXPECT_EQ(SharedPreferences::get<int>("LastAuthType", -1), 1);
    EXPECT_EQ(SharedPreferences::get("GuestToken", ""), "line\nbreak = and: colon");
    SharedPreferences::remove("GuestToken");
    SharedPreferences::save();
    SharedPreferences::load();
    EXPECT_FALSE(SharedPreferences::contain("GuestToken"));

    // The parent of this path is a regular file, so no directory can be made there and save() has
    // to report failure.
    std::string blocked = dir.write("not-a-dir", "x") + "/inside";
    property("vorn.writable", blocked.c_str());
    EXPECT_FALSE(SharedPreferences::save());
}

// Sealed text is bound to both the key file and the preference's name; the test breaks one binding
// at a time.
TEST_F(DesktopJava, PreferenceValuesOpenOnlyWithTheirKeyAndName) {
    SharedPreferences::set<std::string>("GuestToken", "t1");
    SharedPreferences::set<std::string>("GuestID", "7");
    ASSERT_TRUE(SharedPreferences::save());
    const std::string file = dir.path() + "vornsdk_preferences.properties";
    std::string stored = readText(file);
    // A value moved to another name does not open; the store drops it and keeps the rest.
    auto line = [&stored](const std::string& name) {
        size_t at = stored.find(name + "=");
        return stored.substr(at + name.size() + 1, stored.find('\n', at) - at - name.size() - 1);
    };
    // Three cases in one file: GuestID holds text sealed for GuestToken, GuestToken holds its own,
    // and Referrer was never sealed.
    dir.write("vornsdk_preferences.properties", "GuestID=" + line("GuestToken") + "\nGuestToken=" + line("GuestToken") +
                                                    "\nReferrer=plain-from-an-older-store\n");
    SharedPreferences::load();
    EXPECT_FALSE(SharedPreferences::contain("GuestID"));
    EXPECT_EQ(SharedPreferences::get("GuestToken", ""), "t1");
    EXPECT_EQ(SharedPreferences::get("Referrer", ""), "plain-from-an-older-store") << "unsealed values are read";

    // The values stay as they are and the key alone goes, so a failure to open them can come from
    // nothing else.
    std::filesystem::remove(dir.path() + "vornsdk_preferences.key");
    SharedPreferences::load();
    EXPECT_FALSE(SharedPreferences::contain("GuestToken")) << "another key opens nothing";
}

TEST_F(DesktopJava, ClientDataAndDeviceFactsFromTheProfile) {
    // The game id is a string in the client data and a number from getGameId(). The temporary
    // string lives until the call ends, which is long enough for the property to be set.
    property("vorn.clientdata", clientDataFor(R"({"gameid": "31", "clientkey": "k31"})").c_str());
    property("vorn.device.id", "desk-9");
    ASSERT_TRUE(initSDK());
    EXPECT_EQ(getGameId(), 31);
    EXPECT_EQ(PD::getDeviceId(), "desk-9");
    // No test step has set vorn.market, so this is the default.
    EXPECT_EQ(PD::getMarketName(), "GOOG");

    // The file ends with a line break, as an editor would leave it, and must still be read.
    std::string file = dir.write("client.txt", clientDataFor(R"({"gameid": "32"})") + "\n");
    // The direct property is removed so that 32 can come from the file alone.
    clearSystemProperty("vorn.clientdata");
    property("vorn.clientdata.file", file.c_str());
    ASSERT_TRUE(initSDK());
    EXPECT_EQ(getGameId(), 32);

    // An empty market is not replaced by the default: initialisation fails.
    property("vorn.market", "");
    EXPECT_FALSE(initSDK());
}

TEST_F(DesktopJava, StoreSimulator) {
    // The game id becomes part of the request path, as in /api/c/1/payment/verify.
    g_gameId = 1;
    respond([](const httplib::Request& req, httplib::Response& res) {
        Json::Value receipt;
        parseJson(req.body, receipt);
        // The serial number picks the answer, so one responder serves the whole test.
        if (receipt["sn"] == "sn-refused") {
            res.status = 409;
            res.set_content(R"({"errorCode": -141, "errorMsg": "serial already used", "otherInfos": {}})",
                            "application/json");
            return;
        }
        res.set_content(R"({"paid": 100, "bonus": 0, "free": 5})", "application/json");
    });
    std::vector<std::pair<bool, Json::Value>> results;
    // Registered once and used for the result of each purchase below. onFailure, passed with each
    // call, is for purchases that could not start.
    PD::setPurchaseResultCallback([&](bool ok, JsonString text) {
        Json::Value result;
        EXPECT_TRUE(parseJson(text.json, result)) << text.json;
        results.emplace_back(ok, result);
    });
    struct Failure {
        int code;
        std::string message;
    };
    std::vector<Failure> failures;
    auto onFailure = [&](int code, std::string message, JsonString) { failures.push_back({code, message}); };

    PD::purchaseCashProducts("gem100", "sn-1", onFailure);
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].first);
    EXPECT_EQ(results[0].second["productid"], "gem100");
    EXPECT_EQ(results[0].second["sn"], "sn-1");
    EXPECT_EQ(results[0].second["paid"], 100) << "the server's balance after crediting";
    Seen verify = lastSeen();
    EXPECT_EQ(verify.path, "/api/c/1/payment/verify");
    Json::Value receipt;
    ASSERT_TRUE(parseJson(verify.body, receipt));
    EXPECT_EQ(receipt["sn"], "sn-1");
    EXPECT_EQ(receipt["productid"], "gem100");
    EXPECT_EQ(receipt["market"], "GOOG");
    // The simulator makes up the order id, so the receipt is compared with the result and not with
    // a fixed value.
    EXPECT_EQ(receipt["orderid"], results[0].second["orderid"]);

    PD::purchaseCashProducts("gem100", "sn-refused", onFailure);
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[1].first) << "a purchase the server does not credit fails";
    // The server sent the code as a number; the purchase result carries it as text.
    EXPECT_EQ(results[1].second["code"], "-141");
    EXPECT_EQ(results[1].second["msg"], "serial already used");

    struct Outcome {
        const char* purchase;
        const char* code;
        const char* message;
    };
    for (const Outcome& o : {Outcome{"fail", "6", "purchase declined"}, Outcome{"cancel", "1", "purchase cancelled"}}) {
        property("vorn.store.purchase", o.purchase);
        // Results pile up over the test, so each round waits for one more than before: "fail"
        // takes the count from 2 to 3, "cancel" from 3 to 4.
        size_t before = results.size();
        PD::purchaseCashProducts("gem100", "sn-2", onFailure);
        ASSERT_TRUE(waitFor([&] { return results.size() == before + 1; })) << o.purchase;
        EXPECT_FALSE(results.back().first) << o.purchase;
        EXPECT_EQ(results.back().second["code"], o.code) << o.purchase;
        EXPECT_EQ(results.back().second["msg"], o.message) << o.purchase;
    }
    EXPECT_TRUE(failures.empty()) << "the purchases started";

    std::optional<std::string> products;
    // The product id is the last part of the property's name.
    property("vorn.store.price.gem100", "1.99");
    PD::retrieveCashProducts(
        JsonString(R"({"products": [{"productid": "gem100"}]})"), [&](JsonString text) { products = text.json; },
        onFailure);
    ASSERT_TRUE(waitFor([&] { return products.has_value(); }));
    Json::Value list;
    ASSERT_TRUE(parseJson(*products, list));
    EXPECT_EQ(list["products"][0]["price"], "1.99");

    property("vorn.store.available", "false");
    size_t before = results.size();
    PD::purchaseCashProducts("gem100", "sn-3", onFailure);
    // With the store unavailable the purchase never starts, so the wait is on failures, and the
    // result callback must stay silent.
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0].code, 3);
    EXPECT_EQ(failures[0].message, "store unavailable");
    EXPECT_EQ(results.size(), before);
}

// The whole road of the product list: the server's answer, completed by the store simulator,
// back through CallNative and the queue.
TEST_F(DesktopJava, CashProductsFromTheServerCompletedByTheStore) {
    // initSDK() is not run here, so the globals that getCashProducts needs are set directly.
    g_gameId = 1;
    g_market = "GOOG";
    property("vorn.country", "JP");
    respond([](const httplib::Request& req, httplib::Response& res) {
        // Any other path is refused, so a request for another game id gets the error answer.
        if (req.path != "/api/c/1/payment/getproducts") {
            res.status = 401;
            res.set_content(R"({"errorCode": -101, "errorMsg": "not logged in", "otherInfos": {}})",
                            "application/json");
            return;
        }
        res.set_content(R"({"market": "GOOG", "products": [{"productid": "vorn.cash.100", "cash": 100}, )"
                        R"({"productid": "vorn.cash.550", "cash": 500}]})",
                        "application/json");
    });
    // The product id itself has dots, so the key is the prefix followed by "vorn.cash.100". The
    // second product gets no price on purpose.
    property("vorn.store.price.vorn.cash.100", "$0.99");
    std::optional<std::string> products;
    std::optional<std::pair<int, std::string>> failure;
    auto onSuccess = [&](JsonString text) { products = text.json; };
    auto onFailure = [&](int code, std::string message, JsonString) { failure = std::make_pair(code, message); };

    getCashProducts(onSuccess, onFailure);
    // Waiting for either result ends a failed run at once, and the next line then prints the code
    // and message.
    ASSERT_TRUE(waitFor([&] { return products || failure; }));
    ASSERT_TRUE(products.has_value()) << failure->first << " " << failure->second;
    Json::Value sent;
    ASSERT_TRUE(parseJson(lastSeen().body, sent));
    EXPECT_EQ(sent["market"], "GOOG");
    EXPECT_EQ(sent["locale"], "JP");
    Json::Value list;
    ASSERT_TRUE(parseJson(*products, list));
    EXPECT_EQ(list["store"], "desktop");
    ASSERT_EQ(list["products"].size(), 2u);
    EXPECT_EQ(list["products"][0]["price"], "$0.99");
    EXPECT_EQ(list["products"][0]["cash"], 100);
    // A product the store has no price for stays in the list, without a price member.
    EXPECT_FALSE(list["products"][1].isMember("price"));

    // Without the reset the next wait would end at once on the old list.
    products.reset();
    property("vorn.store.available", "false");
    getCashProducts(onSuccess, onFailure);
    ASSERT_TRUE(waitFor([&] { return products || failure; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, std::make_pair(3, std::string("store unavailable")));

    failure.reset();
    // The path is now /api/c/2/payment/getproducts, which the responder refuses. The store is
    // still unavailable, so getting -101 and not 3 shows that the server is asked first.
    g_gameId = 2;
    getCashProducts(onSuccess, onFailure);
    ASSERT_TRUE(waitFor([&] { return products || failure; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, std::make_pair(-101, std::string("not logged in")));
}

TEST_F(DesktopJava, FacebookSimulator) {
    std::vector<std::string> texts;
    // Serves as both the success and the failure callback; the text tells which of them came.
    auto collect = [&](JsonString t) { texts.push_back(t.json); };
    PD::facebookLogin(collect, collect);
    ASSERT_TRUE(waitFor([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], "no Facebook account on this device");

    property("vorn.facebook.id", "1001");
    // Entries are separated by ";" and their parts by ":". The third part, "app", puts Ann among
    // the friends who use the app; Bob lacks it and lands in the other list.
    property("vorn.facebook.friends", "2001:Ann:app;2002:Bob");
    PD::facebookLogin(collect, collect);
    ASSERT_TRUE(waitFor([&] { return texts.size() == 2; }));
    Json::Value login;
    ASSERT_TRUE(parseJson(texts[1], login));
    EXPECT_EQ(login["fbid"], "1001");
    EXPECT_FALSE(login["fbaccess"].asString().empty());

    std::vector<std::string> friends;
    PD::facebookGetFriends(
        [&](JsonString ids, JsonString app, JsonString other) {
            friends = {ids.json, app.json, other.json};
        },
        collect);
    ASSERT_TRUE(waitFor([&] { return !friends.empty(); }));
    Json::Value app;
    Json::Value other;
    ASSERT_TRUE(parseJson(friends[1], app));
    ASSERT_TRUE(parseJson(friends[2], other));
    EXPECT_EQ(app["2001"]["name"], "Ann");
    EXPECT_EQ(other["2002"]["name"], "Bob");
    EXPECT_FALSE(app.isMember("2002"));
}

TEST_F(DesktopJava, RunAsyncComesBackThroughTheQueue) {
    // A plain bool is enough, since the callback runs inside waitFor on this thread and not on the
    // one that did the waiting.
    bool ran = false;
    PD::runAsync([&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran; }));
}
