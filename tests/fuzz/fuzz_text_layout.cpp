// Text from outside (a server, a player's name) laid out and drawn: UTF-8 decoding, shaping,
// line breaking and rasterizing must take any bytes. The first byte picks the width to wrap at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/textures/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const float width = static_cast<float>(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const ve::TextLayout layout = ve::layoutText(text, "", 16, width);
    // At most one character per byte; lines in order, inside the text.
    if (layout.text.size() > text.size()) std::abort();
    size_t previousEnd = 0;
    for (const ve::TextLine& line : layout.lines) {
        if (line.begin < previousEnd || line.end < line.begin || line.end > layout.text.size()) std::abort();
        previousEnd = line.end;
    }
    const int w = static_cast<int>(layout.width) + 1, h = layout.height();
    if (w <= 2048 && h <= 2048)
        ve::rasterizeText(layout, w, h, ve::TextAlignment::kCenter, ve::VerticalTextAlignment::kTop);
    return 0;
}
