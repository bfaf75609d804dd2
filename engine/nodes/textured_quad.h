#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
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

// Texture coordinates of the corners: u from left to right, v from top to bottom, each pair
// swapped when its flip is on.
inline void setQuadTexCoords(TexturedQuad& quad, float left, float top, float right, float bottom, bool flipX,
                             bool flipY) {
    if (flipX) std::swap(left, right);
    if (flipY) std::swap(top, bottom);
    quad.tl.u = left, quad.tl.v = top;
    quad.bl.u = left, quad.bl.v = bottom;
    quad.tr.u = right, quad.tr.v = top;
    quad.br.u = right, quad.br.v = bottom;
}

}  // namespace ve
