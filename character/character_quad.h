#pragma once

// One corner of a layer picture: vertex position, then texture coordinates as fractions of
// the 512 x 512 atlas. The layout (four packed floats) is what the GL arrays read.
struct QuadCorner {
    float x = 0, y = 0;
    float u = 0, v = 0;
};

// One layer picture, drawn as the triangles (first, second, third) and (fourth, third, second).
// In picture space (y down) first is the top-left corner, second top-right, third bottom-left,
// fourth bottom-right.
struct CharacterQuad {
    QuadCorner first, second, third, fourth;

    QuadCorner* corners() { return &first; }
    const QuadCorner* corners() const { return &first; }
};

static_assert(sizeof(QuadCorner) == 16, "the draw uses a 16-byte stride");
static_assert(sizeof(CharacterQuad) == 4 * sizeof(QuadCorner), "corners are packed");
