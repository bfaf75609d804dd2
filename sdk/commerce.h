#pragma once
// The cash shop: the product list, from the server and completed by the store (the Java payment
// class). Game thread only; results arrive through the callback queue.
#include "sdk/sdk_types.h"

namespace VornSDK {

// The server's list for the market and the device's country, as the store completed it.
// Store failures arrive as (code, message, "{}").
void getCashProducts(callback<void(JsonString)> onSuccess, FailureCallback onFailure);

}  // namespace VornSDK
