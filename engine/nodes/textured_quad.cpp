/*
 * Extends an index list so that consecutive four-vertex quads can be drawn as triangles.
 */
#include "engine/nodes/textured_quad.h"

namespace ve {

void growQuadIndices(std::vector<uint16_t>& indices, size_t quads) {
    const size_t old = indices.size() / 6;
    if (quads <= old) return;
    indices.resize(quads * 6);
    for (size_t k = old; k < quads; ++k) {
        // Quad 2 starts at vertex 8 and gives 8, 9, 10 and 11, 10, 9. Sixteen bits suffice up to
        // quad 16383.
        const auto base = static_cast<uint16_t>(k * 4);
        uint16_t* idx = &indices[k * 6];
        idx[0] = base;
        idx[1] = static_cast<uint16_t>(base + 1);
        idx[2] = static_cast<uint16_t>(base + 2);
        idx[3] = static_cast<uint16_t>(base + 3);
        idx[4] = static_cast<uint16_t>(base + 2);
        idx[5] = static_cast<uint16_t>(base + 1);
    }
}

}  // namespace ve
