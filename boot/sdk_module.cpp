#include "boot/sdk_module.h"

// Until the SDK's own module lands: the table scripts drain every frame, doing nothing.
namespace {
int UpdateCallbacks(lua_State*) { return 0; }
}  // namespace

void OpenSdkModule(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, &UpdateCallbacks);
    lua_setfield(L, -2, "updateCallbacks");
    lua_setglobal(L, "VornSDK");
}
