/*
 * Keeps two things in step for one character: the pixels in its atlas texture and the table saying
 * which quad shows a layer. Choosing a part changes only the table; its pixels arrive when
 * createAtlas builds a new texture. A run-time picture is stored, rendered into the texture
 * through a framebuffer and given its own quad, and recreateAtlas can draw it again from the
 * stored copy. The table holds bare pointers into the part quad lists and m_adhocQuads, so layers
 * let go of quads before those are released.
 */
#include "character/character_atlas.h"

#include <GLES/glext.h>

#include <algorithm>
#include <cstring>

#include "character/character_system.h"
#include "engine/app/director.h"
#include "engine/app/gl_view.h"
#include "engine/base/log.h"
#include "engine/gl/gl_ext.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/image.h"

namespace {

constexpr float kAtlasTexels = static_cast<float>(kAtlasSize);

ve::Size displaySizeInPixels() {
    ve::Director* director = ve::Director::getInstance();
    return director->getWinSizeInPixels();
}

}  // namespace

CharacterQuad makeQuad(float cx, float cy, float px, float py, float w, float h, bool rotated) {
    // With pivot (10, 20) and size 30 x 50 the corners span x -10 to 20 and y -20 to 30, which
    // puts the pivot at (0, 0).
    CharacterQuad q;
    q.first.x = -cx, q.first.y = -cy;
    q.second.x = w - cx, q.second.y = -cy;
    q.third.x = -cx, q.third.y = h - cy;
    q.fourth.x = w - cx, q.fourth.y = h - cy;
    // For an area at (256, 368), left is 0.5 and top is 0.71875. Unrotated, a 30 x 50 picture ends
    // at column 286 and row 418; rotated, at column 306 and row 398.
    const float left = px / kAtlasTexels, top = py / kAtlasTexels;
    if (!rotated) {
        const float right = (px + w) / kAtlasTexels, bottom = (py + h) / kAtlasTexels;
        q.first.u = left, q.first.v = top;
        q.second.u = right, q.second.v = top;
        q.third.u = left, q.third.v = bottom;
        q.fourth.u = right, q.fourth.v = bottom;
    } else {
        // The picture's top row runs up column px, from row py + w to row py.
        const float right = (px + h) / kAtlasTexels, bottom = (py + w) / kAtlasTexels;
        // This must match the quarter turn drawImage gives the sprite: the picture's top-left
        // corner is at the area's bottom-left, its top-right corner at the area's top-left.
        q.first.u = left, q.first.v = bottom;
        q.second.u = left, q.second.v = top;
        q.third.u = right, q.third.v = bottom;
        q.fourth.u = right, q.fourth.v = top;
    }
    return q;
}

VornCharacterAtlas::VornCharacterAtlas() {
    const int count = VornCharacterSystem::sharedSystem()->getLayerCount();
    // The table needs its size before setParts runs, because pointLayer drops ids outside it. A
    // negative count would become a huge size_t.
    m_layerQuads.assign(static_cast<size_t>(std::max(count, 0)), nullptr);
    setParts(kEffectSlot, "effect");
}

VornCharacterAtlas::~VornCharacterAtlas() {
    // An open pass has a framebuffer bound and a matrix pushed; ending it restores both and
    // deletes the framebuffer object.
    if (m_rendering) endRenderToTexture();
    destroyAdhocImages();
}

VornCharacterPart* VornCharacterAtlas::getPart(int slot) const {
    if (slot < 0 || slot >= kAtlasSlotCount || m_partNames[slot].empty()) return nullptr;
    return VornCharacterSystem::sharedSystem()->getVornCharacterPart(slot, m_partNames[slot]);
}

const std::string& VornCharacterAtlas::getPartName(int slot) const {
    static const std::string kNone;
    return slot < 0 || slot >= kAtlasSlotCount ? kNone : m_partNames[slot];
}

// Stores the address, not a copy, so the quad must stay in place while shown. A std::map does not
// move its nodes when others are added, and m_partQuadLists holds references to the part lists.
void VornCharacterAtlas::pointLayer(int layerId, const CharacterQuad* quad) {
    // Ids beyond the table come from parts made for a larger layer list: they cannot be shown.
    if (layerId < 0 || static_cast<size_t>(layerId) >= m_layerQuads.size()) return;
    m_layerQuads[static_cast<size_t>(layerId)] = quad;
}

