// The product list against the recording doubles: the request, the hand-over to the store and
// the three ways it can end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/callback_queue.h"
#include "sdk/commerce.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "tests/sdk/jvm_fixture.h"

using namespace VornSDK;
using namespace vorn::test;

namespace {

// One ending of a product request. On success the code stays 0 and the message empty.
struct Outcome {
    bool success = false;
    std::string text;  // the products, or the failure's data
    int code = 0;
    std::string message;
};

class CashProducts : public SdkFixture {
public:
    // A list rather than a single value, so that a callback run twice shows up as a second entry.
    std::vector<Outcome> outcomes;

    void SetUp() override {
        SdkFixture::SetUp();
        // The base SetUp runs first, then the values the request is built from: 42 becomes part of
        // the path "/c/42/payment/getproducts" and the market goes into the body.
        g_gameId = 42;
        g_market = "GOOG";
    }
    void get() {
        getCashProducts(
            [this](JsonString products) {
                outcomes.push_back({true, products.json, 0, ""});
            },
            [this](int code, std::string message, JsonString data) {
                outcomes.push_back({false, data.json, code, message});
            });
    }
    static RecordedCall last(const char* name) {
        auto calls = recordedCalls(name);
        EXPECT_FALSE(calls.empty()) << name;
        return calls.empty() ? RecordedCall{name, {"", "", "", "-1", "-1"}} : calls.back();
    }
    static void answerPost(bool success, const char* text) {
        answerPostFromJava(lastPost(), success, text);
        updateCallbacks();
    }
    // The recorded store call holds the product list, then the id of the success callback, then
    // that of the failure callback. The drain afterwards delivers the answer, so outcomes can be
    // checked as soon as this returns.
    static void answerStore(bool success, const char* text) {
        answerFromJava(std::stoi(last("NativePayment.retrieveCashProducts").args[success ? 1 : 2]), text);
        updateCallbacks();
    }
};

const char kServerList[] = R"({"market": "GOOG", "products": [{"productid": "vorn.cash.100", "price": 0.99}]})";

}  // namespace

TEST_F(CashProducts, TheServersListGoesToTheStoreAndItsAnswerToTheCaller) {
    get();
    RecordedCall post = last("NativeHttpRequest.postRequestJSON");
    EXPECT_EQ(post.args[0], "/c/42/payment/getproducts");
    EXPECT_EQ(post.args[2], "true");
    // Both sides are parsed before comparing, so key order and spacing do not matter here. The
    // store's argument below is compared as exact text instead.
    EXPECT_EQ(strToJson(JsonString(post.args[1])), strToJson(JsonString(R"({"market": "GOOG", "locale": "KR"})")));

    answerPost(true, kServerList);
    EXPECT_TRUE(outcomes.empty()) << "the store answers first";
    RecordedCall store = last("NativePayment.retrieveCashProducts");
    EXPECT_EQ(store.args[0], styled(strToJson(JsonString(kServerList)))) << "the whole answer, as styled JSON";
    EXPECT_TRUE(logContains("[VORN_DEBUG] getCashProducts request, "));
    EXPECT_TRUE(logContains("[VORN_DEBUG] getCashProducts success, "));

    // Written without spaces and with the price as text, unlike the server's list; parsing and
    // writing it again in styled form would fail the exact comparison.
    const char completed[] = R"({"products":[{"productid":"vorn.cash.100","price":"$0.99"}],"store":"play"})";
    answerStore(true, completed);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].text, completed) << "the store's text arrives unchanged";
}

TEST_F(CashProducts, ServerAndStoreFailures) {
    get();
    // A server failure names its parts errorCode, errorMsg and otherInfos, which become the code,
    // the message and the data.
    answerPost(false, R"({"errorCode": -101, "errorMsg": "not logged in", "otherInfos": {"why": "no cookie"}})");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].code, -101);
    EXPECT_EQ(outcomes[0].message, "not logged in");
    EXPECT_EQ(strToJson(JsonString(outcomes[0].text)), strToJson(JsonString(R"({"why": "no cookie"})")));
    EXPECT_TRUE(recordedCalls("NativePayment.retrieveCashProducts").empty()) << "no list, no store";
    EXPECT_TRUE(logContains("[VORN_DEBUG] getCashProducts failed, -101, not logged in, "));

    // Emptied so that the size check below counts only the second round.
    outcomes.clear();
    get();
    answerPost(true, kServerList);
    // The store uses other names, code and msg, and sends the code as text: "3" arrives as the
    // integer 3. It has no further data, so the caller gets an empty object.
    answerStore(false, R"({"code": "3", "msg": "store unavailable"})");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].code, 3);
    EXPECT_EQ(outcomes[0].message, "store unavailable");
    EXPECT_EQ(outcomes[0].text, "{}");
}
