/*
 * Decides whether cached terms can be shown or the server must be asked, and records the player's
 * agreement. Both routes of checkTerms end in answerTerms, and what they share lives in the
 * preferences. A missing or stale cache is wiped before the request goes out, so a failed request
 * leaves neither terms nor agreement behind. agreeTerms can succeed only after a server answer has
 * been stored.
 */
#include "sdk/terms.h"

#include <json/json.h>

#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"
#include "sdk/shared_preferences.h"

namespace VornSDK {

namespace {

using Prefs = SharedPreferences;

constexpr unsigned kTermsFreshDays = 3;

// The four texts of a terms answer, empty where the answer has none.
void answerTerms(const TermsCallback& onTerms, const Json::Value& terms) {
    if (!onTerms) return;
    onTerms(jsonText(member(terms, "terms_of_service"), ""), jsonText(member(terms, "terms_of_service_link"), ""),
            jsonText(member(terms, "privacy_policy"), ""), jsonText(member(terms, "privacy_policy_link"), ""));
}

// "need_agreement" as the answer's writer meant it: a boolean, or a number other than 0.
bool needsAgreement(const Json::Value& answer) {
    const Json::Value& flag = member(answer, "need_agreement");
    if (flag.isBool()) return flag.asBool();
    return flag.isNumeric() && flag.asDouble() != 0;
}

// The default is an empty object, so an absent entry passes the empty() test in checkTerms.
Json::Value cachedTerms() { return Prefs::get<Json::Value>("Terms", Json::Value(Json::objectValue)); }

}  // namespace

void checkTerms(TermsCallback onTerms, FailureCallback onFailure) {
    // Stays -1 when there is no cached entry, or an empty one.
    int version = -1;
    if (existsCachedTerms()) {
        Json::Value terms = cachedTerms();
        if (!terms.empty()) version = jsonInt(member(terms, "version"), -1);
        if (!isTermsOld()) {
            PlatformDependencies::runAsync([onTerms] {
                // Read when the task runs rather than captured earlier, so the callback gets what
                // the store holds by then.
                Json::Value cached = cachedTerms();
                pushCallback([onTerms, cached] { answerTerms(onTerms, cached); });
            });
            return;
        }
    }

    // Has to come after the version was read above, since it erases the entry holding it.
    removeTermsFromPref();
    Json::Value body(Json::objectValue);
    body["version"] = version;
    std::string path = string_format("/c/%d/terms", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onTerms](Json::Value answer) {
            Prefs::set<Json::Value>("Terms", answer);
            // Agreement was already wiped before the request; this withdraws one given meanwhile,
            // after an overlapping check had stored its answer.
            if (needsAgreement(answer)) Prefs::remove("TermsAgreed");
            Prefs::set<uint32_t>("TermsLastUpdate", currentSeconds());
            Prefs::save();
            answerTerms(onTerms, answer);
        },
        [onFailure](int code, std::string message, Json::Value otherInfos) {
            if (onFailure) onFailure(code, message, JsonString(styled(otherInfos)));
        });
}

bool agreeTerms() {
    // False covers both "already agreed" and "nothing fresh to agree to"; isTermsAgreed() tells
    // them apart.
    if (isTermsAgreed() || !existsCachedTerms() || isTermsOld()) return false;
    Prefs::set<bool>("TermsAgreed", true);
    Prefs::save();
    return true;
}

void disagreeTerms() {
    Prefs::remove("TermsAgreed");
    Prefs::save();
}

bool isTermsAgreed() { return Prefs::get<bool>("TermsAgreed", false); }

// A missing stamp reads as 0, far more than three days ago, so terms without one count as old.
bool isTermsOld() { return checkDayElapsed(Prefs::get<uint32_t>("TermsLastUpdate", 0), kTermsFreshDays); }

bool existsCachedTerms() { return Prefs::contain("Terms"); }

void removeTermsFromPref() {
    Prefs::remove("Terms");
    Prefs::remove("TermsLastUpdate");
    Prefs::remove("TermsAgreed");
    Prefs::save();
}

void removeTermsPermanently() {
    PlatformDependencies::debugLog("removeTermsPermanently");
    removeTermsFromPref();
}

}  // namespace VornSDK
