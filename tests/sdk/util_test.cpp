/*
 * Checks the SDK's small helpers by their return values: Java signatures, bounded formatting,
 * conversion to text, elapsed days, lenient JSON reading and the log filter. The tests use no
 * fixture and pass no state to one another. Many expected values sit at an edge, such as integers
 * a double cannot hold, null pointers and the exact second at which a period ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "sdk/java_bridge.h"
#include "sdk/json_string.h"
#include "sdk/sdk_util.h"

using namespace VornSDK;

// The first template argument is the return type and the rest are the parameters in order; a
// jcallback travels as an int, "I". The extra parentheses keep the macro from splitting the
// template list at its commas.
TEST(JavaSignature, CodesAndOrder) {
    EXPECT_EQ((JavaBridge::getSignature<jvoid, jstring, jstring, bool, jcallback, jcallback>()),
              "(Ljava/lang/String;Ljava/lang/String;ZII)V");
    EXPECT_EQ((JavaBridge::getSignature<std::string>()), "()Ljava/lang/String;");
    EXPECT_EQ((JavaBridge::getSignature<bool, const char*>()), "(Ljava/lang/String;)Z");
    // An unsigned char maps to "Z", because JNI's jboolean is an unsigned 8-bit type, while a
    // signed char is a byte, "B".
    EXPECT_EQ((JavaBridge::getSignature<void, signed char, unsigned char, int, float, double, int64_t>()), "(BZIFDJ)V");
}

TEST(StringFormat, FormatsAndCutsAtSixteenTimesTheFormat) {
    // The limit follows the format and not the arguments: 11 characters here allow 176 bytes.
    EXPECT_EQ(string_format("/c/%d/login", 42), "/c/42/login");
    // "%s" allows 32 bytes: 31 characters and the terminator.
    EXPECT_EQ(string_format("%s", std::string(100, 'x').c_str()), std::string(31, 'x'));
}

TEST(ToString, EveryKind) {
    EXPECT_EQ(tostring("text"), "text");
    EXPECT_EQ(tostring(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(tostring(-7), "-7");
    // This is 2^53 + 1, which a double would round to an even neighbour, so the digits show that
    // the value stays an integer throughout.
    EXPECT_EQ(tostring(int64_t(9007199254740993)), "9007199254740993");
    EXPECT_EQ(tostring(Json::Value("s")), "s");
    EXPECT_EQ(tostring(Json::Value()), "");
    EXPECT_EQ(tostring(Json::Value(12)), "12");
    EXPECT_EQ(tostring(Json::Value(Json::Int64(-9007199254740993))), "-9007199254740993");
    // The largest unsigned 64-bit value does not fit a signed one, so it needs its own conversion.
    EXPECT_EQ(tostring(Json::Value(Json::UInt64(18446744073709551615u))), "18446744073709551615");
    Json::Value object(Json::objectValue);
    object["a"] = 1;
    EXPECT_EQ(tostring(object), object.toStyledString());
}

TEST(CheckDayElapsed, MoreThanTheDaysCounts) {
    const unsigned t = 1700000000;
    // Exactly 259200 seconds is not yet elapsed; one second more is.
    EXPECT_FALSE(checkDayElapsed(t, 3, t + 3 * 86400));
    EXPECT_TRUE(checkDayElapsed(t, 3, t + 3 * 86400 + 1));
    EXPECT_FALSE(checkDayElapsed(t, 3, t));
    // A time in the future wraps around in unsigned arithmetic and counts as elapsed.
    EXPECT_TRUE(checkDayElapsed(t + 10, 3, t));
    EXPECT_TRUE(checkDayElapsed(0, 3));
}

TEST(JsonHelpers, ConversionsNeverThrow) {
    Json::Value answer;
    ASSERT_TRUE(parseJson(R"({"n": 5, "s": "12", "b": true, "big": 9007199254740993, "o": {}, "a": [1]})", answer));
    EXPECT_EQ(jsonInt(member(answer, "n"), 0), 5);
    // Text holding a number converts, while an object or a missing member gives the second
    // argument back.
    EXPECT_EQ(jsonInt(member(answer, "s"), 0), 12);
    EXPECT_EQ(jsonInt(member(answer, "b"), 0), 1);
    EXPECT_EQ(jsonInt(member(answer, "o"), -1), -1);
    EXPECT_EQ(jsonInt(member(answer, "missing"), -1), -1);
    EXPECT_EQ(jsonInt64(member(answer, "big"), 0), 9007199254740993);
    EXPECT_EQ(jsonText(member(answer, "n"), ""), "5");
    EXPECT_EQ(jsonText(member(answer, "a"), "none"), "none");
    // member() of something that is not an object is null, not an exception.
    EXPECT_TRUE(member(Json::Value("text"), "x").isNull());
    EXPECT_TRUE(member(answer["a"], "x").isNull());
}

TEST(JsonHelpers, LoggableJsonHidesSecrets) {
    // The secrets lie at the top level, in a nested object and in an object inside a list, so the
    // filter has to descend through both kinds of container.
    std::string logged = loggableJson(std::string(
        R"({"uid": 7, "passwd": "hunter2", "guesttoken": "g-secret", "nested": {"access": "fb-secret"}, "list": [{"servertoken": "s-secret"}]})"));
    for (const char* secret : {"hunter2", "g-secret", "fb-secret", "s-secret"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    EXPECT_NE(logged.find("\"uid\" : 7"), std::string::npos);
    // Text that does not parse comes back unchanged.
    EXPECT_EQ(loggableJson(std::string("not json")), "not json");
}

TEST(JsonStringType, ValueSemantics) {
    JsonString a("{}");
    JsonString b = a;
    // Changing the copy must leave the first object's text alone.
    b.json = "[]";
    EXPECT_EQ(a.json, "{}");
    JsonString fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.json, "");
    JsonString fromText(std::string("1"));
    EXPECT_EQ(fromText.json, "1");
}
