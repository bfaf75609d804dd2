// Property lists come from the package and from patched downloads: any bytes must give a
// value or a failure, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/property_list.h"

namespace {
// Walks the tree so every accessor runs on what the parser built.
size_t visit(const ve::PlistValue& v) {
    size_t n = 1 + v.asString().size() + v.bytes().size();
    (void)v.asDouble();
    (void)v.asInt();
    (void)v.asBool();
    for (const auto& key : v.keys()) n += v.get(key).isNull() ? 0 : 1;
    for (const auto& item : v.items()) n += visit(item);
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ve::PlistValue value;
    std::string error;
    if (ve::parsePropertyList(reinterpret_cast<const char*>(data), size, value, &error)) {
        visit(value);
    } else if (error.empty()) {
        __builtin_trap();  // a failure always says why
    }
    return 0;
}
