#pragma once
#include <string>
#include <utility>

// JSON text carried across the SDK's interfaces (scripts, SDK, Java). Scripts receive it as the
// Lua value it parses to.
struct JsonString {
    std::string json;

    JsonString() = default;
    JsonString(const char* text) : json(text ? text : "") {}
    JsonString(std::string text) : json(std::move(text)) {}
    JsonString(const JsonString&) = default;
    JsonString(JsonString&&) = default;
    JsonString& operator=(const JsonString&) = default;
    JsonString& operator=(JsonString&&) = default;
    virtual ~JsonString() = default;
};
