#pragma once
// Changes to the current account and the end of a session: another login method added to the
// account, logout, unregistration, password change and reset, and forgetting a guest account for
// good. Game thread only; every callback runs from the callback queue.
#include <json/json.h>

#include "sdk/sdk_types.h"

namespace VornSDK {

// An e-mail or Facebook login added to the logged-in account (guarded with the login family).
// The session then counts as that kind and the device forgets its guest record.
void addAuth(VornAuthInfo auth, callback<void()> onSuccess, FailureCallback onFailure);
void requestAddAuth(Json::Value body, VornAuthInfo auth, callback<void()> onSuccess, FailureCallback onFailure);
// Not for guests (-701): a guest account can only be removed (removeGuestInfoPermanently).
void logout(callback<void()> onSuccess, FailureCallback onFailure);
// E-mail accounts need their password; null answers -700 at once.
void unregister(const char* passwd, callback<void()> onSuccess, FailureCallback onFailure);
void changePassword(const char* oldPasswd, const char* newPasswd, callback<void()> onSuccess,
                    FailureCallback onFailure);
void forgotPassword(const char* email, callback<void()> onSuccess, FailureCallback onFailure);
// A guest session only: forgets the guest record, deletes the push token and logs out locally.
bool removeGuestInfoPermanently();

// The local end of a session: the record, "LastAuthType", "LastSessionStr", the cookie, the
// terms agreement.
void postLogoutProcess();
void removeLastAuthDataFromPref();

}  // namespace VornSDK
