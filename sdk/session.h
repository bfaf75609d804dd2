#pragma once
// The player's session against the publisher's API: start-up, who is logged in and how, the
// login family and e-mail sign-up, and the guard that keeps account-changing calls apart.
// Everything runs on the game thread; every result arrives through the callback queue.
#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>

#include "sdk/sdk_types.h"

namespace VornSDK {

extern bool g_loggedin;
extern VornAuthInfo g_auth;
extern bool g_isSDKInited;
extern int32_t g_gameId;
extern std::string g_clientKey;
extern std::string g_devUrl;
extern std::string g_market;
extern std::set<API_CODE> g_progress_apis;
// "{}", sent with most locally found errors.
extern const JsonString emptyJsonError;
// The writer's text of a null value ("null" and a line break): scripts receive nil.
extern const JsonString nullJsonError;
// The writer's text of an empty object ("{}" and a line break): scripts receive an empty table.
extern const JsonString emptyObjectJson;

// Start-up: client data (game id, client key, test address), market, push registration,
// preferences, session cookie, then the Java side. True when the Java side started.
bool initSDK();

// With autoLogin the account kind comes from "LastAuthType" and `auth` is ignored.
void login(bool autoLogin, VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure);
void signupVorn(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure);
void switchingAnotherAccount(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure);
void switchingAnotherAccountWithCancelUnregister(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure);
void loginCancelUnregister(VornAuthInfo auth, LoginCallback onSuccess, FailureCallback onFailure);

bool isEnableAutoLogin();
bool isGuest();
int getLoggedInUserId();
VornAuthType getLoggedInAuthType();
int getGameId();
std::string getClientKey();
void saveSessionCookie(const char* cookie);

// Marks the family as under way. True when it was not (the call may go on), false when it was.
bool isAPIinProgress(API_CODE code);
void doneProgressAPI(API_CODE code);

bool existsGuestInfoFromPref();
void removeGuestInfoFromPref();
void removeReferrerFromPref();

// Queues onFailure(code, message, data); nothing for an empty callback.
void queueFailure(const FailureCallback& onFailure, int code, const char* message, const JsonString& data);
// A failure found before anything is sent: the debug line "OPERATION failed, CODE, MESSAGE", then
// the queued failure.
void failLocally(const char* operation, const FailureCallback& onFailure, int code, const char* message,
                 const JsonString& data);
// The same for a guarded call: the family is released first.
void failGuarded(API_CODE family, const char* operation, const FailureCallback& onFailure, int code,
                 const char* message, const JsonString& data);

// The common end of every successful login and sign-up.
void postLoginProcess(VornAuthInfo auth, std::string referrer, Json::Value answer, LoginCallback onSuccess,
                      FailureCallback onFailure);
void requestLogin(int autoLogin, VornAuthInfo auth, Json::Value body, Json::Value extra, LoginCallback onSuccess,
                  FailureCallback onFailure);

}  // namespace VornSDK
