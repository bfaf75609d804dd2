#pragma once
#include "engine/script/lua.h"

namespace ve::lua {

// The engine's classes, opened in every script engine (base classes first).
// Each binding lives beside its class, so whoever changes one sees the other.
void openEngineBindings(lua_State* L);

void openNodeBindings(lua_State* L);       // engine/nodes/lua_node.cpp: Node, Scene
void openActionBindings(lua_State* L);     // engine/actions/lua_action.cpp: Action, FiniteTimeAction
void openDirectorBindings(lua_State* L);   // engine/app/lua_director.cpp: Director and its constants
void openFileUtilsBindings(lua_State* L);  // engine/files/lua_file_utils.cpp: FileUtils

}  // namespace ve::lua
