/*
 * Packs Lua values into binary strings and reads them back as a format string directs. Packing,
 * unpacking and measuring share one loop: nextOption walks the format, applies settings to the
 * Format state and hands out a data option with its size, then paddingBefore gives the gap for the
 * running offset. Offsets count from the start of the whole string, so unpacking finds the fields
 * only with the byte order and alignment settings used for packing.
 */
#include "engine/script/lua_struct.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/script/functions.h"

// Everything here raises Lua errors with longjmp: no C++ object with a destructor lives
// in these functions; strings are built with luaL_Buffer.

namespace {

constexpr bool kNativeLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr size_t kNativeMaxAlign = alignof(double);
constexpr size_t kMaxIntegerSize = 32;  // the format's limit; Lua numbers carry at most 8 bytes of it
constexpr size_t kValueBytes = 8;       // what a value holds: wider fields are extended on pack, cut on unpack

// Parsing state: p moves forward through the format, while little and maxAlign hold until a later
// setting changes them.
struct Format {
    const char* p;
    bool little = kNativeLittle;
    size_t maxAlign = 1;  // no padding unless the format asks for it
};

// Reads the digits at f.p and moves past them. With no digit there it consumes nothing and gives
// the fallback, so "i" is an int and "i3" takes three bytes.
size_t readCount(lua_State* L, Format& f, size_t fallback) {
    if (*f.p < '0' || *f.p > '9') return fallback;
    size_t n = 0;
    while (*f.p >= '0' && *f.p <= '9') {
        // Tested before multiplying: up to this bound n * 10 + 9 still fits in size_t.
        if (n > (SIZE_MAX - 9) / 10) luaL_error(L, "number in format too large");
        n = n * 10 + static_cast<size_t>(*f.p++ - '0');
    }
    return n;
}

// A size of 0, from 's' or "c0", means that the length comes from the argument or the data; the
// callers settle it.
size_t optionSize(lua_State* L, char option, Format& f) {
    switch (option) {
        case 'x':
        case 'b':
        case 'B': return 1;
        case 'h':
        case 'H': return sizeof(short);
        case 'l':
        case 'L': return sizeof(long);
        case 'T': return sizeof(size_t);
        case 'f': return sizeof(float);
        case 'd': return sizeof(double);
        case 'i':
        case 'I': {
            size_t n = readCount(L, f, sizeof(int));
            if (n == 0 || n > kMaxIntegerSize)
                luaL_error(L, "integer size %d not in 1..%d", static_cast<int>(n), static_cast<int>(kMaxIntegerSize));
            return n;
        }
        case 'c': return readCount(L, f, 1);
        case 's': return 0;
        default: luaL_error(L, "invalid format option '%c'", option); return 0;
    }
}

// The next option that stands for data; settings (endianness, alignment, spaces) are
// applied on the way. False at the end of the format.
bool nextOption(lua_State* L, Format& f, char* option, size_t* size) {
    for (;;) {
        char c = *f.p;
        if (c == '\0') return false;
        ++f.p;
        switch (c) {
            case ' ': break;
            case '<': f.little = true; break;
            case '>': f.little = false; break;
            case '!': {
                size_t a = readCount(L, f, kNativeMaxAlign);
                // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4 and raises the
                // error. Zero would pass that test, so it is refused separately.
                if (a == 0 || (a & (a - 1)) != 0)
                    luaL_error(L, "alignment %d is not a power of 2", static_cast<int>(a));
                f.maxAlign = a;
                break;
            }
            default:
                *option = c;
                *size = optionSize(L, c, f);
                return true;
        }
    }
}

// Zero bytes before a field so that it starts at a multiple of its alignment: its size,
// at most the maximum alignment, rounded down to a power of two.
size_t paddingBefore(const Format& f, char option, size_t size, size_t offset) {
    if (option == 'c' || option == 's' || option == 'x' || size <= 1 || f.maxAlign <= 1) return 0;
    // The loop below clears the lowest set bit until one is left: size 6 under "!8" aligns to 4.
    size_t a = size < f.maxAlign ? size : f.maxAlign;
    while ((a & (a - 1)) != 0) a &= a - 1;
    // With a = 4 and offset 5 this is (4 - 1) & 3 = 3 zero bytes, so the field starts at 8. The
    // outer mask turns a full step of 4 into 0 when the offset is already aligned.
    return (a - (offset & (a - 1))) & (a - 1);
}

// strchr would also match the terminating zero, but nextOption ends on that character and never
// hands it out.
bool isInteger(char option) { return std::strchr("bBhHlLTiI", option) != nullptr; }
bool isSigned(char option) { return option == 'b' || option == 'h' || option == 'l' || option == 'i'; }

// With little false the bytes go out last to first. readBytes mirrors this, so the same flag on
// both sides restores the array.
void addBytes(luaL_Buffer* b, const unsigned char* bytes, size_t n, bool little) {
    for (size_t i = 0; i < n; ++i) luaL_addchar(b, static_cast<char>(bytes[little ? i : n - 1 - i]));
}

void readBytes(unsigned char* out, const char* data, size_t n, bool little) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(data[little ? i : n - 1 - i]);
}

