/*
 * Exchanges friend data with the game server and the Facebook layer, and hands each outcome to the
 * caller's success or failure callback. A game friend call is a single POST whose answer must hold
 * one given member. The Facebook list takes two passes: entries are first filled from
 * g_facebookMatchedFriends, ids still unknown go to the server through matchByAuth, and the
 * matches it answers enlarge that map before a second pass sorts the friends. The map is the state
 * these steps share, so the second pass has to wait for matchByAuth's success callback.
 */
#include "sdk/friends.h"

#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"

namespace VornSDK {

// Written by matchByAuth and read by checkFacebookAppFriendsGameId, so an id matched once needs no
// further question to the server.
std::map<std::string, int> g_facebookMatchedFriends;

namespace {

using PD = PlatformDependencies;

// A member the operation cannot do without: -800 with the wording scripts know.
void failMissing(const FailureCallback& onFailure, const char* key) {
    if (onFailure) onFailure(-800, string_format("Can't find key '%s' in json result.", key), emptyJsonError);
}

// "request" and "cancel" differ only in their path and debug line.
void changeGameFriend(const char* operation, const char* endpoint, int friendUserId, callback<void(int)> onSuccess,
                      FailureCallback onFailure) {
    PD::debugLog("%s, uid(%d)", operation, friendUserId);
    Json::Value body(Json::objectValue);
    body["fuid"] = friendUserId;
    // A local path is enough here: the request turns it into a Java string before postRequestJSON
    // returns.
    std::string path = string_format("/c/%d/friend/%s", g_gameId, endpoint);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onSuccess, onFailure](Json::Value answer) {
            const Json::Value& rel = member(answer, "rel");
            // A "rel" that is present but null counts as missing too.
            if (rel.isNull()) return failMissing(onFailure, "rel");
            if (onSuccess) onSuccess(jsonInt(rel, 0));
        },
        forwardFailure(operation, onFailure));
}

// The returned function keeps the bare operation pointer until the dialog ends, so callers must
// pass a string literal or other text that lives as long. The dialog's error text becomes the
// failure message, while the code stays the fixed one given here.
callback<void(JsonString)> dialogFailure(const char* operation, int code, FailureCallback onFailure) {
    return [operation, code, onFailure](JsonString error) {
        PD::debugLog("%s failed, %d, %s", operation, code, error.json.c_str());
        if (onFailure) onFailure(code, error.json, emptyJsonError);
    };
}

callback<void(JsonString)> dialogSuccess(callback<void(std::string)> onSuccess) {
    return [onSuccess](JsonString result) {
        if (onSuccess) onSuccess(result.json);
    };
}

}  // namespace

void getGameFriends(callback<void(JsonString)> onSuccess, FailureCallback onFailure) {
    Json::Value body(Json::objectValue);
    std::string path = string_format("/c/%d/friend/get", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onSuccess, onFailure](Json::Value answer) {
            const Json::Value& friends = member(answer, "friends");
            // JSON null is treated like an absent list, but an empty array is not null and reaches
            // the caller as a success.
            if (friends.isNull())
                failMissing(onFailure, "friends");
            else if (onSuccess)
                onSuccess(JsonString(styled(friends)));
            if (isTestMode()) PD::debugLog("getGameFriends success, %s", loggableJson(answer).c_str());
        },
        forwardFailure("getGameFriends", onFailure));
}

void requestGameFriend(int friendUserId, callback<void(int)> onSuccess, FailureCallback onFailure) {
    changeGameFriend("requestGameFriend", "request", friendUserId, onSuccess, onFailure);
}

void cancelGameFriend(int friendUserId, callback<void(int)> onSuccess, FailureCallback onFailure) {
    changeGameFriend("cancelGameFriend", "cancel", friendUserId, onSuccess, onFailure);
}

// An entry that already has a non-null "game_user_id" keeps it, even if the map holds another
// value. With the map {"100": 7} and friends {"100": {}, "200": {}}, friend 100 gets 7 and the
// result is ["200"]; with removeUnmatched, friends is left with 100 alone.
Json::Value checkFacebookAppFriendsGameId(Json::Value& friends, bool removeUnmatched) {
    Json::Value unmatched(Json::arrayValue);
    // Anything but an object yields an empty array, which matchByAuth then answers without a
    // request.
    if (!friends.isObject()) return unmatched;
    // getMemberNames returns its own list of names, so removing members inside the loop does not
    // disturb the iteration.
    for (const std::string& id : friends.getMemberNames()) {
        Json::Value& info = friends[id];
        if (!member(info, "game_user_id").isNull()) continue;
        auto matched = g_facebookMatchedFriends.find(id);
        // A friend described by something other than an object cannot take the id.
        if (matched != g_facebookMatchedFriends.end() && (info.isObject() || info.isNull())) {
            // Assigning through a null entry turns it into an object holding just this id.
            info["game_user_id"] = matched->second;
            continue;
        }
        unmatched.append(id);
        if (removeUnmatched) friends.removeMember(id);
    }
    return unmatched;
}

