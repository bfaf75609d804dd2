/*
 * Starts the SDK and runs the account session: login, sign-up, account switching and the stored
 * credentials behind automatic login. initSDK comes first, since requests need the game id and key
 * that it reads. login claims the API_CODE_LOGIN slot, gets Facebook's credentials where needed,
 * and hands over to requestLogin, whose success ends in postLoginProcess; signupVorn posts its own
 * request and ends there too. Whichever path is taken, the slot has to be released once, or later
 * logins fail with -718. The globals have no lock, so use them from the game thread.
 */
#include "sdk/session.h"

#include <cstdlib>
#include <cstring>

#include "sdk/callback_queue.h"
#include "sdk/crypto.h"
#include "sdk/http_request.h"
#include "sdk/notifications.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/shared_preferences.h"

namespace VornSDK {

bool g_loggedin = false;
// The current account, written by postLoginProcess and reset by initSDK. Before a login its type
// is NONE and its userId 0.
VornAuthInfo g_auth;
bool g_isSDKInited = false;
int32_t g_gameId = 0;
std::string g_clientKey;
std::string g_devUrl;
std::string g_market;
std::set<API_CODE> g_progress_apis;
// These three differ as text: "{}" without a line break, then null and an empty object, each with
// the writer's trailing line break.
const JsonString emptyJsonError("{}");
const JsonString nullJsonError(styled(Json::Value()));
const JsonString emptyObjectJson(styled(Json::Value(Json::objectValue)));

const char* VornAuthInfo::toString(VornAuthType type) {
    switch (type) {
        case GUEST: return "guest";
        case VORNFRIENDS: return "vorn";
        case KAKAO: return "kakaotalk";
        case FACEBOOK: return "facebook";
        default: return "null";
    }
}

namespace {

using PD = PlatformDependencies;

// The client data's JSON members, from Base64 over Triple DES, read up to the first zero byte.
void readClientData() {
    ByteVector plain = [] {
        ByteVector cipher = base64_decode(PD::getClientData());
        return decryptData(cipher.data(), static_cast<unsigned>(cipher.size()));
    }();
    std::string text(plain.begin(), plain.end());
    // Triple DES works in blocks of 8 bytes, so a JSON text of 13 bytes comes back with 3 bytes of
    // filling; cutting at the first zero drops zero filling before the parse. strlen cannot exceed
    // the size, so this only shortens the text.
    text.resize(std::strlen(text.c_str()));
    Json::Value data;
    if (!parseJson(text, data)) return;
    // Going through text accepts both 42 and "42"; a missing member gives 0.
    g_gameId = std::atoi(jsonText(member(data, "gameid"), "").c_str());
    g_clientKey = jsonText(member(data, "clientkey"), "");
    g_devUrl = jsonText(member(data, "devurl"), "");
    HttpRequest::setClientKey(g_clientKey.c_str());
}

void addDeviceFields(Json::Value& body) {
    body["deviceid"] = PD::getDeviceId();
    body["os"] = PD::getOSName();
    body["ver"] = PD::getOSVersion();
    body["devmodel"] = PD::getDeviceModel();
    body["devemail"] = PD::getMarketAccount();
    body["phone"] = PD::getPhoneNumber();
    body["country"] = PD::getCountryCode();
}

// Call this only while holding the login slot: it releases the slot, and without the claim it
// would free the one another login is using. That is why login reports -718 through failLocally
// instead.
void failLogin(const char* operation, const FailureCallback& onFailure, int code, const char* message,
               const JsonString& data) {
    failGuarded(API_CODE_LOGIN, operation, onFailure, code, message, data);
}

void addFacebookFields(Json::Value& body, const VornAuthInfo& auth) {
    body["fbid"] = Json::Int64(auth.facebookId);
    body["access"] = auth.accessToken;
}

}  // namespace

void queueFailure(const FailureCallback& onFailure, int code, const char* message, const JsonString& data) {
    if (!onFailure) return;
    // The lambda runs later from the queue, when the caller's character pointer may no longer be
    // valid, so the message is copied.
    std::string text = message;
    pushCallback([onFailure, code, text, data] { onFailure(code, text, data); });
}

void failLocally(const char* operation, const FailureCallback& onFailure, int code, const char* message,
                 const JsonString& data) {
    PD::debugLog("%s failed, %d, %s", operation, code, message);
    queueFailure(onFailure, code, message, data);
}

void failGuarded(API_CODE family, const char* operation, const FailureCallback& onFailure, int code,
                 const char* message, const JsonString& data) {
    // Released before the failure is queued, so onFailure can start a new login at once.
    doneProgressAPI(family);
    failLocally(operation, onFailure, code, message, data);
}

// The order matters. The client data supplies the game id and key for requests, and the
// preferences must be loaded before the session cookie is read from them. g_isSDKInited is set
// last, so on a first start that fails addPushToken still refuses to work.
bool initSDK() {
    g_loggedin = false;
    g_auth = VornAuthInfo();
    readClientData();

    g_market = PD::getMarketName();
    if (g_market.empty()) {
        PD::printLog("invalid market data");
        return false;
    }
    registerRemoteNotification();
    SharedPreferences::load();
    HttpRequest::setSessionCookie(SharedPreferences::get("LastSessionStr", "").c_str());

    if (!PD::initSDK()) {
        PD::printLog("failed init platform sdk");
        return false;
    }
    PD::printLog("initSDK success! gameid:%d", g_gameId);
    g_isSDKInited = true;
    return true;
}

void login(bool autoLogin, VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure) {
    // Despite its name, the call returns true when the slot was free and is now claimed. From here
    // on each way out must release it or pass it on to requestLogin.
    if (!isAPIinProgress(API_CODE_LOGIN))
        return failLocally("login", onFailure, -718, "same api in progress", emptyJsonError);
    if (!autoLogin) {
        if (g_loggedin && !auth.switchAccount)
            return failLogin("login", onFailure, -704, "already loggedin", nullJsonError);
        if (auth.type == NONE) return failLogin("login", onFailure, -706, "authinfo cannot be null", nullJsonError);
    }
    // With either callback empty the login ends silently, with only the slot released.
    if (!onSuccess || !onFailure) {
        doneProgressAPI(API_CODE_LOGIN);
        return;
    }

    VornAuthType kind = auth.type;
    if (autoLogin) {
        kind = SharedPreferences::get<VornAuthType>("LastAuthType", NONE);
        PD::debugLog("auto login: LastAuthType(%d)", kind);
        // An automatic login ignores the caller's record: only the stored type is kept, so
        // switchAccount and cancelUnregister become false.
        auth = VornAuthInfo();
        auth.type = kind;
    }

    switch (kind) {
        case GUEST:
        case VORNFRIENDS:
            requestLogin(autoLogin, auth, Json::Value(Json::objectValue), Json::Value(), onSuccess, onFailure);
            return;
        case FACEBOOK: {
            // Saved before Facebook answers, so a later automatic login chooses FACEBOOK even if
            // this attempt fails.
            SharedPreferences::set<VornAuthType>("LastAuthType", FACEBOOK);
            SharedPreferences::save();
            PD::facebookLogin(
                [autoLogin, auth, onSuccess, onFailure](JsonString text) {
                    Json::Value facebook = strToJson(text);
                    VornAuthInfo fbAuth = auth;
                    fbAuth.type = FACEBOOK;
                    fbAuth.facebookId = std::atoll(jsonText(member(facebook, "fbid"), "-1").c_str());
                    fbAuth.accessToken = jsonText(member(facebook, "fbaccess"), "");
                    PD::debugLog("facebook login success! fbid(%lld)", static_cast<long long>(fbAuth.facebookId));
                    // The Facebook answer travels as extra, so its members reach onSuccess merged
                    // into the server's answer. The slot has stayed claimed during the whole
                    // Facebook step.
                    requestLogin(autoLogin, fbAuth, Json::Value(Json::objectValue), facebook, onSuccess, onFailure);
                },
                [onFailure](JsonString error) {
                    doneProgressAPI(API_CODE_LOGIN);
                    PD::debugLog("login failed, -714, %s", error.json.c_str());
                    onFailure(-714, error.json, emptyJsonError);
                });
            return;
        }
        default: failLogin("login", onFailure, -706, "unknown auth type", nullJsonError); return;
    }
}

// Expects the login slot to be claimed. It picks the path and fields by kind and by automatic or
// manual login: a guest of game 42 posts to "/c/42/guestlogin". A null extra means that nothing is
// merged into the answer.
void requestLogin(int autoLogin, VornAuthInfo auth, Json::Value body, Json::Value extra, LoginCallback onSuccess,
                  FailureCallback onFailure) {
    if (!body.isObject()) body = Json::Value(Json::objectValue);
    std::string path = string_format("/c/%d", g_gameId);
    addDeviceFields(body);
    std::string referrer = SharedPreferences::get("Referrer", "");
    if (!referrer.empty()) {
        body["referrer"] = referrer;
        body["packagename"] = PD::getPackageName();
    }

    if (autoLogin) {
        switch (auth.type) {
            case GUEST:
                if (!existsGuestInfoFromPref())
                    return failLogin("login", onFailure, -703, "not allowed authType for method", nullJsonError);
                path += "/guestlogin";
                body["uid"] = SharedPreferences::get("GuestID", "");
                body["guesttoken"] = SharedPreferences::get("GuestToken", "");
                break;
            case VORNFRIENDS:
                path += "/login";
                // No email or password is sent here; the request relies on the session, which is
                // why sessionFlag is true for this case.
                body["authtype"] = "vorn";
                break;
            case FACEBOOK:
                path += "/login";
                body["authtype"] = "facebook";
                addFacebookFields(body, auth);
                break;
            default: return failLogin("login", onFailure, -706, "unknown auth type", nullJsonError);
        }
    } else {
        // A stored guest account blocks a manual login, even as GUEST, whose success would
        // overwrite GuestID and GuestToken. That guest returns through automatic login, and
        // switchAccount lifts the block.
        if (existsGuestInfoFromPref() && !auth.switchAccount)
            return failLogin("login", onFailure, -702, "guest account exists", nullJsonError);
        if (auth.cancelUnregister) body["cancelunregister"] = true;
        body["authtype"] = auth.toString();
        switch (auth.type) {
            case GUEST: path += "/guestlogin"; break;
            case VORNFRIENDS:
                path += "/login";
                body["email"] = auth.email;
                body["passwd"] = auth.passwd;
                break;
            case FACEBOOK:
                path += "/login";
                addFacebookFields(body, auth);
                break;
            default: return failLogin("login", onFailure, -706, "unknown auth type", nullJsonError);
        }
    }

    if (isTestMode()) PD::debugLog("login request, %s", loggableJson(body).c_str());
    bool sessionFlag = autoLogin && (auth.type == VORNFRIENDS || auth.type == FACEBOOK);
    HttpRequest::postRequestJSON(
        path.c_str(), body, sessionFlag,
        [auth, referrer, extra, onSuccess, onFailure](Json::Value answer) {
            if (!extra.isNull()) {
                // Setting members on an array or a number would throw, so such an answer becomes
                // an empty object first. Where both have a member of the same name, the one from
                // extra wins.
                if (!answer.isObject()) answer = Json::Value(Json::objectValue);
                for (const auto& name : extra.getMemberNames()) answer[name] = extra[name];
            }
            PD::debugLog("login success!");
            postLoginProcess(auth, referrer, answer, onSuccess, onFailure);
        },
        [auth, onFailure](int code, std::string message, Json::Value otherInfos) {
            // This case only adds the Facebook unregistration; the failure is still forwarded
            // below, and the game can then call loginCancelUnregister.
            if (code == -130 && jsonText(member(otherInfos, "status"), "") == "unregistered") {
                PD::debugLog("account unregistered but can cancel.");
                if (auth.type == FACEBOOK) {
                    PD::debugLog("facebook unregister in error -130.");
                    PD::facebookUnregister();
                }
            }
            doneProgressAPI(API_CODE_LOGIN);
            forwardFailure("login", onFailure)(code, message, otherInfos);
        });
}

// Shared end of login and sign-up. The globals, LastAuthType and new guest credentials are written
// and the slot is released before onSuccess, so the callback sees the finished session and can
// start another call. The push token follows last.
void postLoginProcess(VornAuthInfo auth, std::string referrer, Json::Value answer, LoginCallback onSuccess,
                      FailureCallback) {
    g_auth = auth;
    g_loggedin = true;
    // A referrer that is not empty went out with this request, so it is dropped to keep later
    // logins from sending it again.
    if (!referrer.empty()) removeReferrerFromPref();

    int uid = jsonInt(member(answer, "uid"), 0);
    g_auth.userId = uid;
    int time = jsonInt(member(answer, "time"), 0);
    SharedPreferences::set<VornAuthType>("LastAuthType", auth.type);
    SharedPreferences::save();

    const Json::Value& serverToken = member(answer, "servertoken");
    // "servertoken" is preferred and "token" is used when it is missing or null; with neither, the
    // token is empty.
    std::string token = jsonText(serverToken.isNull() ? member(answer, "token") : serverToken, "");
    doneProgressAPI(API_CODE_LOGIN);

    bool knownKind = true;
    switch (auth.type) {
        case GUEST:
            // Stored as text, because requestLogin reads it back as a string: uid 42 becomes "42".
            SharedPreferences::set<std::string>("GuestID", tostring(uid));
            SharedPreferences::set<std::string>("GuestToken", jsonText(member(answer, "guesttoken"), ""));
            SharedPreferences::save();
            break;
        case KAKAO:
            SharedPreferences::set<std::string>("KakaoAccessToken", auth.accessToken);
            SharedPreferences::set<std::string>("KakaoRefreshToken", auth.refreshToken);
            SharedPreferences::save();
            break;
        case VORNFRIENDS:
        case FACEBOOK: break;
        default: knownKind = false;
    }
    if (knownKind && onSuccess) onSuccess(uid, time, token, JsonString(styled(answer)));

    if (auth.switchAccount) removeGuestInfoFromPref();
    g_auth.userId = uid;
    addPushToken();
}

void signupVorn(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure) {
    if (!isAPIinProgress(API_CODE_LOGIN))
        return failLocally("signupVorn", onFailure, -718, "same api in progress", emptyJsonError);
    // Only a guest who is not logged in is turned away. A logged-in guest may sign up, and success
    // then deletes the guest credentials.
    if (!g_loggedin && existsGuestInfoFromPref()) {
        doneProgressAPI(API_CODE_LOGIN);
        PD::debugLog("signupVorn failed, -702, guest account exists.");
        queueFailure(onFailure, -702, "guest account exists", emptyJsonError);
        return;
    }

    Json::Value body(Json::objectValue);
    body["email"] = auth.email;
    body["passwd"] = auth.passwd;
    body["nick"] = auth.nickname;
    addDeviceFields(body);
    std::string referrer = SharedPreferences::get("Referrer", "");
    if (!referrer.empty()) {
        body["referrer"] = referrer;
        body["packagename"] = "";
    }

    if (isTestMode()) PD::debugLog("signup request: %s", loggableJson(body).c_str());
    std::string path = string_format("/c/%d/signup2", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [auth, referrer, onSuccess, onFailure](Json::Value answer) {
            // Removed before postLoginProcess, so onSuccess already finds no guest account; a
            // switch of account removes them after onSuccess.
            removeGuestInfoFromPref();
            postLoginProcess(auth, referrer, answer, onSuccess, onFailure);
            if (isTestMode()) PD::debugLog("signupVorn success!, %s", loggableJson(answer).c_str());
        },
        [onFailure](int code, std::string message, Json::Value otherInfos) {
            doneProgressAPI(API_CODE_LOGIN);
            forwardFailure("signupVorn", onFailure)(code, message, otherInfos);
        });
}

void switchingAnotherAccountWithCancelUnregister(VornAuthInfo auth, LoginCallback onSuccess,
                                                 FailureCallback onFailure) {
    // These two failures come before login has claimed the slot, so they are queued without
    // releasing it. Afterwards switchAccount gets the call past the -704 and -702 checks, and
    // cancelUnregister adds "cancelunregister" to the request.
    if (auth.type == NONE) return queueFailure(onFailure, -706, "authinfo cannot be null", nullJsonError);
    if (auth.type == GUEST) return queueFailure(onFailure, -707, "switching to guest not available", nullJsonError);
    auth.switchAccount = true;
    auth.cancelUnregister = true;
    login(false, auth, onSuccess, onFailure);
}

void switchingAnotherAccount(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure) {
    switchingAnotherAccountWithCancelUnregister(auth, onSuccess, onFailure);
}

void loginCancelUnregister(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure) {
    if (g_loggedin) return queueFailure(onFailure, -704, "already loggedin", nullJsonError);
    if (auth.type == NONE) return queueFailure(onFailure, -706, "authinfo cannot be null", nullJsonError);
    auth.cancelUnregister = true;
    login(false, auth, onSuccess, onFailure);
}

// Tells whether the preferences hold what the last kind of login needs: for a stored 0 (GUEST)
// both GuestID and GuestToken, for VORNFRIENDS the session cookie. With nothing stored the kind is
// NONE and the answer false.
bool isEnableAutoLogin() {
    switch (SharedPreferences::get<int>("LastAuthType", NONE)) {
        case GUEST: return existsGuestInfoFromPref();
        case VORNFRIENDS: return SharedPreferences::contain("LastSessionStr");
        case KAKAO:
            return SharedPreferences::contain("KakaoAccessToken") && SharedPreferences::contain("KakaoRefreshToken");
        case FACEBOOK: return true;
        default: return false;
    }
}

bool isGuest() { return g_auth.type == GUEST; }
int getLoggedInUserId() { return g_auth.userId; }
VornAuthType getLoggedInAuthType() { return g_auth.type; }
int getGameId() { return g_gameId; }
std::string getClientKey() { return g_clientKey; }

// initSDK hands this cookie back to HttpRequest at the next start. Null is stored as an empty
// text.
void saveSessionCookie(const char* cookie) {
    SharedPreferences::set<const char*>("LastSessionStr", cookie ? cookie : "");
    SharedPreferences::save();
}

// A claim, not a query: the first call with API_CODE_LOGIN inserts it and returns true, and a
// second returns false until doneProgressAPI erases it. Calling it just to look would block the
// next login.
bool isAPIinProgress(API_CODE code) { return g_progress_apis.insert(code).second; }
void doneProgressAPI(API_CODE code) { g_progress_apis.erase(code); }

// Both entries are needed to log the guest in again, so one alone counts as no guest account.
bool existsGuestInfoFromPref() {
    return SharedPreferences::contain("GuestID") && SharedPreferences::contain("GuestToken");
}

void removeGuestInfoFromPref() {
    SharedPreferences::remove("GuestID");
    SharedPreferences::remove("GuestToken");
    SharedPreferences::save();
}

void removeReferrerFromPref() {
    SharedPreferences::remove("Referrer");
    SharedPreferences::save();
}

}  // namespace VornSDK
