// Lua face of VfxDelegate.
#include <string>

#include "engine/script/binding.h"
#include "touch/vorn_touch_handler.h"
#include "vfx/vfx_bindings.h"
#include "vfx/vfx_delegate.h"

namespace {

using namespace ve::lua;

// initWithFile(path [, mode = 0]) -> boolean
int initWithFile(lua_State* L) {
    VfxDelegate* d = checkObject<VfxDelegate>(L, 1);
    const char* path = check<const char*>(L, 2);
    const int mode = static_cast<int>(optional<lua_Number>(L, 3, 0));
    lua_pushboolean(L, d->initWithFile(path, mode));
    return 1;
}

// addChild(node, name) binds the node by its name; addChild(node [, z [, tag]]) is Node's.
int addChild(lua_State* L) {
    VfxDelegate* d = checkObject<VfxDelegate>(L, 1);
    ve::Node* child = checkObject<ve::Node>(L, 2);
    if (lua_type(L, 3) == LUA_TSTRING) {
        d->addChild(child, check<std::string>(L, 3));
    } else if (lua_isnoneornil(L, 3)) {
        d->addChild(child);
    } else {
        const int z = static_cast<int>(checkNumber(L, 3));
        if (lua_isnoneornil(L, 4))
            d->addChild(child, z);
        else
            d->addChild(child, z, static_cast<int>(checkNumber(L, 4)));
    }
    return 0;
}

}  // namespace

void openVfxDelegateBindings(lua_State* L) {
    // play, reset, setRepeatForever and the loop handler come from VornEffectPlayer.
    Class<VfxDelegate, VornEffectPlayer>(L, "VfxDelegate")
        .staticFunction<&VfxDelegate::vfxDelegateWithFile>("vfxDelegateWithFile")
        .method("initWithFile", initWithFile)
        .method("addChild", addChild)
        .part<VornTouchHandler>("__VornTouchHandler__");
}