// Example: the old part has layers 10 and 11, the new one 11 and 12. Layers 10 and 11 are emptied,
// 11 and 12 get the new quads, then 10 takes slot 0's quad if there is one.
void VornCharacterAtlas::setParts(int slot, const std::string& name) {
    if (slot < 0 || slot >= kAtlasSlotCount) return;
    if (name == m_partNames[slot]) return;
    // Stays null when the part cannot be had; the name is recorded all the same, so getPart asks
    // for it again later.
    ve::RefPtr<VornAtlasQuadList> incoming;
    if (!name.empty())
        if (VornCharacterPart* part = VornCharacterSystem::sharedSystem()->getVornCharacterPart(slot, name))
            incoming = part->getQuadList();

    // The old list is still referenced here. Its layers must let go before the assignment below,
    // which may free the quads.
    if (m_partQuadLists[slot])
        for (const auto& entry : m_partQuadLists[slot]->m_quads) pointLayer(entry.first, nullptr);
    m_partNames[slot] = name;
    m_partQuadLists[slot] = incoming;

    if (incoming)
        for (const auto& entry : incoming->m_quads) pointLayer(entry.first, &entry.second);
    // Slot 0 shows through wherever the replaced part left a layer empty.
    if (slot != 0 && m_partQuadLists[0])
        for (const auto& entry : m_partQuadLists[0]->m_quads)
            if (!getLayerQuad(entry.first)) pointLayer(entry.first, &entry.second);
}

bool VornCharacterAtlas::createAtlas() {
    // Let go before the new texture is made, so after a failure m_texture is null, and drawImage
    // and prepareRenderToTexture do nothing.
    m_texture = nullptr;
    ve::RefPtr<ve::Texture2D> texture = ve::RefPtr<ve::Texture2D>::adopt(new ve::Texture2D());
    if (!texture->initWithData(nullptr, ve::PixelFormat::kRGBA4444, kAtlasSize, kAtlasSize,
                               ve::Size(kAtlasTexels, kAtlasTexels)))
        return false;
    texture->setPremultipliedAlpha(true);
    m_texture = texture;
    // A slot whose part does not load stays empty in the texture; the others are still built.
    bool everyPart = true;
    for (int slot = 0; slot < kAtlasSlotCount; ++slot) {
        if (m_partNames[slot].empty()) continue;
        if (VornCharacterPart* part = getPart(slot))
            uploadPart(slot, *part);
        else
            everyPart = false;
    }
    return everyPart;
}

// Copies the part's pixels to the slot's spot, clipped to the texture.
void VornCharacterAtlas::uploadPart(int slot, const VornCharacterPart& part) {
    const ve::Image* image = part.getImage();
    if (!image || image->getLayout() != ve::Image::Layout::kRGBA4444) return;
    const AtlasArea& area = kAtlasSlotAreas[slot];
    // Slot 0 starts at column 370, so 142 columns fit: of an image 200 wide, with rows of 400
    // bytes, the first 284 bytes of each row are gathered. Surplus rows need no copy, as the
    // upload stops after `height` rows.
    const int width = std::min(image->getWidth(), kAtlasSize - area.x);
    const int height = std::min(image->getHeight(), kAtlasSize - area.y);
    if (width <= 0 || height <= 0) return;
    const size_t rowBytes = static_cast<size_t>(image->getWidth()) * 2;
    if (image->getDataLength() < rowBytes * static_cast<size_t>(image->getHeight())) return;

    const uint8_t* pixels = image->getData();
    std::vector<uint8_t> clipped;
    if (width < image->getWidth()) {
        // ES 1.1 has no unpack row length: narrower rows are gathered first.
        const size_t clippedRow = static_cast<size_t>(width) * 2;
        clipped.resize(clippedRow * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(clipped.data() + clippedRow * static_cast<size_t>(y),
                        pixels + rowBytes * static_cast<size_t>(y), clippedRow);
        pixels = clipped.data();
    }
    m_texture->bind();
    // Rows have no padding. With the default alignment of 4, a row of 63 texels (126 bytes) would
    // be read as 128 bytes and later rows would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.x, area.y, width, height, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pixels);
}

void VornCharacterAtlas::removeAtlasTexture() { m_texture = nullptr; }

void VornCharacterAtlas::recreateAtlas() {
    // The result is not used, since false can also mean that one part did not load while the
    // texture exists. m_texture tells the cases apart.
    createAtlas();
    if (!m_texture) return;
    if (!prepareRenderToTexture()) return;
    drawAdhocImages();
    endRenderToTexture();
}

bool VornCharacterAtlas::prepareRenderToTexture() {
    if (!m_texture || !ve::gl::fbo().available()) return false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const ve::gl::FramebufferApi& fbo = ve::gl::fbo();
    m_oldFramebuffer = ve::gl::currentFramebuffer();
    fbo.genFramebuffers(1, &m_framebuffer);
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    fbo.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, m_texture->getName(), 0);
    const GLenum status = fbo.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        ve::log("ccglCheckFramebufferStatus: %d", static_cast<int>(status));
        // Undone here because m_rendering is still false, so endRenderToTexture would return at
        // once.
        fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(m_oldFramebuffer));
        fbo.deleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
        return false;
    }
    m_texture->setAliasTexParameters();

    // Scales the engine's projection so that a world point lands on the texel of the same
    // coordinates in the texture's viewport.
    const float w = static_cast<float>(m_texture->getPixelsWide()), h = static_cast<float>(m_texture->getPixelsHigh());
    const ve::Size display = displaySizeInPixels();
    const float dw = display.width > 0 ? display.width : w, dh = display.height > 0 ? display.height : h;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Multiplies the model-view matrix. On a display 1024 wide the x scale is 1024 / 512 = 2:
    // point 100 becomes 200 of 1024 and lands on column 100 of the 512-wide viewport.
    glOrthof(-w / dw, w / dw, -h / dh, h / dh, -1, 1);
    glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    m_rendering = true;
    return true;
}

