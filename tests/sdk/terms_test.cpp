// The terms against the recording doubles: the three-day cache, what a refresh sends and
// forgets, the agreement's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/callback_queue.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "sdk/terms.h"
#include "tests/sdk/jvm_fixture.h"

using namespace VornSDK;
using namespace vorn::test;
using Prefs = SharedPreferences;

namespace {

// In seconds this is 259200. The cached cases sit a minute to either side of it, so the time a
// test takes to run cannot change their outcome.
constexpr unsigned kThreeDays = 3 * 86400;
// Version 7 comes back in later tests as the cached version that a refresh sends.
const char kAnswer[] = R"({"version": 7, "need_agreement": false, "terms_of_service": "Play fair.",
    "terms_of_service_link": "http://t/service", "privacy_policy": "We keep little.",
    "privacy_policy_link": "http://t/privacy"})";

// A success fills four entries and a failure three, so look at success before giving an index a
// meaning.
struct Outcome {
    bool success = false;
    std::vector<std::string> texts;  // the four texts, or code, message, data
};

class Terms : public SdkFixture {
public:
    std::vector<Outcome> outcomes;

    // The game id becomes part of the request path: 42 gives "/c/42/terms". The outcomes list is
    // not emptied here, which matters to a test that calls SetUp again.
    void SetUp() override {
        SdkFixture::SetUp();
        g_gameId = 42;
    }

    // Each answered check adds one outcome, so the list's size tells how many answers arrived.
    // Both callbacks capture this and must not outlive the fixture.
    void check() {
        checkTerms(
            [this](std::string tos, std::string tosLink, std::string privacy, std::string privacyLink) {
                outcomes.push_back({true, {tos, tosLink, privacy, privacyLink}});
            },
            [this](int code, std::string message, JsonString data) {
                outcomes.push_back({false, {std::to_string(code), message, data.json}});
            });
    }
    static std::vector<RecordedCall> posts() { return recordedCalls("NativeHttpRequest.postRequestJSON"); }
    // Replies to the latest post only, so answer one request before making the next. The drain
    // afterwards lets a test look at outcomes as soon as this returns.
    static void answer(bool success, const char* text) {
        answerPostFromJava(lastPost(), success, text);
        updateCallbacks();
    }
    // A terms answer cached `age` seconds ago.
    static void cache(const char* terms, unsigned age) {
        // The text is stored raw rather than as a JSON value, so a case can also plant a cache
        // that does not parse.
        Prefs::_set("Terms", terms);
        // The subtraction is unsigned: an age of 0u - 3600u wraps and gives a stamp one hour ahead
        // of the clock.
        Prefs::set<uint32_t>("TermsLastUpdate", currentSeconds() - age);
    }
};

const std::vector<std::string> kTexts = {"Play fair.", "http://t/service", "We keep little.", "http://t/privacy"};

}  // namespace

TEST_F(Terms, FirstCheckAsksTheServerAndCachesTheAnswer) {
    EXPECT_FALSE(existsCachedTerms());
    EXPECT_FALSE(agreeTerms()) << "nothing to agree to yet";
    unsigned before = currentSeconds();
    check();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posts()[0].args[0], "/c/42/terms");
    EXPECT_EQ(posts()[0].args[2], "true");
    Json::Value body;
    ASSERT_TRUE(parseJson(posts()[0].args[1], body));
    // With nothing cached the request carries version -1.
    EXPECT_EQ(body, strToJson(JsonString(R"({"version": -1})")));

    answer(true, kAnswer);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].texts, kTexts);
    EXPECT_EQ(Prefs::get<Json::Value>("Terms", Json::Value()), strToJson(JsonString(kAnswer)));
    unsigned stamp = Prefs::get<uint32_t>("TermsLastUpdate", 0);
    // The stamp is held between two clock readings because the second may change during the test.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, currentSeconds());
    EXPECT_FALSE(isTermsOld());

    EXPECT_FALSE(isTermsAgreed());
    EXPECT_TRUE(agreeTerms());
    EXPECT_EQ(storedPreference("TermsAgreed"), "true");
    EXPECT_TRUE(isTermsAgreed());
    EXPECT_FALSE(agreeTerms()) << "already agreed";
    disagreeTerms();
    EXPECT_FALSE(isTermsAgreed());
    // Disagreeing removes the key instead of storing "false".
    EXPECT_EQ(storedPreference("TermsAgreed"), "<null>");
}

TEST_F(Terms, TwoChecksWithinThreeDaysAnswerFromTheCacheTwoDrainsLater) {
    check();
    answer(true, kAnswer);
    // The agreement is made here so that the end of the test can show that cached answers leave it
    // alone.
    ASSERT_TRUE(agreeTerms());
    outcomes.clear();
    // Forgets the first check's post, so the counts below cover the two cached checks alone.
    clearRecordedCalls();

    check();
    check();
    EXPECT_TRUE(posts().empty()) << "no request while the cache is fresh";
    auto turns = recordedCalls("NativeSupport.runAsync");
    // Each check takes a turn of its own; two checks close together are not merged.
    ASSERT_EQ(turns.size(), 2u);
    // The turn's first argument is the number under which Java answers it. Both are answered
    // before the first drain, so both callbacks are due in the same later one.
    for (const auto& turn : turns) answerFromJava(std::stoi(turn.args[0]), "");
    updateCallbacks();
    EXPECT_TRUE(outcomes.empty()) << "the first drain only reads the cache";
    updateCallbacks();
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& o : outcomes) {
        EXPECT_TRUE(o.success);
        EXPECT_EQ(o.texts, kTexts);
    }
    EXPECT_TRUE(posts().empty());
    EXPECT_TRUE(isTermsAgreed()) << "a cached answer keeps the agreement";
}

