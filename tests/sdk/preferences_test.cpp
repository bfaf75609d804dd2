// Typed values over the text store, and the refusal before load(), against the double's store.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "tests/sdk/jvm_fixture.h"

using namespace VornSDK;
using namespace vorn::test;
using Prefs = SharedPreferences;

namespace {

// Adds nothing to SdkFixture; it gives these tests a suite name of their own.
class Preferences : public SdkFixture {};

}  // namespace

TEST_F(Preferences, TypedValuesAreStoredAsText) {
    // Write and read-back are functions, not values, because set and get are templates and the
    // rows need different types.
    struct Case {
        const char* key;
        std::function<void()> write;
        const char* stored;
        std::function<void()> readBack;
    };
    // 4000000000 is above the int limit of 2147483647, and 9007199254740993 is 2^53 + 1, which a
    // double cannot hold. A detour through either type would change the stored text or the value
    // read back.
    const Case cases[] = {
        {"b", [] { Prefs::set<bool>("b", true); }, "true", [] { EXPECT_TRUE(Prefs::get<bool>("b", false)); }},
        {"i", [] { Prefs::set<int>("i", -1); }, "-1", [] { EXPECT_EQ(Prefs::get<int>("i", 0), -1); }},
        {"u", [] { Prefs::set<uint32_t>("u", 4000000000u); }, "4000000000",
         [] { EXPECT_EQ(Prefs::get<uint32_t>("u", 0), 4000000000u); }},
        {"l", [] { Prefs::set<int64_t>("l", -9007199254740993); }, "-9007199254740993",
         [] { EXPECT_EQ(Prefs::get<int64_t>("l", 0), -9007199254740993); }},
        {"t", [] { Prefs::set<VornAuthType>("t", FACEBOOK); }, "3",
         [] { EXPECT_EQ(Prefs::get<VornAuthType>("t", NONE), FACEBOOK); }},
        {"s", [] { Prefs::set<std::string>("s", "text"); }, "text", [] { EXPECT_EQ(Prefs::get("s", ""), "text"); }},
        {"c", [] { Prefs::set<const char*>("c", "chars"); }, "chars",
         [] { EXPECT_EQ(Prefs::get<std::string>("c", "x"), "chars"); }},
        // A JSON number keeps the writer's line break, and still reads as an int.
        {"j", [] { Prefs::set<Json::Value>("j", Json::Value(3)); }, "3\n",
         [] { EXPECT_EQ(Prefs::get<int>("j", -1), 3); }},
    };
    for (const auto& c : cases) {
        c.write();
        // The raw text is checked between write and read, so that two matching errors in set and
        // get cannot hide each other.
        EXPECT_EQ(storedPreference(c.key), c.stored) << c.key;
        c.readBack();
    }

    Json::Value terms(Json::objectValue);
    terms["version"] = 4;
    Prefs::set<Json::Value>("Terms", terms);
    EXPECT_EQ(Prefs::get<Json::Value>("Terms", Json::Value()), terms);
}

TEST_F(Preferences, ReadRulesForStoredTexts) {
    // The default is true, so a false here must come from the stored text. Even the empty text
    // counts as stored and beats the default.
    for (const char* text : {"TRUE", "1", "yes", ""}) {
        Prefs::_set("flag", text);
        EXPECT_FALSE(Prefs::get<bool>("flag", true)) << text;
    }
    EXPECT_EQ(Prefs::get<int>("missing", 5), 5);
    EXPECT_TRUE(Prefs::get<bool>("missing", true));
    EXPECT_EQ(Prefs::get("missing", "fallback"), "fallback");
    // A text that is not JSON reads as null and not as the default 1; the default stands in for a
    // missing key.
    Prefs::_set("notjson", "oops");
    EXPECT_TRUE(Prefs::get<Json::Value>("notjson", Json::Value(1)).isNull());
    Prefs::_set("number", "12abc");
    EXPECT_EQ(Prefs::get<int>("number", 0), 12);
}

TEST_F(Preferences, EveryOperationRefusesBeforeLoad) {
    Prefs::_set("k", "v");
    // The value is stored first and the flag cleared after it, so a read that slipped through
    // would return "v" and not "def".
    Prefs::g_prefLoaded = false;
    clearRecordedCalls();

    EXPECT_EQ(Prefs::get("k", "def"), "def");
    EXPECT_EQ(Prefs::get<int>("k", 9), 9);
    EXPECT_FALSE(Prefs::contain("k"));
    EXPECT_FALSE(Prefs::save());
    Prefs::_set("k", "changed");
    Prefs::remove("k");
    EXPECT_TRUE(recordedCalls().empty()) << "nothing reaches the Java store";
    EXPECT_TRUE(logContains("[VORN_DEBUG] SharedPreferences is not loaded yet. (key: k)"));
    // save() takes no key, so its refusal is logged with an empty one.
    EXPECT_TRUE(logContains("[VORN_DEBUG] SharedPreferences is not loaded yet. (key: )"));

    Prefs::load();
    // The old value shows that the refused _set and remove were dropped, not kept for later.
    EXPECT_EQ(Prefs::get("k", "def"), "v");
}

TEST_F(Preferences, SessionKeysDecideAutomaticLogin) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> stored;
        bool enabled;
    };
    // Kind 0 needs both guest keys, 1 the session cookie and 2 both Kakao tokens. Kind 3 needs
    // nothing more, and 4 is refused.
    const Case cases[] = {
        {{}, false},
        {{{"LastAuthType", "0"}, {"GuestID", "5"}}, false},
        {{{"LastAuthType", "0"}, {"GuestID", "5"}, {"GuestToken", "t"}}, true},
        {{{"LastAuthType", "1"}}, false},
        {{{"LastAuthType", "1"}, {"LastSessionStr", "S=1"}}, true},
        {{{"LastAuthType", "2"}, {"KakaoAccessToken", "a"}}, false},
        {{{"LastAuthType", "2"}, {"KakaoAccessToken", "a"}, {"KakaoRefreshToken", "r"}}, true},
        {{{"LastAuthType", "3"}}, true},
        {{{"LastAuthType", "4"}}, false},
    };
    for (const auto& c : cases) {
        // The rows share one store, so keys left by an earlier row have to go first, or a row
        // could pass or fail by something it did not store.
        for (const char* key :
             {"LastAuthType", "GuestID", "GuestToken", "LastSessionStr", "KakaoAccessToken", "KakaoRefreshToken"})
            Prefs::remove(key);
        for (const auto& [key, value] : c.stored) Prefs::_set(key, value);
        // back() needs a non-empty list, hence the fixed label for the row that stores nothing.
        EXPECT_EQ(isEnableAutoLogin(), c.enabled) << (c.stored.empty() ? "nothing" : c.stored.back().first);
    }
    saveSessionCookie("S=2");
    EXPECT_EQ(storedPreference("LastSessionStr"), "S=2");
}