// Bytes past the eighth are the sign's ('i', a negative value) or zeros.
void packInteger(lua_State* L, luaL_Buffer* b, int arg, size_t size, bool little, bool isSignedValue) {
    lua_Number n = luaL_checknumber(L, arg);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The bounds are those of int64_t below and uint64_t above.
    if (!(n >= -9223372036854775808.0 && n < 18446744073709551616.0)) luaL_argerror(L, arg, "number out of range");
    // Negative numbers go through int64_t because converting a negative double straight to an
    // unsigned type is undefined.
    uint64_t v = n < 0 ? static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
    const unsigned char extension = isSignedValue && n < 0 ? 0xff : 0x00;
    unsigned char bytes[kMaxIntegerSize];
    // Fields narrower than the value keep its low bytes without an error: 300 packed as "B"
    // becomes 44.
    for (size_t i = 0; i < size; ++i)  // least significant first
        bytes[i] = i < kValueBytes ? static_cast<unsigned char>(v >> (8 * i)) : extension;
    addBytes(b, bytes, size, little);
}

// Only the low eight bytes of a wider field count.
lua_Number unpackInteger(const char* data, size_t size, bool little, bool isSignedValue) {
    unsigned char bytes[kMaxIntegerSize];
    // The whole field is put in order before it is cut, since in big endian data the low bytes
    // come last.
    readBytes(bytes, data, size, little);
    if (size > kValueBytes) size = kValueBytes;
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    if (!isSignedValue) return static_cast<lua_Number>(v);
    if (size < kValueBytes) {
        // Sign extension for narrow fields: the byte 0xfe with size 1 has sign bit 0x80 set, the
        // mask fills the bits above 0xff, and the result is -2. A field of 8 bytes skips this, as
        // its top bit is already the sign.
        uint64_t sign = uint64_t{1} << (8 * size - 1);
        if (v & sign) v |= ~((sign << 1) - 1);
    }
    return static_cast<lua_Number>(static_cast<int64_t>(v));
}

// Floating-point bytes are taken in native order and turned around for the other one.
template <class F>
void packFloat(lua_State* L, luaL_Buffer* b, int arg, bool little) {
    F value = static_cast<F>(luaL_checknumber(L, arg));
    unsigned char bytes[sizeof(F)];
    std::memcpy(bytes, &value, sizeof(F));
    // The flag means "keep the order" here: bytes are reversed only when the requested order
    // differs from the native one.
    addBytes(b, bytes, sizeof(F), little == kNativeLittle);
}

template <class F>
lua_Number unpackFloat(const char* data, bool little) {
    unsigned char bytes[sizeof(F)];
    readBytes(bytes, data, sizeof(F), little == kNativeLittle);
    F value;
    std::memcpy(&value, bytes, sizeof(F));
    return static_cast<lua_Number>(value);
}

int structPack(lua_State* L) {
    Format f{luaL_checkstring(L, 1)};
    int arg = 2;
    size_t total = 0;
    luaL_Buffer b;
    // The buffer may keep partial strings on the Lua stack, so arguments are read by their
    // absolute index and never relative to the top.
    luaL_buffinit(L, &b);
    char option = 0;
    size_t size = 0;
    while (nextOption(L, f, &option, &size)) {
        size_t pad = paddingBefore(f, option, size, total);
        for (size_t i = 0; i < pad; ++i) luaL_addchar(&b, '\0');
        total += pad;
        if (option == 'x') {
            luaL_addchar(&b, '\0');
        } else if (isInteger(option)) {
            packInteger(L, &b, arg++, size, f.little, isSigned(option));
        } else if (option == 'f') {
            packFloat<float>(L, &b, arg++, f.little);
        } else if (option == 'd') {
            packFloat<double>(L, &b, arg++, f.little);
        } else if (option == 'c') {
            size_t len = 0;
            const char* s = luaL_checklstring(L, arg, &len);
            // "c0" takes the whole string; with a count, a longer string is cut to that count.
            if (size == 0) size = len;
            luaL_argcheck(L, len >= size, arg, "string too short");
            luaL_addlstring(&b, s, size);
            ++arg;
        } else {  // 's'
            size_t len = 0;
            const char* s = luaL_checklstring(L, arg, &len);
            luaL_argcheck(L, std::strlen(s) == len, arg, "string contains zeros");
            // Lua keeps a zero byte after a string's contents, so len + 1 copies the terminator
            // along.
            luaL_addlstring(&b, s, len + 1);
            size = len + 1;
            ++arg;
        }
        // size must be the length actually written by now, since the padding of later fields
        // depends on total.
        total += size;
    }
    luaL_pushresult(&b);
    return 1;
}