TEST_F(Terms, AfterThreeDaysTheCachedVersionIsSentAndTheAgreementForgottenAtOnce) {
    cache(kAnswer, kThreeDays + 60);
    // Written straight into the preferences, since agreeTerms refuses terms this old.
    Prefs::set<bool>("TermsAgreed", true);
    EXPECT_TRUE(isTermsOld());
    EXPECT_FALSE(agreeTerms()) << "old terms take no agreement";

    check();
    EXPECT_TRUE(recordedCalls("NativeSupport.runAsync").empty());
    ASSERT_EQ(posts().size(), 1u);
    Json::Value body;
    ASSERT_TRUE(parseJson(posts()[0].args[1], body));
    // The body still carries 7 although the keys are already gone below, so the cached version has
    // to be read before it is deleted.
    EXPECT_EQ(body["version"], 7);
    for (const char* key : {"Terms", "TermsLastUpdate", "TermsAgreed"})
        EXPECT_EQ(storedPreference(key), "<null>") << key << " is gone before the answer";
    EXPECT_FALSE(isTermsAgreed());

    answer(true, R"({"version": 8, "need_agreement": true, "terms_of_service": "New rules."})");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].texts, (std::vector<std::string>{"New rules.", "", "", ""})) << "missing texts are empty";
    EXPECT_FALSE(isTermsOld());
    EXPECT_TRUE(agreeTerms()) << "the refreshed terms can be agreed to";
}

// Each case plants a cache, checks once and looks at whether a request went out and with which
// version. A cache whose version cannot be read sends -1, the same as no cache.
TEST_F(Terms, FreshnessAndTheCachedVersion) {
    struct Case {
        const char* what;
        const char* terms;
        unsigned age;
        bool asks;
        int version;  // sent when it asks
    };
    const Case cases[] = {
        {"a minute short of three days", kAnswer, kThreeDays - 60, false, 0},
        {"stamp in the future", kAnswer, 0u - 3600u, true, 7},
        {"cache without a version", R"({"terms_of_service": "x"})", kThreeDays + 60, true, -1},
        {"cache that is not JSON", "not json", kThreeDays + 60, true, -1},
    };
    for (const auto& c : cases) {
        // All cases share one test body, so the set-up runs again to start the count of posts from
        // zero.
        SetUp();
        cache(c.terms, c.age);
        check();
        ASSERT_EQ(posts().size(), c.asks ? 1u : 0u) << c.what;
        // A fresh cache makes no post, so there is no first element to read below.
        if (!c.asks) continue;
        Json::Value body;
        ASSERT_TRUE(parseJson(posts()[0].args[1], body)) << c.what;
        EXPECT_EQ(body["version"], c.version) << c.what;
        // Ends the pending request with a failure, which caches nothing for the next case to find.
        answer(false, "{}");
    }
    // A stamp without cached terms is no cache.
    SetUp();
    Prefs::set<uint32_t>("TermsLastUpdate", currentSeconds());
    check();
    EXPECT_EQ(posts().size(), 1u);
    answer(false, "{}");
}

TEST_F(Terms, FailureReachesTheCallerAndCachesNothing) {
    check();
    // The three members become the failure callback's code, message and data, in that order.
    answer(false, R"({"errorCode": 503, "errorMsg": "busy", "otherInfos": {"retry": 5}})");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].success);
    EXPECT_EQ(outcomes[0].texts[0], "503");
    EXPECT_EQ(outcomes[0].texts[1], "busy");
    // Compared as parsed JSON, so spacing in the data text does not matter.
    EXPECT_EQ(strToJson(JsonString(outcomes[0].texts[2])), strToJson(JsonString(R"({"retry": 5})")));
    EXPECT_FALSE(existsCachedTerms());
    EXPECT_FALSE(agreeTerms());

    checkTerms(nullptr, nullptr);  // empty callbacks are allowed
    answer(true, kAnswer);
    EXPECT_TRUE(existsCachedTerms());
}

TEST_F(Terms, RemoveTermsPermanently) {
    check();
    answer(true, kAnswer);
    ASSERT_TRUE(agreeTerms());
    removeTermsPermanently();
    for (const char* key : {"Terms", "TermsLastUpdate", "TermsAgreed"})
        EXPECT_EQ(storedPreference(key), "<null>") << key;
    EXPECT_TRUE(logContains("[VORN_DEBUG] removeTermsPermanently"));
    EXPECT_TRUE(isTermsOld()) << "no stamp counts as old";
    // Drops the first check's post, so the one counted below can only come from the new check.
    clearRecordedCalls();
    check();
    EXPECT_EQ(posts().size(), 1u);
}
