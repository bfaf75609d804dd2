/*
 * Runs the binding openers one after another on a single Lua state, so that base classes are
 * registered before the classes described from them.
 */
#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openEngineBindings(lua_State* L) {
    openNodeBindings(L);
    openTextureBindings(L);
    openSpriteBindings(L);
    openLayerBindings(L);
    openTextLabelBindings(L);
    openRenderTextureBindings(L);
    // Opened ahead of the other action groups: until a base is registered its ClassInfo has depth
    // INT_MAX and null ancestors, nothing a derived class could build on.
    openActionBindings(L);
    openInstantActionBindings(L);
    openIntervalActionBindings(L);
    openEaseActionBindings(L);
    openDirectorBindings(L);
    openApplicationBindings(L);
    openSchedulerBindings(L);
    openFileUtilsBindings(L);
    openUserSettingsBindings(L);
    openAudioBindings(L);
    openProtocolBindings(L);
    openInputBindings(L);
}

}  // namespace ve::lua
