/*
 * Plays a motion by placing a textured quad for each shown layer of the current frame and drawing
 * them in one call from the character's atlas. Elapsed time gives a frame index, and draw rebuilds
 * the quads only when it differs from m_lastFrame; setting that to -1 forces a rebuild after the
 * motion or atlas changes. The first quad is the shadow, taken once and copied into each
 * character. hitTest reads the same quads, so it tests the frame last laid out by draw.
 */
#include "character/character_node.h"

#include <GLES/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "character/character_system.h"
#include "character/motion.h"
#include "engine/gl/gl_ext.h"
#include "engine/textures/texture2d.h"

std::vector<VornCharacter*> VornCharacter::ms_characters;
CharacterQuad VornCharacter::ms_shadowQuad;
bool VornCharacter::ms_shadowTaken = false;

namespace {

constexpr size_t kReservedQuads = 28;
constexpr size_t kMaxLayerQuads = VornCharacterSystem::kMaxDrawQuads - 1;  // after the shadow

// Non-negative remainder: a motion played backwards still picks a frame of the motion.
int wrapFrame(int n, int count) {
    // The remainder takes the sign of n: with 10 frames, 23 gives 3, while -1 gives -1 and becomes
    // 9.
    int r = n % count;
    return r < 0 ? r + count : r;
}

}  // namespace

int Cross(const QuadCorner& p, const QuadCorner& q, const ve::Vec2& r) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float ex = q.x - r.x, ey = q.y - r.y;
    const float z = dx * ey - dy * ex;
    if (z > 0) return 1;
    if (z < 0) return -1;
    return 0;
}

bool isPtInQuad(const CharacterQuad& quad, const ve::Vec2& point) {
    // A point between two opposite edges lies on different sides of them; equal signs mean it is
    // outside. Mirrored quads work too, and a quad shrunk to one point is not hit.
    if (Cross(quad.first, quad.second, point) == Cross(quad.third, quad.fourth, point)) return false;
    return Cross(quad.first, quad.third, point) != Cross(quad.second, quad.fourth, point);
}

VornCharacter* VornCharacter::character(const ve::Vec2& position) {
    auto* character = new VornCharacter();
    character->init();
    character->setPosition(position);
    character->autorelease();
    character->scheduleUpdate();
    return character;
}

VornCharacter::VornCharacter() : m_atlas(new VornCharacterAtlas()) {
    if (!ms_shadowTaken) {
        // Taken once per process from the first atlas; without a shadow quad in the part
        // "effect" it stays empty and draws nothing.
        const int shadowId = VornCharacterSystem::sharedSystem()->getLayerIdFromName("effect/shadow");
        const CharacterQuad* shadow = shadowId > 0 ? m_atlas->getLayerQuad(shadowId) : nullptr;
        // Copied by value, because the shadow must outlive the atlas it came from.
        ms_shadowQuad = shadow ? *shadow : CharacterQuad{};
        ms_shadowTaken = true;
    }
    m_drawQuads.reserve(kReservedQuads);
    m_drawQuads.push_back(ms_shadowQuad);
    ms_characters.push_back(this);
}

VornCharacter::~VornCharacter() {
    auto it = std::find(ms_characters.begin(), ms_characters.end(), this);
    // removeAllAtlasTextures and recreateAllAtlas walk this list, so a destroyed character must
    // not stay in it.
    if (it != ms_characters.end()) ms_characters.erase(it);
    ve::safeRelease(m_motion);
}

bool VornCharacter::createAtlas() {
    const bool made = m_atlas->createAtlas();
    m_lastFrame = -1;
    return made;
}

void VornCharacter::setMotion(const std::string& name) {
    if (name == m_motionName) return;
    ve::safeRelease(m_motion);
    m_motion = VornCharacterSystem::sharedSystem()->getDanceInfo(name);
    ve::safeRetain(m_motion);
    m_motionName = name;
    m_elapsed = 0;
    m_lastFrame = -1;
}

bool VornCharacter::frameNumber(int& n) const {
    const float frames = m_elapsed * m_animSpeed * kFramesPerSecond;
    // Outside the int range (or NaN) the conversion would be undefined.
    if (!(frames > static_cast<float>(INT_MIN) && frames < static_cast<float>(INT_MAX))) return false;
    n = static_cast<int>(frames);
    return true;
}

