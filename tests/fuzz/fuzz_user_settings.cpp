// The user settings file: any bytes decode without a crash, and whatever decodes encodes to a
// text that decodes to the same entries (so a flush never loses what was read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/files/user_settings.h"

namespace {

bool same(const ve::UserSettings::Entry& a, const ve::UserSettings::Entry& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case 'b': return a.boolean == b.boolean;
        case 'i': return a.integer == b.integer;
        case 'n':
            return std::memcmp(&a.number, &b.number, sizeof a.number) == 0 ||
                   (a.number != a.number && b.number != b.number);
        default: return a.text == b.text;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ve::UserSettings::Entries entries = ve::UserSettings::decode(text);
    int skipped = -1;
    const ve::UserSettings::Entries again = ve::UserSettings::decode(ve::UserSettings::encode(entries), &skipped);
    if (skipped != 0 || again.size() != entries.size()) std::abort();
    for (const auto& [key, entry] : entries) {
        auto it = again.find(key);
        if (it == again.end() || !same(entry, it->second)) std::abort();
    }
    return 0;
}
