/*
 * Sends account changes to the server and, once it agrees, brings the local session, the stored
 * preferences and the push registration into line. Login-method additions and unregistration hold
 * a per-API guard from their first check until the answer, and each way out has to release it.
 * Logout and unregistration share endSession, which clears g_auth and g_loggedin through
 * postLogoutProcess, so anything needed from the old session must be read before it. Removing a
 * guest account is decided locally and follows its own order of steps.
 */
#include "sdk/account.h"

#include <cstdlib>
#include <string>

#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/notifications.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"
#include "sdk/terms.h"

namespace VornSDK {

namespace {

using PD = PlatformDependencies;
using Prefs = SharedPreferences;

std::string text(const char* value) { return value ? value : ""; }

void failAddAuth(const FailureCallback& onFailure, int code, const char* message) {
    failGuarded(API_CODE_LOGIN, "addAuth", onFailure, code, message, emptyObjectJson);
}

// For failures after the guard was taken: it is released here, or later unregister calls would be
// refused with -718. The caller gets message, while detail goes only to the log.
void failUnregister(const FailureCallback& onFailure, int code, const char* message, const char* detail) {
    doneProgressAPI(API_CODE_UNREGISTER);
    PD::debugLog("unregister failed, %d, %s", code, detail);
    queueFailure(onFailure, code, message, emptyJsonError);
}

// What logout and unregistration do once the server agreed.
void endSession() {
    // This resets g_loggedin first, so the push registration is then removed through the platform
    // layer directly, not through the SDK function that removeGuestInfoPermanently calls while
    // still logged in.
    postLogoutProcess();
    PD::unregisterRemoteNotification();
    removePushTokenDataFromPref();
}

// Adapts a callback without arguments to the one postRequestJSON expects. The answer is dropped,
// and an empty onSuccess is allowed.
callback<void(Json::Value)> succeed(callback<void()> onSuccess) {
    return [onSuccess](Json::Value) {
        if (onSuccess) onSuccess();
    };
}

}  // namespace

void addAuth(VornAuthInfo auth, callback<void()> onSuccess, FailureCallback onFailure) {
    // Read the result by its use: false means another call holds the guard, true lets this one go
    // on. The refusal must not release the guard, because it belongs to the other call.
    if (!isAPIinProgress(API_CODE_LOGIN))
        return failLocally("addAuth", onFailure, -718, "same api in progress", emptyJsonError);
    if (!g_loggedin) return failAddAuth(onFailure, -705, "login required");

    switch (auth.type) {
        case NONE: return failAddAuth(onFailure, -706, "authinfo cannot be null");
        case VORNFRIENDS: {
            Json::Value body(Json::objectValue);
            body["authtype"] = "vorn";
            body["email"] = auth.email;
            body["passwd"] = auth.passwd;
            // The guard stays held here; the answer handlers in requestAddAuth release it.
            requestAddAuth(body, auth, onSuccess, onFailure);
            return;
        }
        case FACEBOOK:
            // The handlers capture copies, so they stay valid after addAuth has returned. The
            // guard is held through the Facebook step: its error handler releases it, while
            // success passes it on to requestAddAuth.
            PD::facebookLogin(
                [auth, onSuccess, onFailure](JsonString text) {
                    Json::Value facebook = strToJson(text);
                    // The id is read as text and then parsed, so a missing "fbid" becomes -1 and
                    // text that does not start with a number becomes 0.
                    int64_t facebookId = std::atoll(jsonText(member(facebook, "fbid"), "-1").c_str());
                    Json::Value body(Json::objectValue);
                    body["authtype"] = "facebook";
                    body["fbid"] = Json::Int64(facebookId);
                    body["access"] = jsonText(member(facebook, "fbaccess"), "");
                    PD::debugLog("facebook login success! fbid(%lld)", static_cast<long long>(facebookId));
                    requestAddAuth(body, auth, onSuccess, onFailure);
                },
                [onFailure](JsonString error) {
                    doneProgressAPI(API_CODE_LOGIN);
                    PD::debugLog("addAuth failed, -717, facebook sdk error, %s", error.json.c_str());
                    if (onFailure) onFailure(-717, error.json, emptyJsonError);
                });
            return;
        // GUEST and KAKAO end here: they are known kinds, but cannot be added to an account by
        // this call.
        default: return failAddAuth(onFailure, -703, "not allowed authType for method.");
    }
}

void requestAddAuth(Json::Value body, VornAuthInfo auth, callback<void()> onSuccess, FailureCallback onFailure) {
    std::string path = string_format("/c/%d/addauth", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [auth, onSuccess](Json::Value) {
            // The account is the same one: it keeps its user id under the added kind.
            int userId = g_auth.userId;
            g_auth = auth;
            g_auth.userId = userId;
            // Stored as the enumerator's number, so renumbering VornAuthType would change the
            // meaning of values already saved on devices.
            Prefs::set<Json::Value>("LastAuthType", Json::Value(static_cast<int>(auth.type)));
            // addAuth refuses this kind, so the tokens are stored only when requestAddAuth is
            // called directly with it.
            if (auth.type == KAKAO) {
                Prefs::set<std::string>("KakaoAccessToken", auth.accessToken);
                Prefs::set<std::string>("KakaoRefreshToken", auth.refreshToken);
            }
            Prefs::save();
            removeGuestInfoFromPref();
            // Released before onSuccess runs, so that the callback can itself start another call
            // of the login family.
            doneProgressAPI(API_CODE_LOGIN);
            PD::debugLog("addAuth success!");
            if (onSuccess) onSuccess();
        },
        [onFailure](int code, std::string message, Json::Value otherInfos) {
            doneProgressAPI(API_CODE_LOGIN);
            // forwardFailure returns a handler, which is called at once with the server's values;
            // the wrapper exists only to release the guard first.
            forwardFailure("addAuth", onFailure)(code, message, otherInfos);
        });
}

void logout(callback<void()> onSuccess, FailureCallback onFailure) {
    // Both refusals are decided before anything is sent, so the session stays as it was. A failed
    // request leaves it untouched too, since endSession runs only in the success handler.
    if (!g_loggedin) {
        PD::debugLog("logout failed, -705, login required.");
        return queueFailure(onFailure, -705, "login required", emptyJsonError);
    }
    if (isGuest()) {
        PD::debugLog("logout failed, -701, guest unavailable.");
        return queueFailure(onFailure, -701, "guest unavailable", emptyJsonError);
    }
    Json::Value body(Json::objectValue);
    HttpRequest::postRequestJSON(
        "/logout", body, true,
        [onSuccess](Json::Value) {
            // Must be read before endSession, which replaces g_auth with a default one; afterwards
            // the Facebook logout below would no longer see its kind.
            VornAuthType kind = g_auth.type;
            endSession();
            PD::debugLog("logout success!");
            if (kind == FACEBOOK) PD::facebookLogout();
            if (onSuccess) onSuccess();
        },
        forwardFailure("logout", onFailure));
}

void unregister(const char* passwd, callback<void()> onSuccess, FailureCallback onFailure) {
    if (!isAPIinProgress(API_CODE_UNREGISTER))
        return failLocally("unregister", onFailure, -718, "same api in progress", emptyJsonError);
    // From here on the guard is held, so the local refusals go through failUnregister and not
    // failLocally.
    if (!g_loggedin) return failUnregister(onFailure, -705, "login required", "login required.");

    Json::Value body(Json::objectValue);
    body["authtype"] = g_auth.toString();
    switch (g_auth.type) {
        case GUEST: return failUnregister(onFailure, -701, "guest unavailable", "guest unavailable");
        case VORNFRIENDS:
            // Only null is refused here; an empty password is sent and left to the server to
            // judge.
            if (!passwd)
                return failUnregister(onFailure, -700, "password cannot be null",
                                      "password cannot be null for this authtype.");
            body["passwd"] = passwd;
            break;
        // These kinds send no credential beyond "authtype".
        case KAKAO:
        case FACEBOOK: break;
        default: return failUnregister(onFailure, -705, "login required", "login required.");
    }

    if (isTestMode()) PD::debugLog("unregister request, %s", loggableJson(body).c_str());
    std::string path = string_format("/c/%d/unregister", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onSuccess](Json::Value) {
            // Saved for the same reason as in logout: endSession resets g_auth.
            VornAuthType kind = g_auth.type;
            endSession();
            PD::debugLog("unregister success!");
            doneProgressAPI(API_CODE_UNREGISTER);
            if (kind == FACEBOOK) PD::facebookUnregister();
            if (onSuccess) onSuccess();
        },
        [onFailure](int code, std::string message, Json::Value otherInfos) {
            doneProgressAPI(API_CODE_UNREGISTER);
            forwardFailure("unregister", onFailure)(code, message, otherInfos);
        });
}

