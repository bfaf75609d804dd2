#pragma once
struct lua_State;

// Creates the global table VornSDK, the reference table of callback functions and the prelude
// tables VornAuthType and VornAuthInfo. Returns the status of loading or running the prelude
// (0 when all went well).
int luaopen_vornpublishsdk(lua_State* L);
