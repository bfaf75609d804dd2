#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/nodes/sprite.h"

// A coarse hit mask: one bit per 4 x 4 pixels of a picture, 1 for solid. Cell (cx, cy), rows
// counted from the top, is bit cx + width * cy, least significant bit of each byte first.
// Without bits every cell is solid.
struct SprHitTest {
    int m_width = 0;              // cells per row: (picture width + 1) >> 2
    int m_height = 0;             // rows: (picture height + 1) >> 2
    std::vector<uint8_t> m_bits;  // empty: every cell is solid

    // A mask for a picture of that size from its "VORN_HitTest" text: each byte carries seven
    // mask bits in its low bits (the top bit is ignored). An empty text leaves every cell solid.
    SprHitTest(int pictureWidth, int pictureHeight, const std::string& text);

    // Pixel (x, y) of the picture, y down from the top edge. Outside the grid: false. A cell
    // whose bit lies past the end of a short text is not solid.
    bool hitTest(int x, int y) const;
};

// A sprite that tells whether a point falls on a solid part of its picture, by the mask stored
// in the PNG's "VORN_HitTest" text. Each file's mask is decoded once (by full path) and shared
// by every sprite of that file for the life of the process.
class SpriteWithHitTest : public ve::Sprite {
public:
    // Null for a null path or a picture that does not load as PNG.
    static SpriteWithHitTest* spriteWithFile(const char* path);
    bool initWithFile(const char* path);

    // A point in world coordinates.
    bool hitTest(const ve::Vec2& point) const;
    const SprHitTest* getHitTest() const { return m_hitTest; }

    // The mask of each file loaded so far, by full path (entries are never removed).
    static const std::map<std::string, SprHitTest>& hitTestMap() { return ms_hitTestMap; }

protected:
    SpriteWithHitTest() = default;

private:
    const SprHitTest* m_hitTest = nullptr;  // shared, owned by the map

    static std::map<std::string, SprHitTest> ms_hitTestMap;  // entries never move nor go
};
