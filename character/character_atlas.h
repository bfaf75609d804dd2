#pragma once
#include <GLES/gl.h>

#include <map>
#include <string>
#include <vector>

#include "character/atlas_layout.h"
#include "character/character_part.h"
#include "character/character_quad.h"
#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/textures/texture2d.h"

namespace ve {
class Sprite;
}

// A run-time picture: the rectangle x, y, w, h of a texture (in the texture's points, as a
// sprite's texture rectangle), with the pivot cx, cy measured from the picture's top-left
// corner; the pivot lands on the character's origin.
struct VornImageInfo {
    float cx = 0, cy = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

// The quad of a run-time picture whose area starts at (px, py) in the atlas. Vertex corners in
// picture space (y down); a rotated picture occupies h columns by w rows, so only its texture
// corners turn.
CharacterQuad makeQuad(float cx, float cy, float px, float py, float w, float h, bool rotated);

// One character's 512 x 512 RGBA 4-4-4-4 texture: the pixels of its six slot parts copied to
// the slot spots, run-time pictures rendered into it, and for every layer id the quad that
// currently shows that layer. Owned by its character; main thread only (GL).
class VornCharacterAtlas {
public:
    struct AdhocImage {
        ve::RefPtr<ve::Texture2D> texture;
        VornImageInfo info;
        ve::Vec2 position;  // top-left of the picture's area, atlas pixels
        bool rotated = false;
    };

    // Sized to the layer list's count; slot 5 gets the part "effect".
    VornCharacterAtlas();
    ~VornCharacterAtlas();
    VornCharacterAtlas(const VornCharacterAtlas&) = delete;
    VornCharacterAtlas& operator=(const VornCharacterAtlas&) = delete;

    static ve::Vec2 slotSpot(int slot) {
        return {static_cast<float>(kAtlasSlotAreas[slot].x), static_cast<float>(kAtlasSlotAreas[slot].y)};
    }

    // Null for an empty slot; otherwise the part from the cache or read again.
    VornCharacterPart* getPart(int slot) const;
    const std::string& getPartName(int slot) const;
    // Gives the slot a part and its quads at once (the texture changes at createAtlas). Layers
    // the old part showed and the new one does not fall back to slot 0's part. Does nothing
    // when the slot already holds that name; slots outside 0 .. 5 are ignored.
    void setParts(int slot, const std::string& name);

    // A new texture with every slot's part pixels at its spot. False when the texture cannot
    // be made, or when a slot's part does not load (the texture is built without it). Run-time
    // pictures are not drawn: recreateAtlas does that.
    bool createAtlas();
    // Drops the texture (before a lost context's textures are reloaded).
    void removeAtlasTexture();
    // createAtlas, then every run-time picture drawn in one rendering pass.
    void recreateAtlas();

    // Rendering into the texture through a framebuffer object. prepareRenderToTexture is false
    // when the framebuffer cannot be completed (logged; nothing was started).
    bool prepareRenderToTexture();
    void endRenderToTexture();
    bool isRendering() const { return m_rendering; }
    // Draws the sprite into the atlas (a pass of its own unless one is under way). A border
    // width above 0 first clears the texels under a line around the sprite's rectangle.
    void renderToAtlas(ve::Sprite* sprite, float borderWidth);
    void drawImage(const AdhocImage& image);
    // In ascending order of layer name.
    void drawAdhocImages();

    // Draws a picture at the placement of `layerName` (from the ad hoc layer list) and shows it
    // on that layer. A layer without a placement is refused (logged): it has no area.
    void setImage(const std::string& layerName, ve::Texture2D* texture, const VornImageInfo& info);
    void setImage(const std::string& layerName, ve::Texture2D* texture, const VornImageInfo& info,
                  const ve::Vec2& position, bool rotated);
    // Only stores the picture (replacing one stored under that name before).
    void setImage(const std::string& layerName, const AdhocImage& image);
    const AdhocImage* findImage(const std::string& layerName) const;

    void setQuad(int layerId, float cx, float cy, float px, float py, float w, float h, bool rotated);
    void setQuad(const std::string& layerName, float cx, float cy, float px, float py, float w, float h, bool rotated);
    void setQuad(int layerId, const AdhocImage& image);
    void setQuad(const std::string& layerName, const AdhocImage& image);
    // Shows the picture stored as `imageName` on `layerName` with another pivot; nothing when
    // no such picture is stored.
    void setQuad(const std::string& layerName, const std::string& imageName, float cx, float cy);

    // Removes the quads of run-time pictures (part quads are not brought back).
    void clearQuads();
    void destroyAdhocImages();
    void clearImagesAndQuads();

    ve::Texture2D* getTexture() const { return m_texture.get(); }
    // Null when the layer is not shown (or the id is outside the table).
    const CharacterQuad* getLayerQuad(int layerId) const {
        if (layerId < 0 || static_cast<size_t>(layerId) >= m_layerQuads.size()) return nullptr;
        return m_layerQuads[static_cast<size_t>(layerId)];
    }
    size_t layerTableSize() const { return m_layerQuads.size(); }

    static constexpr size_t kTextureBytes = static_cast<size_t>(kAtlasSize) * kAtlasSize * 2;

private:
    void pointLayer(int layerId, const CharacterQuad* quad);
    void uploadPart(int slot, const VornCharacterPart& part);

    ve::RefPtr<ve::Texture2D> m_texture;
    GLint m_oldFramebuffer = 0;
    GLuint m_framebuffer = 0;
    bool m_rendering = false;
    std::string m_partNames[kAtlasSlotCount];
    ve::RefPtr<VornAtlasQuadList> m_partQuadLists[kAtlasSlotCount];
    std::map<int, CharacterQuad> m_adhocQuads;
    std::vector<const CharacterQuad*> m_layerQuads;
    std::map<std::string, AdhocImage> m_adhocImages;
};
