#pragma once
// The native side of the publisher's HTTP JSON API: requests go to the Java request component,
// answers and error records come back through two native callback ids and the callback queue.
#include <json/json.h>

#include <string>

#include "sdk/sdk_types.h"

namespace VornSDK {

class HttpRequest {
public:
    using SuccessCallback = callback<void(Json::Value answer)>;
    using FailureCallback = callback<void(int code, std::string message, Json::Value otherInfos)>;

    static void setClientKey(const char* key);
    static void setSessionCookie(const char* cookie);
    static void setTestMode(const char* baseAddress);
    static void clearCookie();

    // Exactly one callback runs later, from the queue. An empty answer is a success with null;
    // text that is not JSON fails with -800 "invalid json". Error records
    // {"errorCode", "errorMsg", "otherInfos"} default to -999, "unknown error" and an empty object.
    static void postRequestJSON(const char* path, Json::Value& body, bool sessionFlag, SuccessCallback onSuccess,
                                FailureCallback onFailure);
};

extern bool g_testMode;

// Test mode for the rest of the process: requests go to the client data's "devurl", or the
// built-in test address when it has none, and debug lines are written.
void setTestMode();
bool isTestMode();

// An HTTP failure handed on to a failure callback as (code, message, the styled other infos),
// after the debug line "OPERATION failed, CODE, MESSAGE, INFOS".
HttpRequest::FailureCallback forwardFailure(const char* operation, FailureCallback onFailure);

}  // namespace VornSDK