void changePassword(const char* oldPasswd, const char* newPasswd, callback<void()> onSuccess,
                    FailureCallback onFailure) {
    Json::Value body(Json::objectValue);
    // Null becomes an empty text, so the request is sent in any case and a bad password comes back
    // as a server failure.
    body["passwd"] = text(oldPasswd);
    body["newpasswd"] = text(newPasswd);
    PD::debugLog("changePassword request");
    std::string path = string_format("/c/%d/info/edit/password", g_gameId);
    HttpRequest::postRequestJSON(path.c_str(), body, true, succeed(onSuccess),
                                 forwardFailure("changePassword", onFailure));
}

// Does not look at g_loggedin, because someone who forgot the password may have no session.
void forgotPassword(const char* email, callback<void()> onSuccess, FailureCallback onFailure) {
    Json::Value body(Json::objectValue);
    body["email"] = text(email);
    PD::debugLog("forgotPassword, email(%s)", text(email).c_str());
    std::string path = string_format("/c/%d/forgotpw/request", g_gameId);
    HttpRequest::postRequestJSON(path.c_str(), body, true, succeed(onSuccess),
                                 forwardFailure("forgotPassword", onFailure));
}

// Returns false and changes nothing when the session is not a guest's. No server answer is
// awaited, so the result is known on return.
bool removeGuestInfoPermanently() {
    if (!isGuest()) {
        PD::debugLog("removeGuestInfoPermanently failed, current auth type is not guest.");
        return false;
    }
    removeGuestInfoFromPref();
    // Still logged in here, so the token is deleted on the server as well.
    unregisterRemoteNotification();
    postLogoutProcess();
    PD::debugLog("removeGuestInfoPermanently success!");
    return true;
}

// Leaves the push token alone: callers deal with it themselves, endSession after this call and
// removeGuestInfoPermanently before it.
void postLogoutProcess() {
    g_auth = VornAuthInfo();
    g_loggedin = false;
    removeLastAuthDataFromPref();
    HttpRequest::clearCookie();
    disagreeTerms();
}

void removeLastAuthDataFromPref() {
    Prefs::remove("LastAuthType");
    Prefs::remove("LastSessionStr");
    // One save after both removals writes them together.
    Prefs::save();
}

}  // namespace VornSDK
