#pragma once

// Where each part slot's pixels go in a character atlas: a 512 x 512 texture divided into six
// areas. A part image is copied with its top-left corner at its slot's spot, so the cut lists
// of part files give positions in this layout.
struct AtlasArea {
    int x, y, width, height;
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
};

constexpr int kAtlasSize = 512;
constexpr int kAtlasSlotCount = 6;
constexpr int kEffectSlot = 5;  // always holds the part "effect"

constexpr AtlasArea kAtlasSlotAreas[kAtlasSlotCount] = {
    {370, 0, 142, 256},    // 0
    {0, 256, 256, 256},    // 1
    {0, 0, 307, 256},      // 2
    {307, 0, 63, 256},     // 3
    {256, 256, 256, 112},  // 4
    {256, 368, 256, 144},  // 5: effect pictures
};

// Picture space (where cut lists place pieces, y down) has the character's origin here.
constexpr int kPictureOriginX = 75;
constexpr int kPictureOriginY = 100;
