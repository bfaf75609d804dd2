// Lua face of what effect nodes and the effect delegate share.
#include "engine/script/binding.h"
#include "engine/script/script_engine.h"
#include "vfx/effect_player.h"
#include "vfx/vfx_bindings.h"

namespace {

using namespace ve::lua;

// registerLoopHandler(function(tag)): another call replaces the function.
int registerLoopHandler(lua_State* L) {
    VornEffectPlayer* player = checkObject<VornEffectPlayer>(L, 1);
    // The type is checked before the function is taken from the stack and handed to the player.
    if (!lua_isfunction(L, 2)) argError(L, 2, "function");
    player->registerLoopHandler(ve::ScriptHandler::fromStack(L, 2));
    return 0;
}

}  // namespace

// Binds no static function, so scripts get a player only through a class that names this one as
// its base.
void openEffectPlayerBindings(lua_State* L) {
    Class<VornEffectPlayer, ve::Node>(L, "VornEffectPlayer")
        .method<&VornEffectPlayer::play>("play")
        .method<&VornEffectPlayer::reset>("reset")
        .method<&VornEffectPlayer::step>("step")
        .method<&VornEffectPlayer::setRepeatForever>("setRepeatForever")
        .method("registerLoopHandler", registerLoopHandler)
        .method<&VornEffectPlayer::unregisterLoopHandler>("unregisterLoopHandler")
        .method<&VornEffectPlayer::getDuration>("getDuration");
}
