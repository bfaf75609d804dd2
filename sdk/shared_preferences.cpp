/*
 * Converts typed preference values to and from the text kept by the Java side. The typed templates
 * only translate: they funnel into _get and _set, which cross to Java through JavaBridge. load()
 * has to run first, since g_prefLoaded gates the other operations; before it, reads give the
 * default and writes are dropped with a debug line. A set or remove does not call save(), so
 * callers group their changes and save once.
 */
#include "sdk/shared_preferences.h"

#include <cstdlib>

#include "sdk/java_bridge.h"
#include "sdk/java_classes.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"

namespace VornSDK {

using java_classes::kPreferences;

bool SharedPreferences::g_prefLoaded = false;

namespace {

// True tells the caller to give up. The key serves only the log line, and null becomes "" because
// %s needs a real string.
bool refuseUntilLoaded(const char* key) {
    if (SharedPreferences::g_prefLoaded) return false;
    PlatformDependencies::debugLog("SharedPreferences is not loaded yet. (key: %s)", key ? key : "");
    return true;
}

}  // namespace

void SharedPreferences::load() {
    JavaBridge::callStatic<void>(kPreferences, "load");
    // Raised only after the Java call returns, so nothing gets past the guard while the store is
    // still loading.
    g_prefLoaded = true;
}

bool SharedPreferences::save() {
    if (refuseUntilLoaded("")) return false;
    return JavaBridge::callStatic<bool>(kPreferences, "save");
}

bool SharedPreferences::contain(const char* key) {
    if (refuseUntilLoaded(key)) return false;
    return JavaBridge::callStatic<bool>(kPreferences, "contain", key);
}

std::string SharedPreferences::_get(const char* key, const char* def) {
    // An absent key is answered here without asking Java for a value. A null default becomes "",
    // as std::string cannot be built from a null pointer.
    if (refuseUntilLoaded(key) || !contain(key)) return def ? def : "";
    return JavaBridge::callStatic<std::string>(kPreferences, "get", key, def);
}

void SharedPreferences::_set(const char* key, const char* value) {
    if (refuseUntilLoaded(key)) return;
    JavaBridge::callStatic<void>(kPreferences, "set", key, value);
}

void SharedPreferences::remove(const char* key) {
    if (refuseUntilLoaded(key)) return;
    JavaBridge::callStatic<void>(kPreferences, "remove", key);
}

template <>
std::string SharedPreferences::get<std::string>(const char* key, std::string def) {
    return _get(key, def.c_str());
}

template <>
int64_t SharedPreferences::get<int64_t>(const char* key, int64_t def) {
    // The default travels as text too: 5 becomes "5" and is parsed back to 5. It stands in only
    // for an absent key; stored text with no leading number, such as "abc", reads as 0.
    return std::atoll(_get(key, tostring(def).c_str()).c_str());
}

template <>
uint32_t SharedPreferences::get<uint32_t>(const char* key, uint32_t def) {
    return static_cast<uint32_t>(std::atol(_get(key, string_format("%u", def).c_str()).c_str()));
}

template <>
int SharedPreferences::get<int>(const char* key, int def) {
    return static_cast<int>(std::atol(_get(key, tostring(def).c_str()).c_str()));
}

template <>
VornAuthType SharedPreferences::get<VornAuthType>(const char* key, VornAuthType def) {
    // The enumerator's number is what is stored, so renumbering VornAuthType would change the
    // meaning of values already saved.
    return static_cast<VornAuthType>(get<int>(key, def));
}

template <>
bool SharedPreferences::get<bool>(const char* key, bool def) {
    // A stored "1" or "TRUE" reads as false even when def is true, because def counts only when
    // the key is absent.
    return _get(key, def ? "true" : "false") == "true";
}

template <>
Json::Value SharedPreferences::get<Json::Value>(const char* key, Json::Value def) {
    Json::Value value;
    parseJson(_get(key, styled(def).c_str()), value);
    return value;
}

template <>
void SharedPreferences::set<const char*>(const char* key, const char* value) {
    _set(key, value);
}

template <>
void SharedPreferences::set<std::string>(const char* key, std::string value) {
    _set(key, value.c_str());
}

template <>
void SharedPreferences::set<int64_t>(const char* key, int64_t value) {
    _set(key, tostring(value).c_str());
}

template <>
void SharedPreferences::set<uint32_t>(const char* key, uint32_t value) {
    _set(key, string_format("%u", value).c_str());
}

template <>
void SharedPreferences::set<int>(const char* key, int value) {
    _set(key, tostring(value).c_str());
}

template <>
void SharedPreferences::set<VornAuthType>(const char* key, VornAuthType value) {
    set<int>(key, value);
}

template <>
void SharedPreferences::set<bool>(const char* key, bool value) {
    _set(key, value ? "true" : "false");
}

template <>
void SharedPreferences::set<Json::Value>(const char* key, Json::Value value) {
    // The temporary text lives until the end of the statement, so the pointer stays valid
    // throughout _set.
    _set(key, styled(value).c_str());
}

}  // namespace VornSDK
