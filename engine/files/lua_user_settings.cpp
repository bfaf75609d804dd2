// Lua face of the user settings: a class of functions, called on the class.
#include <optional>
#include <string>

#include "engine/files/user_settings.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

namespace {

// Each call goes to the instance of the moment (see UserSettings::destroyInstance).
UserSettings* settings() { return UserSettings::getInstance(); }

bool getBool(const std::string& key, std::optional<bool> fallback) {
    return settings()->getBool(key, fallback.value_or(false));
}
double getInteger(const std::string& key, std::optional<double> fallback) {
    return static_cast<double>(settings()->getInteger(key, static_cast<int64_t>(fallback.value_or(0))));
}
double getNumber(const std::string& key, std::optional<double> fallback) {
    return settings()->getNumber(key, fallback.value_or(0));
}
std::string getString(const std::string& key, std::optional<std::string> fallback) {
    return settings()->getString(key, fallback.value_or(std::string()));
}
void setBool(const std::string& key, bool value) { settings()->setBool(key, value); }
// Lua numbers are doubles: the integer is the number truncated toward zero.
void setInteger(const std::string& key, double value) {
    settings()->setInteger(key, value >= -9.2e18 && value <= 9.2e18 ? static_cast<int64_t>(value) : 0);
}
void setNumber(const std::string& key, double value) { settings()->setNumber(key, value); }
void setString(const std::string& key, const std::string& value) { settings()->setString(key, value); }
bool hasKey(const std::string& key) { return settings()->hasKey(key); }
void removeKey(const std::string& key) { settings()->removeKey(key); }
bool flush() { return settings()->flush(); }

// UserSettings:getInstance() gives the class itself, whose functions act on the one store.
int getInstance(lua_State* L) {
    lua_getglobal(L, "UserSettings");
    return 1;
}

}  // namespace

void openUserSettingsBindings(lua_State* L) {
    Class<UserSettings>(L, "UserSettings")
        .staticFunction("getInstance", getInstance)
        .staticFunction<&getBool>("getBoolForKey")
        .staticFunction<&setBool>("setBoolForKey")
        .staticFunction<&getInteger>("getIntegerForKey")
        .staticFunction<&setInteger>("setIntegerForKey")
        .staticFunction<&getNumber>("getNumberForKey")
        .staticFunction<&setNumber>("setNumberForKey")
        .staticFunction<&getString>("getStringForKey")
        .staticFunction<&setString>("setStringForKey")
        .staticFunction<&hasKey>("hasKey")
        .staticFunction<&removeKey>("removeKey")
        .staticFunction<&flush>("flush");
}

}  // namespace ve::lua