int structUnpack(lua_State* L) {
    Format f{luaL_checkstring(L, 1)};
    size_t length = 0;
    const char* data = luaL_checklstring(L, 2, &length);
    lua_Integer start = luaL_optinteger(L, 3, 1);
    luaL_argcheck(L, start >= 1, 3, "offset must be 1 or greater");
    // Lua positions start at 1, pos at 0.
    size_t pos = static_cast<size_t>(start) - 1;
    int results = 0;
    char option = 0;
    size_t size = 0;
    auto need = [&](size_t n) {
        // pos is compared first because length - pos would wrap around if pos were larger.
        // Subtracting also avoids the overflow that pos + n could have with a huge count.
        if (pos > length || n > length - pos) luaL_argerror(L, 2, "data string too short");
    };
    while (nextOption(L, f, &option, &size)) {
        pos += paddingBefore(f, option, size, pos);
        // Room for this field's result and for the final position.
        luaL_checkstack(L, 2, "too many results");
        if (option == 'x') {
            need(1);
            pos += 1;
            continue;
        }
        if (isInteger(option)) {
            need(size);
            lua_pushnumber(L, unpackInteger(data + pos, size, f.little, isSigned(option)));
        } else if (option == 'f') {
            need(size);
            lua_pushnumber(L, unpackFloat<float>(data + pos, f.little));
        } else if (option == 'd') {
            need(size);
            lua_pushnumber(L, unpackFloat<double>(data + pos, f.little));
        } else if (option == 'c') {
            if (size == 0) {  // the length is the number read just before, which it replaces
                // Without a result so far, the top of the stack is one of the caller's arguments
                // and must not be taken as a length. For "Bc0" on the bytes 3, 'a', 'b', 'c', the
                // 3 is popped and the results are "abc" and 5.
                if (results == 0 || !lua_isnumber(L, -1))
                    luaL_error(L, "format 'c0' needs a previous number as length");
                lua_Number n = lua_tonumber(L, -1);
                if (n < 0 || n != static_cast<lua_Number>(static_cast<size_t>(n)))
                    luaL_error(L, "format 'c0' has an invalid length");
                size = static_cast<size_t>(n);
                lua_pop(L, 1);
                --results;
            }
            need(size);
            lua_pushlstring(L, data + pos, size);
        } else {  // 's'
            // Ensures pos <= length, so that the search length below cannot wrap around.
            need(0);
            const void* end = std::memchr(data + pos, '\0', length - pos);
            if (!end) luaL_argerror(L, 2, "unfinished string in data");
            size = static_cast<size_t>(static_cast<const char*>(end) - (data + pos));
            lua_pushlstring(L, data + pos, size);
            // Steps over the terminator, which is not part of the result.
            size += 1;
        }
        ++results;
        pos += size;
    }
    // Position of the first unread byte, counted from 1, so it can be passed as the third argument
    // of the next call.
    lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
    return results + 1;
}

int structSize(lua_State* L) {
    Format f{luaL_checkstring(L, 1)};
    size_t total = 0;
    char option = 0;
    size_t size = 0;
    while (nextOption(L, f, &option, &size)) {
        if (option == 's' || (option == 'c' && size == 0))
            luaL_argerror(L, 1, "options 's' and 'c0' have no fixed size");
        // "!4Bi4" gives 1, then 3 of padding and 4 of data: 8. Without "!4" it is 5.
        total += paddingBefore(f, option, size, total) + size;
    }
    lua_pushnumber(L, static_cast<lua_Number>(total));
    return 1;
}

}  // namespace

extern "C" int luaopen_struct(lua_State* L) {
    ve::lua::Functions::module(L, "struct")
        .function("pack", &structPack)
        .function("unpack", &structUnpack)
        .function("size", &structSize);
    return 1;  // the module's table
}