void VornCharacterAtlas::endRenderToTexture() {
    if (!m_rendering) return;
    const ve::gl::FramebufferApi& fbo = ve::gl::fbo();
    // Must come before the delete below: deleting a bound framebuffer makes OpenGL ES fall back to
    // framebuffer 0, which may not be the one bound before the pass.
    fbo.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(m_oldFramebuffer));
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    const ve::Size display = displaySizeInPixels();
    if (ve::GLView* view = ve::Director::getInstance()->getOpenGLView())
        view->setViewPortInPoints(0, 0, display.width, display.height);
    else
        glViewport(0, 0, static_cast<GLsizei>(display.width), static_cast<GLsizei>(display.height));
    fbo.deleteFramebuffers(1, &m_framebuffer);
    m_framebuffer = 0;
    if (m_texture) m_texture->setAntiAliasTexParameters();
    m_rendering = false;
}

void VornCharacterAtlas::renderToAtlas(ve::Sprite* sprite, float borderWidth) {
    if (!sprite) return;
    // Joins a pass the caller opened and leaves it open; only a pass opened here is closed here.
    const bool ownPass = !m_rendering;
    if (ownPass && !prepareRenderToTexture()) return;

    if (borderWidth != 0) {
        // Clears the texels around the picture's area (replace with transparent black), so
        // filtering at its edges does not pick up what was there before. The box is the
        // sprite's rectangle as placed, which a rotated picture turns.
        const ve::Rect box = sprite->boundingBox();
        const GLfloat outline[8] = {box.minX(),     box.minY(),     box.maxX() + 1, box.minY(),
                                    box.maxX() + 1, box.maxY() + 1, box.minX(),     box.maxY() + 1};
        glDisable(GL_TEXTURE_2D);
        // With the colour array off, glColor4f supplies the line's transparent black.
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        ve::gl::blendFunc(GL_ONE, GL_ZERO);
        glColor4f(0, 0, 0, 0);
        glLineWidth(borderWidth);
        glVertexPointer(2, GL_FLOAT, 0, outline);
        ve::gl::drawArrays(GL_LINE_LOOP, 0, 4);
        glLineWidth(1);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_2D);
    }
    sprite->visit();
    // The picture replaced texels with (one, zero); nodes drawn later expect the default.
    ve::gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    if (ownPass) endRenderToTexture();
}

