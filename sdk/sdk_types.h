#pragma once
// Types shared by every part of the publishing SDK.
#include <cstdint>
#include <functional>
#include <string>

#include "sdk/json_string.h"

namespace VornSDK {

template <class Signature>
using callback = std::function<Signature>;

// Account kinds; scripts see the same values in the table VornAuthType.
enum VornAuthType : int32_t {
    NONE = -1,
    GUEST = 0,
    VORNFRIENDS = 1,
    KAKAO = 2,
    FACEBOOK = 3,
};

// The SDK's account record. Scripts fill type, email, passwd and nickname; the SDK the rest.
struct VornAuthInfo {
    VornAuthType type = NONE;
    int32_t userId = 0;
    std::string email;
    std::string passwd;
    std::string nickname;
    int64_t kakaoId = 0;
    int64_t facebookId = 0;
    std::string accessToken;
    std::string refreshToken;
    bool cancelUnregister = false;
    bool switchAccount = false;

    // The "authtype" text of requests: "guest", "vorn", "kakaotalk", "facebook", else "null".
    static const char* toString(VornAuthType type);
    const char* toString() const { return toString(type); }
};

// Call families that must not overlap.
enum API_CODE : int32_t {
    API_CODE_UNREGISTER = 0,
    API_CODE_LOGIN = 1,
};

// Every failure: code, short message, JSON data.
using FailureCallback = callback<void(int, std::string, JsonString)>;
// A login or sign-up: user id, server time, token, the whole answer.
using LoginCallback = callback<void(int, int, std::string, JsonString)>;

}  // namespace VornSDK
