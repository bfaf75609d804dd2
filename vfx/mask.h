#pragma once

namespace ve {
class Node;
class Sprite;
}  // namespace ve

// Cuts a node out by a mask's alpha, rendered once: the node, then the mask sprite drawn over
// it multiplying by its alpha. The mask is drawn with its own position and transform in the
// node's shifted space (the node's bounding box corner at the origin).
class Mask {
public:
    // A new sprite showing the node cut out by the mask, or null for an empty bounding box.
    // premultiplied false: the node's colours stay, the alpha is node alpha x mask alpha;
    // true: the colours are multiplied by the mask's alpha as well. The picture survives a
    // lost GL context. The mask's blend function is changed.
    static ve::Sprite* maskedSprite(ve::Node* node, ve::Sprite* mask, bool premultiplied);
};
