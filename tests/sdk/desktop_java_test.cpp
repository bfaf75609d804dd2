// The desktop edition of the SDK's Java layer (java/src) under the real native side: HTTP to a
// loopback server, the preference file, the store and Facebook simulators, the device profile.
#include <gtest/gtest.h>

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

struct Seen {
    std::string path;
    std::string body;
    std::string clientKey;
    std::string cookie;
    bool hadCookie = false;
};

// Drains the queue until `done` holds; Java answers on its own threads. False after 10 s.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        updateCallbacks();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class DesktopJava : public ::testing::Test {
protected:
    TempDir dir;
    LoopbackServer server;
    std::mutex mutex;
    std::vector<Seen> seen;
    std::vector<const char*> properties;

    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_callbackMutex);
            g_callbackList.clear();
        }
        g_loggedin = false;
        g_auth = VornAuthInfo();
        g_progress_apis.clear();
        g_devUrl.clear();
        g_testMode = false;
        property("vorn.writable", dir.path().c_str());
        SharedPreferences::load();
        server.routes().Post(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Responder answer;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back({req.path, req.body, req.get_header_value("X-Vorn-Client-Key"),
                                req.get_header_value("Cookie"), req.has_header("Cookie")});
                answer = responder;
            }
            answer(req, res);
        });
        std::string base = server.start() + "api";
        HttpRequest::setTestMode(base.c_str());
        HttpRequest::clearCookie();
        HttpRequest::setClientKey("");
    }
    void TearDown() override {
        for (const char* key : properties) clearSystemProperty(key);
        server.stop();
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        g_callbackList.clear();
    }

    void property(const char* key, const char* value) {
        setSystemProperty(key, value);
        properties.push_back(key);
    }

    using Responder = std::function<void(const httplib::Request&, httplib::Response&)>;
    // What the server answers; the server thread reads it, tests replace it.
    Responder responder = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"uid": 5})", "application/json");
    };
    void respond(Responder r) {
        std::lock_guard<std::mutex> lock(mutex);
        responder = std::move(r);
    }

    PostOutcome post(const char* path, bool sessionFlag) {
        std::vector<PostOutcome> outcomes;
        Json::Value body(Json::objectValue);
        body["deviceid"] = "d";
        postRecordingOutcomes(path, body, sessionFlag, outcomes);
        EXPECT_TRUE(waitFor([&] { return !outcomes.empty(); })) << path;
        return outcomes.empty() ? PostOutcome{} : outcomes[0];
    }
    Seen lastSeen() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.empty() ? Seen{} : seen.back();
    }
};

}  // namespace

TEST_F(DesktopJava, PostsJsonWithTheClientKeyAndKeepsTheSession) {
    respond([](const httplib::Request&, httplib::Response& res) {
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

TEST_F(DesktopJava, FailuresBecomeErrorRecords) {
    respond([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/api/record") {
            res.status = 400;
            res.set_content(
                R"({"errorCode": -130, "errorMsg": "unregistered", "otherInfos": {"status": "unregistered"}})",
                "application/json");
        } else {
            res.status = 503;
            res.set_content("down", "text/plain");
        }
    });
    PostOutcome record = post("/record", true);
    EXPECT_FALSE(record.success);
    EXPECT_EQ(record.code, -130);
    EXPECT_EQ(record.message, "unregistered");
    EXPECT_EQ(record.otherInfos["status"], "unregistered");

    PostOutcome status = post("/plain", true);
    EXPECT_EQ(status.code, -1000);
    EXPECT_EQ(status.message, "HTTP 503");
    EXPECT_EQ(status.otherInfos["httpStatus"], 503);

    HttpRequest::setTestMode("file:///etc/passwd");
    PostOutcome notHttp = post("/x", true);
    EXPECT_EQ(notHttp.code, -1000);
    EXPECT_NE(notHttp.message.find("not an http or https address"), std::string::npos);

    std::string closed = server.url() + "api";
    server.stop();
    HttpRequest::setTestMode(closed.c_str());
    PostOutcome refused = post("/x", true);
    EXPECT_EQ(refused.code, -1000);
    EXPECT_EQ(refused.message.rfind("request failed", 0), 0u) << refused.message;
}

TEST_F(DesktopJava, AnsweredIdsAreDropped) {
    int firstId = JavaBridge::g_index;
    post("/c/1/x", true);
    auto registered = [](int id) {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        return JavaBridge::g_nativeCallbackMap.count(id) > 0;
    };
    EXPECT_TRUE(waitFor([&] { return !registered(firstId) && !registered(firstId + 1); }));
}

TEST_F(DesktopJava, PreferenceFileIsReplacedWhole) {
    SharedPreferences::set<int>("LastAuthType", 1);
    SharedPreferences::set<std::string>("GuestToken", "line\nbreak = and: colon");
    ASSERT_TRUE(SharedPreferences::save());
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"vornsdk_preferences.properties"})) << "no temporary file is left";

    SharedPreferences::_set("LastAuthType", "unsaved");
    SharedPreferences::load();  // reads the file again
    EXPECT_EQ(SharedPreferences::get<int>("LastAuthType", -1), 1);
    EXPECT_EQ(SharedPreferences::get("GuestToken", ""), "line\nbreak = and: colon");
    SharedPreferences::remove("GuestToken");
    SharedPreferences::save();
    SharedPreferences::load();
    EXPECT_FALSE(SharedPreferences::contain("GuestToken"));

    std::string blocked = dir.write("not-a-dir", "x") + "/inside";
    property("vorn.writable", blocked.c_str());
    EXPECT_FALSE(SharedPreferences::save());
}

