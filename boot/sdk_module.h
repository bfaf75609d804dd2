#pragma once
#include "engine/script/lua.h"

// Opens the publisher SDK's script module ("VornSDK") in a new state.
void OpenSdkModule(lua_State* L);