void matchByAuth(Json::Value ids, callback<void()> onSuccess, FailureCallback onFailure) {
    // Success goes through the queue instead of being called here, so the caller's callback runs
    // after this function has returned, just as it does after a real request.
    if (ids.empty()) {
        PD::debugLog("All of App Friends has game_user_id. skip match by auth..");
        pushCallback(onSuccess);
        return;
    }
    // The type is remembered now because g_auth may describe another session by the time the
    // answer arrives.
    VornAuthType kind = g_auth.type;
    Json::Value body(Json::objectValue);
    body["authtype"] = VornAuthInfo::toString(kind);
    body["friends"] = ids;
    if (isTestMode()) PD::debugLog("request match by auth, %s", loggableJson(body).c_str());
    std::string path = string_format("/c/%d/friend/matchbyauth", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [kind, onSuccess](Json::Value answer) {
            Json::Value matched = member(answer, "matched");
            // getMemberNames accepts only an object or null. An answer without a usable "matched"
            // therefore counts as no matches and still ends in success.
            if (!matched.isObject()) matched = Json::Value(Json::objectValue);
            if (isTestMode()) PD::debugLog("match by auth success, %s", loggableJson(matched).c_str());
            // The map is keyed by Facebook id, so ids of other account types must stay out of it.
            if (kind == FACEBOOK)
                for (const std::string& id : matched.getMemberNames())
                    g_facebookMatchedFriends[id] = jsonInt(matched[id], 0);
            if (onSuccess) onSuccess();
        },
        forwardFailure("matchByAuth", onFailure));
}

// The login is checked before the account type, so a player who is not logged in gets -705
// whatever type g_auth holds. If the server match fails, the whole call fails with that error,
// even when some friends were already matched from the map.
void getFacebookFriends(callback<void(JsonString, JsonString)> onSuccess, FailureCallback onFailure) {
    if (!g_loggedin) return failLocally("getFacebookFriends", onFailure, -705, "login required", emptyObjectJson);
    if (g_auth.type != FACEBOOK)
        return failLocally("getFacebookFriends", onFailure, -700, "authtype is not facebook", emptyObjectJson);

    PD::facebookGetFriends(
        [onSuccess, onFailure](JsonString, JsonString appText, JsonString otherText) {
            Json::Value appFriends = strToJson(appText);
            Json::Value otherFriends = strToJson(otherText);
            // Unmatched friends stay in appFriends on this pass, because their details are needed
            // again once the server has answered.
            Json::Value unmatched = checkFacebookAppFriendsGameId(appFriends, false);
            matchByAuth(
                unmatched,
                [appFriends, otherFriends, onSuccess] {
                    // Captured values are const inside this lambda, so copies are edited and
                    // appFriends keeps the entries that the second pass removes.
                    Json::Value app = appFriends;
                    Json::Value others = otherFriends;
                    if (!others.isObject()) others = Json::Value(Json::objectValue);
                    // An app friend without a game account counts among the other friends.
                    for (const auto& id : checkFacebookAppFriendsGameId(app, true)) {
                        // The details come from appFriends, as the entry is already gone from app.
                        // One without details is not added to the others.
                        const Json::Value& info = member(appFriends, id.asCString());
                        if (info.isObject() && !info.empty()) others[id.asString()] = info;
                    }
                    if (isTestMode()) {
                        PD::debugLog("appFriends: %s", loggableJson(app).c_str());
                        PD::debugLog("nonappFriends: %s", loggableJson(others).c_str());
                    }
                    if (onSuccess) onSuccess(JsonString(styled(app)), JsonString(styled(others)));
                },
                onFailure);
        },
        [onFailure](JsonString error) {
            PD::debugLog("getFacebookFriends failed, -714, facebook sdk error, %s", error.json.c_str());
            if (onFailure) onFailure(-714, "facebook sdk error", error);
        });
}

void postFacebookFeedWithFeedDialog(JsonString params, callback<void(std::string)> onSuccess,
                                    FailureCallback onFailure) {
    PD::facebookFeedWithFeedDialog(params, dialogSuccess(onSuccess),
                                   dialogFailure("postFacebookFeedWithFeedDialog", -716, onFailure));
}

void sendFacebookRequestWithRequestDialog(JsonString params, const char* a, const char* b,
                                          callback<void(std::string)> onSuccess, FailureCallback onFailure) {
    PD::facebookRequestWithRequestDialog(params, a, b, dialogSuccess(onSuccess),
                                         dialogFailure("sendFacebookRequestWithRequestDialog", -715, onFailure));
}

}  // namespace VornSDK
