#pragma once
#include <string>
#include <vector>

#include "character/character_quad.h"

// One line of a part's cut list (the PNG text "VORN_Atlas"): seven comma-separated integers.
struct CutListEntry {
    int layer = 0;     // layer id
    int x = 0, y = 0;  // top-left of the piece in the character's picture space
    int width = 0, height = 0;
    int atlasX = 0, atlasY = 0;  // top-left of the piece's pixels in the 512 x 512 atlas

    bool operator==(const CutListEntry& o) const {
        return layer == o.layer && x == o.x && y == o.y && width == o.width && height == o.height &&
               atlasX == o.atlasX && atlasY == o.atlasY;
    }
};

// Lines are separated by LF, fields by commas. Each field is read like atoi (leading blanks,
// an optional sign, digits; anything after them is ignored; no digits give 0), except that a
// number beyond the int range is clamped. A line with fewer than seven fields (an empty line,
// the empty line after a final LF) is skipped; fields after the seventh are ignored.
std::vector<CutListEntry> parseCutList(const std::string& text);

// The text form parseCutList reads back: one line per entry, no final LF.
std::string formatCutList(const std::vector<CutListEntry>& entries);

// The quad of a piece. Ordinary parts sit relative to the character's origin (75, 100 of
// picture space); effect pieces (slot 5) are centred on the origin and enlarged by
// (scaleX, scaleY). The texture rectangle is always the unscaled piece.
CharacterQuad partQuad(const CutListEntry& entry);
CharacterQuad effectQuad(const CutListEntry& entry, float scaleX, float scaleY);
