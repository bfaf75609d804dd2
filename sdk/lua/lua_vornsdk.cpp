/*
 * Publishes the SDK to scripts as the global table "VornSDK" and prepares the Lua state for it.
 * Opening the module fills the table, creates the registry table that holds callback functions,
 * and runs a short Lua prelude defining the account types and the helpers that build account
 * records. Most entries are wrapped by bound<>, which checks and converts arguments before calling
 * the SDK function. Scripts drain the callback queue through updateCallbacks, which also names the
 * state in which callbacks run.
 */
#include "sdk/lua/lua_vornsdk.h"

#include "engine/script/functions.h"
#include "sdk/account.h"
#include "sdk/callback_queue.h"
#include "sdk/commerce.h"
#include "sdk/friends.h"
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
    // Callables made in the binding header read g_lua_state when they run and do nothing while it
    // is null, so it has to be set before the drain starts. Sets whose callbacks were all dropped
    // are also freed in this state.
    VornSDK::g_lua_state = L;
    VornSDK::updateCallbacks();
    VornSDK::g_lua_state = outer;
    return 0;
}

// The literals join into one chunk on a single line, so a Lua "--" comment added here would
// swallow everything after it. The numbers must match the C++ VornAuthType, because the account
// conversion casts the field "type" straight to it; likewise the field names email, passwd and
// nickname are the ones it looks up.
const char kPrelude[] =
    "VornAuthType = { NONE = -1; GUEST = 0; VORNFRIENDS = 1; KAKAO = 2; FACEBOOK = 3; };\t\t"
    "VornAuthInfo = { };\t\t"
    "VornAuthInfo.setGuest = function() return { type = VornAuthType.GUEST } end\t\t"
    "VornAuthInfo.setVorn = function(_email, _passwd, _nickname) return { type = VornAuthType.VORNFRIENDS; "
    "email = _email; passwd = _passwd; nickname = _nickname; } end\t\t"
    "VornAuthInfo.setKakao = function() return { type = VornAuthType.KAKAO; } end\t\t"
    "VornAuthInfo.setFacebook = function() return { type = VornAuthType.FACEBOOK; } end\t\t";

// setPurchaseCashCallback keeps its function for the life of the state: every purchase that ends
// calls it. No argument checks.
int setPurchaseCashCallback(lua_State* L) {
    // There is no argument set here, so nothing releases the function after its first run, unlike
    // the callbacks of bound<> functions. Anything but a function, a missing argument included,
    // gets id -1 and yields a callable that does nothing.
    VornSDK::setPurchaseCashCallback(LuaBinding::persistentCallback<VornSDK::PurchaseResultCallback>(L, 1));
    return 0;
}

// The global table "VornSDK", group by group.
void OpenTable(lua_State* L) {
    ve::lua::Functions sdk = ve::lua::Functions::globalTable(L, "VornSDK");
    // Registered directly because it needs the lua_State, which bound<> does not pass on;
    // setPurchaseCashCallback below is plain for the same reason. With bound<>, a wrong argument
    // count or type returns to the script with no result and without calling the SDK function.
    // Functions that take no arguments skip these checks and ignore extras.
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
        .function("addAuth", bound<&VornSDK::addAuth>)
        .function("signupVorn", bound<&VornSDK::signupVorn>)
        .function("logout", bound<&VornSDK::logout>)
        .function("unregister", bound<&VornSDK::unregister>)
        .function("removeGuestInfoPermanently", bound<&VornSDK::removeGuestInfoPermanently>)
        .function("removeTermsPermanently", bound<&VornSDK::removeTermsPermanently>)
        .function("isGuest", bound<&VornSDK::isGuest>)
        .function("isEnableAutoLogin", bound<&VornSDK::isEnableAutoLogin>)
        .function("getLoggedInAuthType", bound<&VornSDK::getLoggedInAuthType>)
        .function("getLoggedInUserId", bound<&VornSDK::getLoggedInUserId>)
        .function("getGifts", bound<&VornSDK::getGifts>)
        .function("getCashBalance", bound<&VornSDK::getCashBalance>)
        .function("getCashProducts", bound<&VornSDK::getCashProducts>)
        .function("setPurchaseCashCallback", &setPurchaseCashCallback)
        .function("purchaseCashProduct", bound<&VornSDK::purchaseCashProduct>)
        .function("getGameFriends", bound<&VornSDK::getGameFriends>)
        .function("requestGameFriend", bound<&VornSDK::requestGameFriend>)
        .function("cancelGameFriend", bound<&VornSDK::cancelGameFriend>)
        .function("forgotPassword", bound<&VornSDK::forgotPassword>)
        .function("changePassword", bound<&VornSDK::changePassword>)
        .function("checkTerms", bound<&VornSDK::checkTerms>)
        .function("agreeTerms", bound<&VornSDK::agreeTerms>)
        .function("disagreeTerms", bound<&VornSDK::disagreeTerms>)
        .function("isTermsAgreed", bound<&VornSDK::isTermsAgreed>);
    // Notifications and web pages.
    sdk.function("openCSWebPage", bound<&VornSDK::openCSWebPage>)
        .function("openWebView", bound<&VornSDK::openWebView>)
        .function("registerRemoteNotification", bound<&VornSDK::registerRemoteNotification>)
        .function("unregisterRemoteNotification", bound<&VornSDK::unregisterRemoteNotification>)
        .function("getLaunchInfo", bound<&VornSDK::getLaunchInfo>)
        .function("removeLaunchInfo", bound<&VornSDK::removeLaunchInfo>);
    // Facebook. (Kakao has nothing for scripts.)
    sdk.function("getFacebookFriends", bound<&VornSDK::getFacebookFriends>)
        .function("sendFacebookRequestWithRequestDialog", bound<&VornSDK::sendFacebookRequestWithRequestDialog>)
        .function("postFacebookFeedWithFeedDialog", bound<&VornSDK::postFacebookFeedWithFeedDialog>);
    // Platform.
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

    // lua_ref_function returns -1 while this table is missing, so it has to exist before a script
    // passes its first callback. Opening the module again in the same state installs an empty
    // table: functions kept until then are no longer found, and calls to their ids are skipped.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LuaBinding::kRefIdTableName);

    int status = luaL_loadstring(L, kPrelude);
    if (status != 0) return status;
    // The prelude returns nothing and success is 0, so the opener then reports no results; scripts
    // reach the SDK through the global table, not through a returned module.
    return lua_pcall(L, 0, LUA_MULTRET, 0);
}
