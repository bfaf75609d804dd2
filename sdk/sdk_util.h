#pragma once
// Small helpers of the SDK: formatting, JSON access that never throws, the day counter.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "sdk/json_string.h"

namespace VornSDK {

// printf into a buffer of 16 x strlen(format) bytes; longer results are cut.
std::string string_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string tostring(const char* text);
std::string tostring(const std::string& text);
std::string tostring(int value);
std::string tostring(int64_t value);
// A string as its text, null as empty, integers in decimal, anything else as styled JSON.
std::string tostring(const Json::Value& value);

// Whether more than `days` whole days passed between `since` and `now` (unsigned 32-bit
// seconds, so a `since` in the future counts as elapsed).
bool checkDayElapsed(unsigned since, unsigned days, unsigned now);
// The same with now from the system clock.
bool checkDayElapsed(unsigned since, unsigned days);
unsigned currentSeconds();

// Parses; on failure a debug line with the reader's messages and an empty object.
Json::Value strToJson(const JsonString& text);
// Parses quietly: false on failure (`out` then holds what the reader produced).
bool parseJson(const std::string& text, Json::Value& out, std::string* errors = nullptr);

// The JSON writer's indented text, with its trailing line break ("null\n" for null).
std::string styled(const Json::Value& value);

// Member `key` of an object; null for a missing member or when `value` is not an object.
const Json::Value& member(const Json::Value& value, const char* key);
// Conversions that accept whatever the server sent: numbers, numeric strings, booleans.
int jsonInt(const Json::Value& value, int fallback);
int64_t jsonInt64(const Json::Value& value, int64_t fallback);
std::string jsonText(const Json::Value& value, const std::string& fallback);

// The JSON text for a log line, with the values of secret members (passwords, tokens, keys)
// replaced; text that is not JSON is returned unchanged. It parses, so debug lines test
// isTestMode() before building it.
std::string loggableJson(const std::string& text);
std::string loggableJson(const Json::Value& value);

}  // namespace VornSDK
