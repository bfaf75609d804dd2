/*
 * Runs the cash shop's server requests and hands over to the platform's payment layer where the
 * store has to take part. The product list and purchases take two steps: the server's answer is
 * the input for the store call, and a server failure ends the operation before it. Balance and
 * gifts end with the server's answer and are refused locally without a session.
 */
#include "sdk/commerce.h"

#include <json/json.h>

#include <string>

#include "sdk/callback_queue.h"
#include "sdk/http_request.h"
#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"
#include "sdk/session.h"

namespace VornSDK {

using PD = PlatformDependencies;

namespace {

// The calls that need a session answer -705 "login required" with "{}" without one.
bool refuseLoggedOut(const char* operation, const FailureCallback& onFailure) {
    // True means the failure has already been reported, so the caller must return without sending
    // anything.
    if (g_loggedin) return false;
    failLocally(operation, onFailure, -705, "login required", emptyJsonError);
    return true;
}

}  // namespace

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
            // Success is not reported here: both callbacks pass to the platform layer, which
            // answers once the store has completed the list.
            PD::retrieveCashProducts(JsonString(products), onSuccess, onFailure);
        },
        forwardFailure("getCashProducts", onFailure));
}

void purchaseCashProduct(const char* productId, FailureCallback onFailure) {
    // Copied because the handler below runs later, when the caller's pointer may no longer be
    // valid. Null becomes an empty id.
    std::string product = productId ? productId : "";
    PD::debugLog("purchase cash product, %s", product.c_str());
    Json::Value body(Json::objectValue);
    body["market"] = g_market;
    body["deviceid"] = PD::getDeviceId();
    body["productid"] = product;
    std::string path = string_format("/c/%d/payment/reqsn", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [product, onFailure](Json::Value answer) {
            if (isTestMode())
                PD::debugLog("purchase cash product : %s, request sn result : %s", product.c_str(),
                             loggableJson(answer).c_str());
            std::string serial = jsonText(member(answer, "sn"), "");
            // Both pointers are valid only until this handler returns, so whoever keeps the texts
            // longer has to copy them.
            PD::purchaseCashProducts(product.c_str(), serial.c_str(), onFailure);
        },
        forwardFailure("purchaseCashProduct", onFailure));
}

void setPurchaseCashCallback(PurchaseResultCallback callback) {
    // The session is checked only at this moment. A callback refused here is not remembered, so it
    // has to be set again after login.
    if (g_loggedin) {
        PD::setPurchaseResultCallback(callback);
        return;
    }
    PD::debugLog("setPurchaseCashCallback failed, -705, login required");
    if (!callback) return;
    Json::Value result(Json::objectValue);
    // The code is a text here, not a number as in FailureCallback.
    result["code"] = "-705";
    result["msg"] = "login required";
    JsonString text(styled(result));
    // Queued so that the callback does not run inside this call; the lambda holds its own copies
    // of the callback and the text.
    pushCallback([callback, text] { callback(false, text); });
}

void getCashBalance(callback<void(int, int, int)> onSuccess, FailureCallback onFailure) {
    if (refuseLoggedOut("getCashBalance", onFailure)) return;
    Json::Value body(Json::objectValue);
    std::string path = string_format("/c/%d/cash/balance", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onSuccess](Json::Value answer) {
            if (onSuccess)
                onSuccess(jsonInt(member(answer, "paid"), 0), jsonInt(member(answer, "bonus"), 0),
                          jsonInt(member(answer, "free"), 0));
        },
        forwardFailure("getCashBalance", onFailure));
}

void getGifts(callback<void(JsonString)> onSuccess, FailureCallback onFailure) {
    if (refuseLoggedOut("getGifts", onFailure)) return;
    Json::Value body(Json::objectValue);
    std::string path = string_format("/c/%d/giftbox/get", g_gameId);
    HttpRequest::postRequestJSON(
        path.c_str(), body, true,
        [onSuccess](Json::Value answer) {
            // The answer is passed on as JSON text without being interpreted, so its layout is a
            // matter between server and scripts.
            if (onSuccess) onSuccess(JsonString(styled(answer)));
        },
        forwardFailure("getGifts", onFailure));
}

}  // namespace VornSDK
