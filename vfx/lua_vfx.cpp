#include "vfx/lua_vfx.h"

#include "engine/script/script_engine.h"
#include "touch/lua_touch.h"
#include "vfx/vfx_bindings.h"

namespace {

void openVfxBindings(lua_State* L) {
    openAniNodeBindings(L);
    openEffectPlayerBindings(L);  // the base of VornVfx and VfxDelegate
    openVornVfxBindings(L);
    openVfxDelegateBindings(L);
    openGlowBindings(L);
}

}  // namespace

void RegisterVfxBindings() {
    RegisterTouchBindings();  // VornTouchHandler, the delegate's part
    ve::ScriptEngine::addBindings(&openVfxBindings);
}
