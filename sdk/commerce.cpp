#include "sdk/commerce.h"

#include <json/json.h>

#include <string>

#include "sdk/http_request.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"

namespace VornSDK {

using PD = PlatformDependencies;

void getCashProducts(callback<void(JsonString)> onSuccess, FailureCallback onFailure) {
    Json::Value body(Json::objectValue);
    body["market"] = g_market;
    body["locale"] = PD::getCountryCode();
    if (isTestMode()) PD::debugLog("getCashProducts request, %s", loggableJson(body).c_str());
    std::string path = string_format("/c/%d/payment/getproducts", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onSuccess, onFailure](Json::Value answer) {
            std::string products = styled(answer);
            PD::debugLog("getCashProducts success, %s", products.c_str());
            PD::retrieveCashProducts(JsonString(products), onSuccess, onFailure);
        },
        [onFailure](int code, std::string message, Json::Value otherInfos) {
            std::string infos = styled(otherInfos);
            PD::debugLog("getCashProducts failed, %d, %s, %s", code, message.c_str(), infos.c_str());
            if (onFailure) onFailure(code, message, JsonString(infos));
        });
}

}  // namespace VornSDK
