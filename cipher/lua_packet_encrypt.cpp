#include "cipher/lua_packet_encrypt.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "cipher/packet_encrypter.h"
#include "engine/script/functions.h"

namespace {

// A Lua number to the 32-bit key state, wrapping like a signed 32-bit conversion. A plain
// cast of a double outside the int range is undefined, and script literals such as
// 0xDEADBEEF are larger than INT32_MAX.
uint32_t keyFromNumber(double n) {
    if (!std::isfinite(n)) return 0;
    double wrapped = std::fmod(std::trunc(n), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

std::pair<double, std::string> PacketEncrypt(double keyNumber, const std::string& message) {
    uint32_t key = keyFromNumber(keyNumber);
    std::string out(message.size(), '\0');
    PacketEncrypter::encrypt(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(message.data()),
                             message.size(), &key);
    const int64_t asSigned = key >= 0x80000000u ? static_cast<int64_t>(key) - 0x100000000LL : key;
    return {static_cast<double>(asSigned), out};
}

}  // namespace

void OpenPacketEncrypt(lua_State* L) {
    ve::lua::Functions::globals(L, ve::lua::Arguments::kNoValues).function<&PacketEncrypt>("PacketEncrypt");
}