TEST_F(DesktopJava, ClientDataAndDeviceFactsFromTheProfile) {
    property("vorn.clientdata", clientDataFor(R"({"gameid": "31", "clientkey": "k31"})").c_str());
    property("vorn.device.id", "desk-9");
    ASSERT_TRUE(initSDK());
    EXPECT_EQ(getGameId(), 31);
    EXPECT_EQ(PD::getDeviceId(), "desk-9");
    EXPECT_EQ(PD::getMarketName(), "GOOG");

    std::string file = dir.write("client.txt", clientDataFor(R"({"gameid": "32"})") + "\n");
    clearSystemProperty("vorn.clientdata");
    property("vorn.clientdata.file", file.c_str());
    ASSERT_TRUE(initSDK());
    EXPECT_EQ(getGameId(), 32);

    property("vorn.market", "");
    EXPECT_FALSE(initSDK());
}

TEST_F(DesktopJava, StoreSimulator) {
    std::vector<std::pair<bool, std::string>> results;
    PD::setPurchaseResultCallback([&](bool ok, JsonString text) { results.emplace_back(ok, text.json); });
    struct Failure {
        int code;
        std::string message;
    };
    std::vector<Failure> failures;
    auto onFailure = [&](int code, std::string message, JsonString) { failures.push_back({code, message}); };

    PD::purchaseCashProducts("gem100", "sn-1", onFailure);
    ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
    EXPECT_TRUE(results[0].first);
    Json::Value result;
    ASSERT_TRUE(parseJson(results[0].second, result));
    EXPECT_EQ(result["productid"], "gem100");
    EXPECT_EQ(result["sn"], "sn-1");

    property("vorn.store.purchase", "fail");
    PD::purchaseCashProducts("gem100", "sn-2", onFailure);
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[1].first);

    std::optional<std::string> products;
    property("vorn.store.price.gem100", "1.99");
    PD::retrieveCashProducts(
        JsonString(R"({"products": [{"productid": "gem100"}]})"), [&](JsonString text) { products = text.json; },
        onFailure);
    ASSERT_TRUE(waitFor([&] { return products.has_value(); }));
    Json::Value list;
    ASSERT_TRUE(parseJson(*products, list));
    EXPECT_EQ(list["products"][0]["price"], "1.99");

    property("vorn.store.available", "false");
    PD::purchaseCashProducts("gem100", "sn-3", onFailure);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0].code, 3);
    EXPECT_EQ(failures[0].message, "store unavailable");
    EXPECT_EQ(results.size(), 2u);
}

// The whole road of the product list: the server's answer, completed by the store simulator,
// back through CallNative and the queue.
TEST_F(DesktopJava, CashProductsFromTheServerCompletedByTheStore) {
    g_gameId = 1;
    g_market = "GOOG";
    property("vorn.country", "JP");
    respond([](const httplib::Request& req, httplib::Response& res) {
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
    property("vorn.store.price.vorn.cash.100", "$0.99");
    std::optional<std::string> products;
    std::optional<std::pair<int, std::string>> failure;
    auto onSuccess = [&](JsonString text) { products = text.json; };
    auto onFailure = [&](int code, std::string message, JsonString) { failure = std::make_pair(code, message); };

    getCashProducts(onSuccess, onFailure);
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
    EXPECT_FALSE(list["products"][1].isMember("price"));

    products.reset();
    property("vorn.store.available", "false");
    getCashProducts(onSuccess, onFailure);
    ASSERT_TRUE(waitFor([&] { return products || failure; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, std::make_pair(3, std::string("store unavailable")));

    failure.reset();
    g_gameId = 2;
    getCashProducts(onSuccess, onFailure);
    ASSERT_TRUE(waitFor([&] { return products || failure; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, std::make_pair(-101, std::string("not logged in")));
}

TEST_F(DesktopJava, FacebookSimulator) {
    std::vector<std::string> texts;
    auto collect = [&](JsonString t) { texts.push_back(t.json); };
    PD::facebookLogin(collect, collect);
    ASSERT_TRUE(waitFor([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], "no Facebook account on this device");

    property("vorn.facebook.id", "1001");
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
    bool ran = false;
    PD::runAsync([&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran; }));
}