void VornCharacterAtlas::drawImage(const AdhocImage& image) {
    if (!m_texture || !image.texture) return;
    ve::Sprite* sprite = ve::Sprite::createWithTexture(
        image.texture.get(), ve::Rect(image.info.x, image.info.y, image.info.w, image.info.h));
    if (!sprite) return;
    // Replaces texels instead of blending, so transparent places in the picture also wipe what was
    // there.
    sprite->setBlendFunc(ve::BlendFunc{GL_ONE, GL_ZERO});
    sprite->setAnchorPoint(ve::Vec2(0, 0));
    if (image.rotated) {
        // The clockwise turn about the anchor swings the picture towards smaller y, so it starts w
        // further up. A 30 x 50 picture for the area at (256, 368) is placed at (256, 398) and
        // covers columns 256 to 306, rows 368 to 398.
        sprite->setPosition(ve::Vec2(image.position.x, image.position.y + image.info.w));
        sprite->setRotation(90);
    } else {
        sprite->setPosition(image.position);
    }
    // Texel row 0 is v = 0: the picture's top row goes to the area's first row.
    sprite->setFlipY(true);
    renderToAtlas(sprite, 1);
}

void VornCharacterAtlas::drawAdhocImages() {
    for (const auto& entry : m_adhocImages) drawImage(entry.second);
}

void VornCharacterAtlas::setImage(const std::string& layerName, ve::Texture2D* texture, const VornImageInfo& info) {
    VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
    const VornAtlasImagePlacement* placement = system->findPlacement(system->getLayerIdFromName(layerName));
    if (!placement) {
        ve::log("[CharacterSystem] setImage: no placement for layer %s", layerName.c_str());
        return;
    }
    setImage(layerName, texture, info, placement->position, placement->rotated);
}

void VornCharacterAtlas::setImage(const std::string& layerName, ve::Texture2D* texture, const VornImageInfo& info,
                                  const ve::Vec2& position, bool rotated) {
    AdhocImage image;
    image.texture = texture;
    image.info = info;
    image.position = position;
    image.rotated = rotated;
    // Stored first, so the picture is kept even without a texture: drawImage then does nothing,
    // and recreateAtlas can draw it later.
    setImage(layerName, image);
    const AdhocImage& stored = m_adhocImages[layerName];
    drawImage(stored);
    setQuad(layerName, stored);
}

void VornCharacterAtlas::setImage(const std::string& layerName, const AdhocImage& image) {
    m_adhocImages[layerName] = image;
}

const VornCharacterAtlas::AdhocImage* VornCharacterAtlas::findImage(const std::string& layerName) const {
    auto it = m_adhocImages.find(layerName);
    return it == m_adhocImages.end() ? nullptr : &it->second;
}

void VornCharacterAtlas::setQuad(int layerId, float cx, float cy, float px, float py, float w, float h, bool rotated) {
    // Setting a layer again overwrites the same entry, so its address does not change. An id
    // outside the table gets an entry too, but pointLayer ignores it.
    CharacterQuad& quad = m_adhocQuads[layerId];
    quad = makeQuad(cx, cy, px, py, w, h, rotated);
    pointLayer(layerId, &quad);
}

void VornCharacterAtlas::setQuad(const std::string& layerName, float cx, float cy, float px, float py, float w, float h,
                                 bool rotated) {
    setQuad(VornCharacterSystem::sharedSystem()->getLayerIdFromName(layerName), cx, cy, px, py, w, h, rotated);
}

void VornCharacterAtlas::setQuad(int layerId, const AdhocImage& image) {
    setQuad(layerId, image.info.cx, image.info.cy, image.position.x, image.position.y, image.info.w, image.info.h,
            image.rotated);
}

void VornCharacterAtlas::setQuad(const std::string& layerName, const AdhocImage& image) {
    setQuad(VornCharacterSystem::sharedSystem()->getLayerIdFromName(layerName), image);
}

void VornCharacterAtlas::setQuad(const std::string& layerName, const std::string& imageName, float cx, float cy) {
    const AdhocImage* image = findImage(imageName);
    if (!image) return;
    // Takes the pivot given here but the stored atlas area, so one picture can serve several
    // layers without being drawn again.
    setQuad(layerName, cx, cy, image->position.x, image->position.y, image->info.w, image->info.h, image->rotated);
}

void VornCharacterAtlas::clearQuads() {
    // Layers let go first; clearing the map alone would leave them pointing at destroyed quads.
    for (const auto& entry : m_adhocQuads) pointLayer(entry.first, nullptr);
    m_adhocQuads.clear();
}

// Gives up the stored pictures only. Pixels already in the atlas and the quads showing them
// remain, but recreateAtlas can no longer draw these pictures.
void VornCharacterAtlas::destroyAdhocImages() { m_adhocImages.clear(); }

void VornCharacterAtlas::clearImagesAndQuads() {
    destroyAdhocImages();
    clearQuads();
}
