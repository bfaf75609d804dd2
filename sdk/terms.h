#pragma once
// The terms of service and the privacy policy: fetched from the server, cached in the
// preferences for three days ("Terms", "TermsLastUpdate") and agreed to ("TermsAgreed").
// Game thread only; checkTerms answers through the callback queue, from the cache or the server.
#include <string>

#include "sdk/sdk_types.h"

namespace VornSDK {

// Terms of service, its link, privacy policy, its link.
using TermsCallback = callback<void(std::string, std::string, std::string, std::string)>;

// Fresh cache: the cached texts after a turn through the Java layer, no request. Otherwise the
// cache and any agreement are forgotten and the server is asked, with the cached "version".
void checkTerms(TermsCallback onTerms, FailureCallback onFailure);
// True when it recorded the agreement: not agreed yet, terms cached and fresh.
bool agreeTerms();
void disagreeTerms();
bool isTermsAgreed();
// More than three days since the cached answer ("TermsLastUpdate", 0 when absent).
bool isTermsOld();
bool existsCachedTerms();
void removeTermsFromPref();
void removeTermsPermanently();

}  // namespace VornSDK
