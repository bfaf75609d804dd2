#pragma once
// The interpreter's C interface, in one place. Lua 5.1 is a C library linked dynamically
// (liblua5.1.so.0): its C modules expect its symbols in the process.
#include <lua.hpp>
