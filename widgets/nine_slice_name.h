#pragma once
#include <string>

// Image file names that ask for a nine-slice sprite: base.X.Y.W.H.WORD.EXT, for example
// btn_ok.12.10.8.6.stretch.png, where (X, Y, W, H) is the centre rectangle in image
// coordinates and WORD is "repeat" (tiled edges) or anything else made of the letters of
// "stretch" and "repeat" (stretched edges).
struct NineSliceName {
    static constexpr size_t kMaxField = 255;  // longest base, word or extension accepted

    std::string base;
    int x = 0, y = 0, w = 0, h = 0;
    std::string word;
    std::string extension;

    bool stretch() const { return word != "repeat"; }
};

// Reads a file name (without directories) the way the pattern
// "%[^.].%d.%d.%d.%d.%[stretch|repeat].%s" does, with every text field bounded by
// kMaxField characters and numbers that do not fit an int refused. Fills `out` and answers
// true only when all seven fields were read.
bool parseNineSliceName(const std::string& fileName, NineSliceName* out);

// The file name part of a path (after the last '/' or '\'), lowercased (ASCII).
std::string lowercaseFileName(const std::string& path);
