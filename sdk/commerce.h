#pragma once
// The cash shop: the product list (from the server, completed by the store, the Java payment
// class), purchases (a serial from the server first, then the store), the purchase results, the
// cash balance and the gift box. Game thread only; results arrive through the callback queue.
#include "sdk/sdk_types.h"

namespace VornSDK {

// Per purchase that ends: true and the store's result text, or false and its text.
using PurchaseResultCallback = callback<void(bool, JsonString)>;

// The server's list for the market and the device's country, as the store completed it.
// Store failures arrive as (code, message, "{}").
void getCashProducts(callback<void(JsonString)> onSuccess, FailureCallback onFailure);
// Asks the server for a serial ("sn"), then starts the store purchase with it. A failed serial
// request never reaches the store. The outcome arrives through the purchase-result callback;
// onFailure hears of the serial request and of a store that cannot start.
void purchaseCashProduct(const char* productId, FailureCallback onFailure);
// Logged in: the store calls `callback` for every purchase that ends (the last one installed
// wins). Logged out: one queued call with false and {"code": "-705", "msg": "login required"}.
void setPurchaseCashCallback(PurchaseResultCallback callback);
// Paid, bonus and free cash (0 where the answer has none). Needs a session.
void getCashBalance(callback<void(int, int, int)> onSuccess, FailureCallback onFailure);
// The server's whole gift-box answer. Needs a session.
void getGifts(callback<void(JsonString)> onSuccess, FailureCallback onFailure);

}  // namespace VornSDK
