#pragma once

struct lua_State;

// Sets the script global "PacketEncrypt"(key, message) -> newKey, cipherText.
// key: the key state as a number, taken modulo 2^32 (so the signed values it returns come
// back unchanged); message: a string of any bytes. Returns the evolved key state as a signed
// 32-bit number and a cipher text of the same length. Bad arguments give no values.
void OpenPacketEncrypt(lua_State* L);
