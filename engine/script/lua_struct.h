#pragma once
#include "engine/script/lua.h"

// The "struct" module: binary packing of numbers and strings.
//   struct.pack(fmt, ...) -> string
//   struct.unpack(fmt, s [, i]) -> values..., next position
//   struct.size(fmt) -> number of bytes
// Format: ">" big endian, "<" little endian, "![n]" maximum alignment (native without n),
// "x" a zero byte, "b"/"B" char, "h"/"H" short, "l"/"L" long, "T" size_t, "i[n]"/"I[n]"
// integers of n bytes (int by default), "c[n]" n chars (pack: c0 takes the whole string;
// unpack: c0 takes the previous number read as length), "s" zero-terminated string,
// "f" float, "d" double, " " ignored. Upper-case letters are unsigned.
extern "C" int luaopen_struct(lua_State* L);
