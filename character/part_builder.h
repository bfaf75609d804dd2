#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "character/cut_list.h"

// Builds part images: pieces of several layers laid into one slot's area of the atlas layout,
// with the cut list that tells the part loader where each piece is. Used by vorn-charpack.

struct PartPiece {
    std::string label;  // how messages name the piece
    int layer = 0;      // layer id
    int x = 0, y = 0;   // top-left in the character's picture space
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // 8-bit RGBA, straight alpha, rows top first
};

struct PartLayoutOptions {
    int padding = 1;        // transparent texels between pieces, so filtering does not bleed
    bool fullArea = false;  // the image covers the whole slot area, not just the placed pieces
};

struct PartImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<CutListEntry> cuts;  // in the order of the pieces
};

// Packs the pieces in shelves (tallest first) from the area's top-left corner; the image is
// copied to the slot's spot, so cut-list atlas positions are the spot plus the place in the
// image. False, with the reason naming the piece, when a piece does not fit.
bool buildPartImage(int slot, const std::vector<PartPiece>& pieces, const PartLayoutOptions& options, PartImage& out,
                    std::string& error);

// The PNG the game reads: RGBA, "VORN_DesiredFormat" = "RGBA4444", "VORN_Atlas" = the cut list.
bool encodePartPng(const PartImage& image, std::vector<uint8_t>& png, std::string& error);
