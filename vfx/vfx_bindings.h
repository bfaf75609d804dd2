#pragma once
#include "engine/script/lua.h"

// Each class's binding lives beside it; RegisterVfxBindings opens them all.
void openEffectPlayerBindings(lua_State* L);  // vfx/lua_effect_player.cpp: VornEffectPlayer (play, loops)
void openVornVfxBindings(lua_State* L);       // vfx/lua_vorn_vfx.cpp: VornVfx, VornVfxActionManager
void openVfxDelegateBindings(lua_State* L);   // vfx/lua_vfx_delegate.cpp: VfxDelegate
void openAniNodeBindings(lua_State* L);       // vfx/lua_ani_node.cpp: AniNode, SetPropsAction
void openGlowBindings(lua_State* L);          // vfx/lua_glow.cpp: Glow, Mask
