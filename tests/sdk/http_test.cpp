// The native side of the publisher's API: request hand-over, answer and error-record rules,
// test mode. Java answers through the recording double.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "tests/sdk/jvm_fixture.h"
#include "vorn/build_settings.h"

using namespace VornSDK;
using namespace vorn::test;

namespace {

// Inherits the reset of SDK state, preferences, recorded calls and log lines before each test.
class HttpApi : public SdkFixture {};

// Posts one request and answers it from Java; the outcomes seen at the next drain.
std::vector<PostOutcome> postAndAnswer(bool onSuccessId, const char* text) {
    // The callbacks hold a reference to this local list, so the answer has to be drained before
    // the function returns. onSuccessId picks which of the post's two ids Java answers on.
    std::vector<PostOutcome> outcomes;
    Json::Value body(Json::objectValue);
    postRecordingOutcomes("/c/1/test", body, true, outcomes);
    answerPostFromJava(lastPost(), onSuccessId, text);
    updateCallbacks();
    return outcomes;
}

// A text that does not parse is reported but does not stop the test.
Json::Value json(const char* text) {
    Json::Value value;
    EXPECT_TRUE(parseJson(text, value)) << text;
    return value;
}

}  // namespace

TEST_F(HttpApi, HandsPathStyledBodyAndFlagToJava) {
    Json::Value body(Json::objectValue);
    body["fuid"] = 12;
    // No callbacks are needed, as only the hand-over to Java is looked at.
    HttpRequest::postRequestJSON("/c/1/friend/request", body, false, nullptr, nullptr);
    auto posts = recordedCalls("NativeHttpRequest.postRequestJSON");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].args[0], "/c/1/friend/request");
    EXPECT_EQ(posts[0].args[1], body.toStyledString());
    EXPECT_EQ(posts[0].args[2], "false");
    // The last two arguments are the success id and the failure id, and the failure id is the next
    // number: 7 would be followed by 8.
    EXPECT_EQ(std::stoi(posts[0].args[4]), std::stoi(posts[0].args[3]) + 1);
}

// Sends each text through a full post, answer and drain. Answering on the success id is not enough
// for a success: "<html>" there still ends as failure -800.
TEST_F(HttpApi, AnswerAndErrorRecordRules) {
    struct Case {
        const char* what;
        bool onSuccessId;
        const char* text;
        // Optional because a JSON null is itself a valid answer, so it cannot stand for "no
        // success expected".
        std::optional<Json::Value> answer;  // set: a success with this value
        int code;
        const char* message;
        const char* otherInfos;
    };
    // The failure rows show the defaults one at a time: a missing errorMsg becomes "unknown
    // error", a missing errorCode becomes -999, and missing otherInfos become an empty object.
    const Case cases[] = {
        {"empty success body", true, "", Json::Value(), 0, "", ""},
        {"JSON answer", true, R"({"uid": 3})", json(R"({"uid": 3})"), 0, "", ""},
        {"answer that is not JSON", true, "<html>", std::nullopt, -800, "invalid json", "{}"},
        {"full error record", false,
         R"({"errorCode": -130, "errorMsg": "gone", "otherInfos": {"status": "unregistered"}})", std::nullopt, -130,
         "gone", R"({"status": "unregistered"})"},
        {"error record without errorMsg", false, R"({"errorCode": 401})", std::nullopt, 401, "unknown error", "{}"},
        {"error record without errorCode", false, R"({"errorMsg": "m"})", std::nullopt, -999, "m", "{}"},
        {"error record that is not JSON", false, "oops", std::nullopt, -800, "invalid json", "{}"},
        {"HTTP-level failure of the Java layer", false,
         R"({"errorCode": -1000, "errorMsg": "HTTP 500", "otherInfos": {"httpStatus": 500}})", std::nullopt, -1000,
         "HTTP 500", R"({"httpStatus": 500})"},
    };
    for (const auto& c : cases) {
        std::vector<PostOutcome> outcomes = postAndAnswer(c.onSuccessId, c.text);
        // Exactly one callback may run for an answer; it also protects the access to outcomes[0].
        ASSERT_EQ(outcomes.size(), 1u) << c.what;
        const PostOutcome& o = outcomes[0];
        if (c.answer) {
            EXPECT_TRUE(o.success) << c.what;
            EXPECT_EQ(o.answer, *c.answer) << c.what;
        } else {
            EXPECT_FALSE(o.success) << c.what;
            EXPECT_EQ(o.code, c.code) << c.what;
            EXPECT_EQ(o.message, c.message) << c.what;
            // Compared as parsed values, so spacing in the text does not matter.
            EXPECT_EQ(o.otherInfos, json(c.otherInfos)) << c.what;
        }
    }
}

TEST_F(HttpApi, NothingRunsBeforeTheDrain) {
    int ran = 0;
    Json::Value body(Json::objectValue);
    HttpRequest::postRequestJSON(
        "/x", body, true, [&](Json::Value) { ++ran; }, nullptr);
    RecordedCall post = recordedCalls("NativeHttpRequest.postRequestJSON").back();
    // Java answers at once, yet the callback waits for updateCallbacks(), so game code runs at a
    // moment the game chooses.
    answerFromJava(std::stoi(post.args[3]), "{}");
    EXPECT_EQ(ran, 0);
    updateCallbacks();
    EXPECT_EQ(ran, 1);
}

TEST_F(HttpApi, TestModeUsesDevUrlOrTheBuiltInAddress) {
    struct Case {
        const char* clientData;
        std::string expectedAddress;
    };
    const Case cases[] = {
        {R"({"gameid": "7", "clientkey": "k", "devurl": "http://dev.example/api"})", "http://dev.example/api"},
        {R"({"gameid": "7", "clientkey": "k", "devurl": ""})", vorn::settings::kSdkTestApi},
        {R"({"gameid": "7", "clientkey": "k"})", vorn::settings::kSdkTestApi},
    };
    for (const auto& c : cases) {
        // Set before initSDK(), which takes the client data from Java.
        setJavaResult("getClientData", clientDataFor(c.clientData).c_str());
        ASSERT_TRUE(initSDK()) << c.clientData;
        // The fixture starts with test mode on, so it is switched off to see that setTestMode()
        // turns it on.
        g_testMode = false;
        // Drops what initSDK() recorded, so the list read below belongs to setTestMode().
        clearRecordedCalls();
        setTestMode();
        EXPECT_TRUE(isTestMode());
        auto calls = recordedCalls("NativeHttpRequest.setTestMode");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0], c.expectedAddress) << c.clientData;
        EXPECT_TRUE(logContains("[VORN_DEBUG] setTestMode URL:" + c.expectedAddress));
    }
}
