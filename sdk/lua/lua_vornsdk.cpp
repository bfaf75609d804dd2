#include "sdk/lua/lua_vornsdk.h"

#include "engine/script/functions.h"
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

// The global table "VornSDK", group by group.
void OpenTable(lua_State* L) {
    ve::lua::Functions sdk = ve::lua::Functions::globalTable(L, "VornSDK");
    sdk.function("updateCallbacks", &updateCallbacks);
    // Account and store.
    sdk.function("initSDK", bound<&VornSDK::initSDK>)
        .function("setTestMode", bound<&VornSDK::setTestMode>)
        .function("gameLaunched", bound<&VornSDK::gameLaunched>)
        .function("login", bound<&VornSDK::login>)
        .function("loginCancelUnregister", bound<&VornSDK::loginCancelUnregister>)
        .function("switchingAnotherAccount", bound<&VornSDK::switchingAnotherAccount>)
        .function("switchingAnotherAccountWithCancelUnregister",
                  bound<&VornSDK::switchingAnotherAccountWithCancelUnregister>)
        .function("signupVorn", bound<&VornSDK::signupVorn>)
        .function("removeTermsPermanently", bound<&VornSDK::removeTermsPermanently>)
        .function("isGuest", bound<&VornSDK::isGuest>)
        .function("isEnableAutoLogin", bound<&VornSDK::isEnableAutoLogin>)
        .function("getLoggedInAuthType", bound<&VornSDK::getLoggedInAuthType>)
        .function("getLoggedInUserId", bound<&VornSDK::getLoggedInUserId>)
        .function("getCashProducts", bound<&VornSDK::getCashProducts>)
        .function("checkTerms", bound<&VornSDK::checkTerms>)
        .function("agreeTerms", bound<&VornSDK::agreeTerms>)
        .function("disagreeTerms", bound<&VornSDK::disagreeTerms>)
        .function("isTermsAgreed", bound<&VornSDK::isTermsAgreed>);
    // Notifications.
    sdk.function("registerRemoteNotification", bound<&VornSDK::registerRemoteNotification>)
        .function("getLaunchInfo", bound<&VornSDK::getLaunchInfo>)
        .function("removeLaunchInfo", bound<&VornSDK::removeLaunchInfo>);
    // Facebook and Kakao: nothing yet. Platform.
    sdk.function("isAndroid", bound<&PD::isAndroid>)
        .function("isIOS", bound<&PD::isIOS>)
        .function("isWindows", bound<&PD::isWindows>)
        .function("switchOS", bound<&PD::switchOS>)
        .function("getDeviceId", bound<&PD::getDeviceId>)
        .function("getOSName", bound<&PD::getOSName>)
        .function("getOSVersion", bound<&PD::getOSVersion>)
        .function("getDeviceModel", bound<&PD::getDeviceModel>)
        .function("getMarketAccount", bound<&PD::getMarketAccount>)
        .function("getPhoneNumber", bound<&PD::getPhoneNumber>)
        .function("getCountryCode", bound<&PD::getCountryCode>)
        .function("getMarketName", bound<&PD::getMarketName>)
        .function("getPackageVersion", bound<&PD::getPackageVersion>)
        .function("getPackageName", bound<&PD::getPackageName>)
        .function("getTimeOfDay", bound<&PD::getTimeOfDay>);
}

}  // namespace

int luaopen_vornpublishsdk(lua_State* L) {
    OpenTable(L);

    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LuaBinding::kRefIdTableName);

    int status = luaL_loadstring(L, kPrelude);
    if (status != 0) return status;
    return lua_pcall(L, 0, LUA_MULTRET, 0);
}
