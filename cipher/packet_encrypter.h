#pragma once
#include <cstddef>
#include <cstdint>

// The byte cipher the game's network messages travel in. Both ends run the same key
// evolution over the plaintext, so they stay in step message after message; the table and
// the starting key below are shared with the server (docs/packet-cipher.md).

// A permutation of 0..255.
extern const uint8_t kMorphTable[256];

// The key state used when a caller passes none.
constexpr uint32_t kDefaultPacketKey = 0x9E3779B9u;

// One step of the key evolution with one plaintext byte. `key` must not be null.
void MorphKey(uint32_t* key, uint8_t byte);

// Every operation takes the key state by pointer and leaves the evolved state there; with a
// null pointer it starts from kDefaultPacketKey in a copy of its own. dst may equal src.
class PacketEncrypter {
public:
    static void encrypt(uint8_t* dst, const uint8_t* src, size_t len, uint32_t* key);
    static void decrypt(uint8_t* dst, const uint8_t* src, size_t len, uint32_t* key);
    // The key state after evolving it over the bytes, without producing output.
    static uint32_t calcHash(const uint8_t* data, size_t len, uint32_t* key);
};
