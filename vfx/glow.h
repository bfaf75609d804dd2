#pragma once
#include "engine/base/ref.h"
#include "engine/nodes/render_texture.h"
#include "engine/nodes/sprite.h"

// A soft white halo of a node's silhouette, rendered once when made: the node is drawn as a
// flat white shape, stamped 36 times on three rings around its place, and the result is this
// sprite's picture, `size` points larger than the node's bounding box on every side. It is
// placed for being a child of the node (behind it, at a negative z): its position is the
// corner of the node's bounding box moved out by `size`, in the node's own coordinates.
// The picture survives a lost GL context (it is kept in memory and uploaded again).
class Glow : public ve::Sprite {
public:
    // Null when the node's bounding box is empty or the render textures cannot be made.
    // fullOpacity: every copy at full strength; otherwise the outer ring is the faintest.
    static Glow* glowWithSize(ve::Node* node, float size, bool fullOpacity);
    bool initWithSize(ve::Node* node, float size, bool fullOpacity);

    ve::RenderTexture* getRenderTexture() const { return m_renderTexture.get(); }

protected:
    Glow() = default;
    ~Glow() override = default;

private:
    ve::RefPtr<ve::RenderTexture> m_renderTexture;
};