int VornCharacter::currentFrameIndex() const {
    int n = 0;
    if (!m_motion || m_motion->m_frames.empty() || !frameNumber(n)) return -1;
    return wrapFrame(n, static_cast<int>(m_motion->m_frames.size()));
}

int VornCharacter::getMotionPlayedCount() const {
    int n = 0;
    if (!m_motion || m_motion->m_frames.empty() || !frameNumber(n)) return 0;
    // With 10 frames, frame number 23 gives 2 complete plays; -3 gives 0, as the division
    // truncates.
    return n / static_cast<int>(m_motion->m_frames.size());
}

// Taking the magnitude first lets repeated calls keep the size: a scale of -2 becomes 2 unflipped
// and stays -2 flipped.
void VornCharacter::setFlip(bool flipped) { setScaleX(std::fabs(getScaleX()) * (flipped ? -1.0f : 1.0f)); }

void VornCharacter::rebuildQuads(int frameIndex) {
    // Keeps the shadow at index 0 and drops the previous frame's quads.
    m_drawQuads.resize(1);
    for (const MotionElement& element : m_motion->m_frames[static_cast<size_t>(frameIndex)]) {
        if (m_drawQuads.size() > kMaxLayerQuads) break;  // the shared index table ends here
        const CharacterQuad* source = m_atlas->getLayerQuad(element.first);
        if (!source) continue;
        const Matrix& m = element.second;
        // Works on a copy, since the atlas's quad is the starting shape for later frames too.
        CharacterQuad quad = *source;
        for (QuadCorner* c = quad.corners(); c != quad.corners() + 4; ++c) {
            const float x = c->x, y = c->y;
            // With no turn or scaling and a shift of (10, 20), corner (5, 6) becomes (15, -26).
            c->x = x * m.a() + y * m.c() + m.tx();
            c->y = -(x * m.b() + y * m.d() + m.ty());  // picture space grows down, node space up
        }
        m_drawQuads.push_back(quad);
    }
}

void VornCharacter::draw() {
    if (!m_motion) return;
    const int frameIndex = currentFrameIndex();
    if (frameIndex < 0) {
        m_drawQuads.resize(1);  // nothing to play: the shadow alone
        m_lastFrame = -1;
    } else if (frameIndex != m_lastFrame) {
        m_lastFrame = frameIndex;
        rebuildQuads(frameIndex);
    }
    // Without a texture (before createAtlas, or after a context loss) the quads would show
    // as flat colour.
    ve::Texture2D* texture = m_atlas->getTexture();
    if (!texture) return;

    texture->bind();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(m_color.r / 255.0f, m_color.g / 255.0f, m_color.b / 255.0f, 1.0f);
    // OpenGL reads straight from m_drawQuads, so the vector must not change before the draw call
    // below.
    const QuadCorner* corners = m_drawQuads.front().corners();
    glVertexPointer(2, GL_FLOAT, sizeof(QuadCorner), &corners->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(QuadCorner), &corners->u);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ve::gl::drawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * m_drawQuads.size()), GL_UNSIGNED_SHORT,
                         VornCharacterSystem::sharedSystem()->GetIndexBuffer());
    glEnableClientState(GL_COLOR_ARRAY);
    // Pops the texture matrix, so it must come before the switch back to model-view.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    ve::gl::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

bool VornCharacter::hitTest(const ve::Vec2& point) const {
    const ve::Vec2 p = convertToNodeSpace(point);
    if (!(p.x >= kHitLeft && p.x <= kHitRight && p.y >= kHitBottom && p.y <= kHitTop)) return false;
    for (const CharacterQuad& quad : m_drawQuads)
        if (isPtInQuad(quad, p)) return true;
    return false;
}

void VornCharacter::removeAllAtlasTextures() {
    for (VornCharacter* character : ms_characters) character->m_atlas->removeAtlasTexture();
}

void VornCharacter::recreateAllAtlas() {
    for (VornCharacter* character : ms_characters) {
        character->m_atlas->recreateAtlas();
        // Makes the next draw lay out its quads again from the atlas.
        character->m_lastFrame = -1;
    }
}
