// Cut lists (the "VORN_Atlas" text of part images): any text reads without undefined
// behaviour, and what was read formats back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "character/cut_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<CutListEntry> entries = parseCutList(text);
    for (const CutListEntry& e : entries) {
        (void)partQuad(e);
        (void)effectQuad(e, 16.0f, 1.0f);
    }
    if (parseCutList(formatCutList(entries)) != entries) std::abort();
    return 0;
}
