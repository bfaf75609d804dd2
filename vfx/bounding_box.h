#pragma once
#include "engine/base/geometry.h"

namespace ve {
class Node;
}

// The smallest rectangle holding both.
ve::Rect unionRect(const ve::Rect& a, const ve::Rect& b);

// The box around a node and all its descendants (hidden ones too), in the node's parent's
// space: the node's content rectangle joined with its children's boxes, then taken through
// the node-to-parent transform (the axis-aligned box of the four corners).
ve::Rect makeBoundingBox(const ve::Node* node);

// Draws `node` into the current target so that its bounding box's corner `box` lands at the
// origin (exactly so for a node that is neither rotated nor scaled): the node's own placement
// cancels out and its content is drawn in its own coordinates shifted by -offset, where
// offset = box.origin - position + anchor point in points. Glow and Mask render with it.
ve::Vec2 drawNodeInPlace(ve::Node* node, const ve::Rect& box);
