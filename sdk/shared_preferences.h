#pragma once
// The SDK's typed key/value store. Storage lives in the Java layer; every value is kept as text.
// Until load() every operation refuses to touch the store.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "sdk/sdk_types.h"

namespace VornSDK {

class SharedPreferences {
public:
    static bool g_prefLoaded;

    static void load();
    static bool save();
    static bool contain(const char* key);
    static std::string _get(const char* key, const char* def);
    static void _set(const char* key, const char* value);
    static void remove(const char* key);

    // Reads: text as is; bool true only for "true"; int, uint32 and VornAuthType by atol;
    // int64 by atoll; JSON parsed (errors ignored).
    static std::string get(const char* key, const char* def) { return _get(key, def); }
    template <class T>
    static T get(const char* key, T def);

    // Writes: bool as "true"/"false", numbers in decimal, JSON as the writer's styled text.
    template <class T>
    static void set(const char* key, T value);
};

template <>
std::string SharedPreferences::get<std::string>(const char* key, std::string def);
template <>
int64_t SharedPreferences::get<int64_t>(const char* key, int64_t def);
template <>
uint32_t SharedPreferences::get<uint32_t>(const char* key, uint32_t def);
template <>
int SharedPreferences::get<int>(const char* key, int def);
template <>
VornAuthType SharedPreferences::get<VornAuthType>(const char* key, VornAuthType def);
template <>
bool SharedPreferences::get<bool>(const char* key, bool def);
template <>
Json::Value SharedPreferences::get<Json::Value>(const char* key, Json::Value def);

template <>
void SharedPreferences::set<const char*>(const char* key, const char* value);
template <>
void SharedPreferences::set<std::string>(const char* key, std::string value);
template <>
void SharedPreferences::set<int64_t>(const char* key, int64_t value);
template <>
void SharedPreferences::set<uint32_t>(const char* key, uint32_t value);
template <>
void SharedPreferences::set<int>(const char* key, int value);
template <>
void SharedPreferences::set<VornAuthType>(const char* key, VornAuthType value);
template <>
void SharedPreferences::set<bool>(const char* key, bool value);
template <>
void SharedPreferences::set<Json::Value>(const char* key, Json::Value value);

}  // namespace VornSDK
