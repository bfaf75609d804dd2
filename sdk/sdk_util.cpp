/*
 * Formats text, reads JSON leniently, counts days and prepares JSON for the log. The JSON helpers
 * build on each other: parseJson does the parsing, strToJson turns a failure into an empty object,
 * member looks up a value or gives null, and the jsonInt, jsonInt64 and jsonText conversions
 * replace null with the caller's fallback. A chain of them therefore needs no checks in between.
 */
#include "sdk/sdk_util.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "sdk/platform_dependencies.h"

namespace VornSDK {

// The 5-character format "/c/%d" gets 80 bytes, so at most 79 characters come back. A bare "%s"
// would keep only 31, so join long texts with += instead.
std::string string_format(const char* format, ...) {
    size_t size = 16 * std::strlen(format);
    if (size == 0) return std::string();
    std::vector<char> buffer(size);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), size, format, args);
    va_end(args);
    return std::string(buffer.data());
}

std::string tostring(const char* text) { return text ? text : ""; }
std::string tostring(const std::string& text) { return text; }
std::string tostring(int value) { return string_format("%d", value); }
std::string tostring(int64_t value) { return string_format("%lld", static_cast<long long>(value)); }

std::string tostring(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (value.isNull()) return std::string();
    if (value.isIntegral() && !value.isBool()) {
        if (value.isInt()) return tostring(value.asInt());
        if (value.isInt64()) return tostring(static_cast<int64_t>(value.asInt64()));
        return std::to_string(value.asUInt64());
    }
    return styled(value);
}

bool checkDayElapsed(unsigned since, unsigned days, unsigned now) {
    // The comparison is strict: with since 1000 and days 1, now 87400 gives false and 87401 gives
    // true. When now is 10 before since, the subtraction wraps to 4294967286. The product wraps
    // too, from 49711 days on.
    return static_cast<uint32_t>(now - since) > static_cast<uint32_t>(days * 86400u);
}

bool checkDayElapsed(unsigned since, unsigned days) { return checkDayElapsed(since, days, currentSeconds()); }

unsigned currentSeconds() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<unsigned>(tv.tv_sec);
}

bool parseJson(const std::string& text, Json::Value& out, std::string* errors) {
    Json::Reader reader;
    bool ok = reader.parse(text, out, false);
    if (!ok && errors) *errors = reader.getFormattedErrorMessages();
    return ok;
}

Json::Value strToJson(const JsonString& text) {
    Json::Value value;
    std::string errors;
    // Any valid JSON passes, so the result can also be an array or a number; member answers null
    // for those.
    if (parseJson(text.json, value, &errors)) return value;
    PlatformDependencies::debugLog("json parse failed: %s", errors.c_str());
    return Json::Value(Json::objectValue);
}

std::string styled(const Json::Value& value) { return value.toStyledString(); }

// The result refers into value or to a shared null, so value must outlive it.
const Json::Value& member(const Json::Value& value, const char* key) {
    static const Json::Value kNull;
    if (!value.isObject()) return kNull;
    const Json::Value* found = value.find(key, key + std::strlen(key));
    return found ? *found : kNull;
}

int64_t jsonInt64(const Json::Value& value, int64_t fallback) {
    if (value.isBool()) return value.asBool() ? 1 : 0;
    if (value.isInt64()) return value.asInt64();
    if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
    if (value.isDouble()) {
        // Converting a double outside the int64_t range is undefined, so NaN gives the fallback
        // and values from 9.2e18, just under 2^63, are clamped. Fractions are cut: 2.7 becomes 2.
        double d = value.asDouble();
        if (!(d == d)) return fallback;
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    // "12abc" gives 12 and "abc" gives 0, not the fallback.
    if (value.isString()) return std::atoll(value.asCString());
    return fallback;
}

int jsonInt(const Json::Value& value, int fallback) {
    if (value.isNull() || value.isArray() || value.isObject()) return fallback;
    return static_cast<int>(jsonInt64(value, fallback));
}

std::string jsonText(const Json::Value& value, const std::string& fallback) {
    if (value.isString()) return value.asString();
    // asString throws for arrays and objects, and for null it would give an empty text instead of
    // the fallback.
    if (value.isNull() || value.isArray() || value.isObject()) return fallback;
    return value.asString();
}

namespace {

// Names must match exactly, case included, so a new secret member has to be added here before it
// appears in logged JSON.
bool isSecretName(const std::string& name) {
    static const char* const kSecrets[] = {"passwd",   "newpasswd",    "guesttoken",   "token",        "servertoken",
                                           "access",   "fbaccess",     "accessToken",  "refreshToken", "clientkey",
                                           "password", "access_token", "refresh_token"};
    for (const char* secret : kSecrets)
        if (name == secret) return true;
    return false;
}

void hideSecrets(Json::Value& value) {
    if (value.isArray()) {
        for (auto& element : value) hideSecrets(element);
    } else if (value.isObject()) {
        for (const auto& name : value.getMemberNames()) {
            Json::Value& child = value[name];
            if (isSecretName(name))
                child = "(hidden)";
            else
                hideSecrets(child);
        }
    }
}

}  // namespace

std::string loggableJson(const Json::Value& value) {
    Json::Value copy = value;
    hideSecrets(copy);
    return styled(copy);
}

std::string loggableJson(const std::string& text) {
    Json::Value value;
    if (text.empty() || !parseJson(text, value)) return text;
    return loggableJson(value);
}

}  // namespace VornSDK
