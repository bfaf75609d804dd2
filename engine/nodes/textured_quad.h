#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/geometry.h"

namespace ve {

// One vertex as the fixed-function arrays read it, interleaved: position, colour, texcoord.
struct TexturedVertex {
    float x = 0, y = 0, z = 0;
    Color4B color;
    float u = 0, v = 0;
};
static_assert(sizeof(TexturedVertex) == 24, "GL strides assume a packed 24-byte vertex");

// Corner order top-left, bottom-left, top-right, bottom-right: one triangle strip, or the
// triangles (0, 1, 2) and (3, 2, 1) in a batch.
struct TexturedQuad {
    TexturedVertex tl, bl, tr, br;
};

// Grows `indices` to hold the two triangles of `quads` quads of consecutive vertices (six
// 16-bit indices each); the quads it already holds stay as they are.
void growQuadIndices(std::vector<uint16_t>& indices, size_t quads);

}  // namespace ve
