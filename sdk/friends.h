#pragma once
// Friends inside the game (list, request, cancel), the player's Facebook friends matched to game
// accounts, and the Facebook feed and request dialogs. Game thread only; results arrive through
// the callback queue.
#include <json/json.h>

#include <map>
#include <string>

#include "sdk/sdk_types.h"

namespace VornSDK {

// Facebook id → game user id, from every match the server answered; kept for the process.
extern std::map<std::string, int> g_facebookMatchedFriends;

// The answer's "friends"; -800 when the answer has none.
void getGameFriends(callback<void(JsonString)> onSuccess, FailureCallback onFailure);
// The relation afterwards (the answer's "rel"); -800 when the answer has none.
void requestGameFriend(int friendUserId, callback<void(int)> onSuccess, FailureCallback onFailure);
void cancelGameFriend(int friendUserId, callback<void(int)> onSuccess, FailureCallback onFailure);

// A Facebook session only: the app friends (by Facebook id, each with "game_user_id") and the
// other friends; app friends without a game account are moved to the others.
void getFacebookFriends(callback<void(JsonString, JsonString)> onSuccess, FailureCallback onFailure);
// Asks the server which of `ids` belong to players and keeps the answer (Facebook sessions);
// an empty list asks nothing and succeeds at the next drain.
void matchByAuth(Json::Value ids, callback<void()> onSuccess, FailureCallback onFailure);
// Fills "game_user_id" from the matched map where it is missing; the ids still without one, as
// an array of texts (removed from `friends` when removeUnmatched).
Json::Value checkFacebookAppFriendsGameId(Json::Value& friends, bool removeUnmatched);

// The Facebook layer's result text; failures -716 (feed) and -715 (request) with its error text.
void postFacebookFeedWithFeedDialog(JsonString params, callback<void(std::string)> onSuccess,
                                    FailureCallback onFailure);
// `a` and `b` go to the Java request dialog in this order (its message and recipients).
void sendFacebookRequestWithRequestDialog(JsonString params, const char* a, const char* b,
                                          callback<void(std::string)> onSuccess, FailureCallback onFailure);

}  // namespace VornSDK
