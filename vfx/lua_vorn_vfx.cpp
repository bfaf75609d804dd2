// Lua face of VornVfx and VornVfxActionManager.
#include "engine/actions/action.h"
#include "engine/script/binding.h"
#include "vfx/vfx_bindings.h"
#include "vfx/vorn_vfx.h"
#include "vfx/vorn_vfx_action_manager.h"

namespace {

using namespace ve::lua;

// vfxWithFile(path [, play [, autoRemove]]): nil when the file does not load.
int vfxWithFile(lua_State* L) {
    const char* path = check<const char*>(L, 1);
    const bool play = optional(L, 2, false);
    const bool autoRemove = optional(L, 3, false);
    pushObject(L, VornVfx::vfxWithFile(path, play, autoRemove));
    return 1;
}

// vfx:initWithFile(path [, play [, autoRemove]]) -> boolean
int initWithFile(lua_State* L) {
    VornVfx* vfx = checkObject<VornVfx>(L, 1);
    const char* path = check<const char*>(L, 2);
    const bool play = optional(L, 3, false);
    const bool autoRemove = optional(L, 4, false);
    lua_pushboolean(L, vfx->initWithFile(path, play, autoRemove));
    return 1;
}

}  // namespace

void openVornVfxBindings(lua_State* L) {
    // play, reset, setRepeatForever and the loop handler come from VornEffectPlayer.
    Class<VornVfx, VornEffectPlayer>(L, "VornVfx")
        .staticFunction("vfxWithFile", vfxWithFile)
        .method("initWithFile", initWithFile)
        .method<&VornVfx::setColor>("setColor");

    Class<VornVfxActionManager>(L, "VornVfxActionManager")
        .staticFunction<&VornVfxActionManager::sharedManager>("sharedManager")
        .staticFunction<&VornVfxActionManager::purgeSharedManager>("purgeSharedManager")
        .method<&VornVfxActionManager::actionWithFile>("actionWithFile");
}
