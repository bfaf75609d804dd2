#include "sdk/lua/lua_vornsdk.h"

#include "sdk/callback_queue.h"
#include "sdk/commerce.h"
#include "sdk/http_request.h"
#include "sdk/lua/lua_binding.h"
#include "sdk/notifications.h"
#include "sdk/platform_dependencies.h"
#include "sdk/session.h"
#include "sdk/terms.h"

namespace {

using LuaBinding::bound;
using PD = VornSDK::PlatformDependencies;

// A callback may drain again from inside; the outer drain keeps its state for the rest.
int updateCallbacks(lua_State* L) {
    lua_State* outer = VornSDK::g_lua_state;
    VornSDK::g_lua_state = L;
    VornSDK::updateCallbacks();
    VornSDK::g_lua_state = outer;
    return 0;
}

const char kPrelude[] =
    "VornAuthType = { NONE = -1; GUEST = 0; VORNFRIENDS = 1; KAKAO = 2; FACEBOOK = 3; };\t\t"
    "VornAuthInfo = { };\t\t"
    "VornAuthInfo.setGuest = function() return { type = VornAuthType.GUEST } end\t\t"
    "VornAuthInfo.setVorn = function(_email, _passwd, _nickname) return { type = VornAuthType.VORNFRIENDS; "
    "email = _email; passwd = _passwd; nickname = _nickname; } end\t\t"
    "VornAuthInfo.setKakao = function() return { type = VornAuthType.KAKAO; } end\t\t"
    "VornAuthInfo.setFacebook = function() return { type = VornAuthType.FACEBOOK; } end\t\t";

const luaL_Reg kAccountFunctions[] = {
    {"initSDK", bound<&VornSDK::initSDK>},
    {"setTestMode", bound<&VornSDK::setTestMode>},
    {"gameLaunched", bound<&VornSDK::gameLaunched>},
    {"login", bound<&VornSDK::login>},
    {"loginCancelUnregister", bound<&VornSDK::loginCancelUnregister>},
    {"switchingAnotherAccount", bound<&VornSDK::switchingAnotherAccount>},
    {"switchingAnotherAccountWithCancelUnregister", bound<&VornSDK::switchingAnotherAccountWithCancelUnregister>},
    {"signupVorn", bound<&VornSDK::signupVorn>},
    {"removeTermsPermanently", bound<&VornSDK::removeTermsPermanently>},
    {"isGuest", bound<&VornSDK::isGuest>},
    {"isEnableAutoLogin", bound<&VornSDK::isEnableAutoLogin>},
    {"getLoggedInAuthType", bound<&VornSDK::getLoggedInAuthType>},
    {"getLoggedInUserId", bound<&VornSDK::getLoggedInUserId>},
    {"getCashProducts", bound<&VornSDK::getCashProducts>},
    {"checkTerms", bound<&VornSDK::checkTerms>},
    {"agreeTerms", bound<&VornSDK::agreeTerms>},
    {"disagreeTerms", bound<&VornSDK::disagreeTerms>},
    {"isTermsAgreed", bound<&VornSDK::isTermsAgreed>},
    {nullptr, nullptr},
};

const luaL_Reg kNotificationFunctions[] = {
    {"registerRemoteNotification", bound<&VornSDK::registerRemoteNotification>},
    {"getLaunchInfo", bound<&VornSDK::getLaunchInfo>},
    {"removeLaunchInfo", bound<&VornSDK::removeLaunchInfo>},
    {nullptr, nullptr},
};

const luaL_Reg kFacebookFunctions[] = {
    {nullptr, nullptr},
};

const luaL_Reg kKakaoFunctions[] = {
    {nullptr, nullptr},
};

const luaL_Reg kPlatformFunctions[] = {
    {"isAndroid", bound<&PD::isAndroid>},
    {"isIOS", bound<&PD::isIOS>},
    {"isWindows", bound<&PD::isWindows>},
    {"switchOS", bound<&PD::switchOS>},
    {"getDeviceId", bound<&PD::getDeviceId>},
    {"getOSName", bound<&PD::getOSName>},
    {"getOSVersion", bound<&PD::getOSVersion>},
    {"getDeviceModel", bound<&PD::getDeviceModel>},
    {"getMarketAccount", bound<&PD::getMarketAccount>},
    {"getPhoneNumber", bound<&PD::getPhoneNumber>},
    {"getCountryCode", bound<&PD::getCountryCode>},
    {"getMarketName", bound<&PD::getMarketName>},
    {"getPackageVersion", bound<&PD::getPackageVersion>},
    {"getPackageName", bound<&PD::getPackageName>},
    {"getTimeOfDay", bound<&PD::getTimeOfDay>},
    {nullptr, nullptr},
};

void addFunctions(lua_State* L, const luaL_Reg* functions) {
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
}

}  // namespace

int luaopen_vornpublishsdk(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, updateCallbacks);
    lua_setfield(L, -2, "updateCallbacks");
    for (const luaL_Reg* group :
         {kAccountFunctions, kNotificationFunctions, kFacebookFunctions, kKakaoFunctions, kPlatformFunctions})
        addFunctions(L, group);
    lua_setglobal(L, "VornSDK");

    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LuaBinding::kRefIdTableName);

    int status = luaL_loadstring(L, kPrelude);
    if (status != 0) return status;
    return lua_pcall(L, 0, LUA_MULTRET, 0);
}
