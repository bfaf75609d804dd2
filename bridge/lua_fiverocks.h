#pragma once
#include <lua.hpp>

// Opens the "fiverocks" module (also left on the stack).
extern "C" int luaopen_fiverocks(lua_State* L);
