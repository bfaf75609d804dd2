#pragma once
// Client-data crypto and Base64. Self-contained (OpenSSL and the build settings only), so the
// client-data tool links the same code.
#include <cstdint>
#include <string>
#include <vector>

namespace VornSDK {

using ByteVector = std::vector<unsigned char>;

// The 24-byte client-data key of the build settings (K1 K2 K3).
ByteVector clientDataKey();

// Triple DES (keying option 1) ECB decryption of the client data with the build's key. Only
// whole blocks are decrypted; the last plain byte n says how many trailing bytes are padding,
// which are dropped. An n larger than the decrypted length gives an empty result.
ByteVector decryptData(const void* data, unsigned length);
ByteVector decryptData(const void* data, unsigned length, const ByteVector& key);

// The inverse, for the tooling: pads with n bytes of value n (1 to 8) to whole blocks.
ByteVector encryptData(const void* data, unsigned length, const ByteVector& key);

// Standard Base64 (RFC 4648), no line breaks.
std::string base64_encode(const ByteVector& bytes);
// Never fails: characters outside the alphabet decode as 'A' would, and "=" in the third or
// fourth place of a group ends the output.
ByteVector base64_decode(const std::string& text);

// Bytes from hex digits; empty when the text is not an even run of hex digits.
ByteVector hexToBytes(const std::string& hex);

}  // namespace VornSDK
