#pragma once
#include <memory>
#include <string>
#include <vector>

#include "character/character_atlas.h"
#include "character/character_quad.h"
#include "engine/base/geometry.h"
#include "engine/nodes/node.h"

class MotionInfo;

// Sign of the turn from p->q to the point r (1, -1, or 0 also for NaN).
int Cross(const QuadCorner& p, const QuadCorner& q, const ve::Vec2& r);
// Between the first/second and third/fourth edges and between the first/third and
// second/fourth edges; a point on an edge counts as inside.
bool isPtInQuad(const CharacterQuad& quad, const ve::Vec2& point);

// One animated character: six parts composited in its own atlas, a motion played over the
// atlas's layer quads at 24 frames per second, drawn (shadow first) in one indexed draw call.
// Main thread only.
class VornCharacter : public ve::Node {
public:
    static constexpr float kFramesPerSecond = 24.0f;
    // Hit tests answer only inside this rectangle of node space.
    static constexpr float kHitLeft = -75, kHitRight = 75, kHitBottom = 0, kHitTop = 200;

    // Autoreleased, at `position`, with its per-frame update scheduled.
    static VornCharacter* character(const ve::Vec2& position);

    void setParts(int slot, const std::string& name) { m_atlas->setParts(slot, name); }
    // Builds the atlas texture from the six slots; the next draw rebuilds the quads.
    bool createAtlas();
    // A new name restarts motion time at 0; the name already shown changes nothing.
    void setMotion(const std::string& name);
    // Whole runs of the motion so far; 0 without a motion or with one without frames.
    int getMotionPlayedCount() const;
    void resetMotion() { m_elapsed = 0; }
    void setAnimSpeed(float speed) { m_animSpeed = speed; }
    float getAnimSpeed() const { return m_animSpeed; }
    void setColor(const ve::Color3B& color) { m_color = color; }
    const ve::Color3B& getColor() const { return m_color; }
    // Mirrors horizontally through the horizontal scale's sign.
    void setFlip(bool flipped);

    void setImage(const std::string& layerName, ve::Texture2D* texture, const VornImageInfo& info) {
        m_atlas->setImage(layerName, texture, info);
    }
    void setQuad(const std::string& layerName, const std::string& imageName, float cx, float cy) {
        m_atlas->setQuad(layerName, imageName, cx, cy);
    }
    void clearImagesAndQuads() { m_atlas->clearImagesAndQuads(); }

    // `point` in world (GL) coordinates. Tests the quads of the last draw, shadow included.
    bool hitTest(const ve::Vec2& point) const;

    // After a GL context loss: drop every character's atlas texture before the engine reloads
    // its textures, rebuild them all afterwards. Characters must not draw in between.
    static void removeAllAtlasTextures();
    static void recreateAllAtlas();

    void update(float dt) override { m_elapsed += dt; }
    void draw() override;

    // The frame the motion time selects; -1 without a playable motion.
    int currentFrameIndex() const;
    MotionInfo* getMotion() const { return m_motion; }
    const std::string& getMotionName() const { return m_motionName; }
    float getElapsed() const { return m_elapsed; }
    VornCharacterAtlas& atlas() { return *m_atlas; }
    // Entry 0 is the shadow; then the current frame's quads in drawing order, in node space.
    const std::vector<CharacterQuad>& drawQuads() const { return m_drawQuads; }

    static const std::vector<VornCharacter*>& characters() { return ms_characters; }
    static const CharacterQuad& shadowQuad() { return ms_shadowQuad; }

protected:
    VornCharacter();
    ~VornCharacter() override;

private:
    // Motion time in frames, truncated; false when the product is not a usable number.
    bool frameNumber(int& n) const;
    void rebuildQuads(int frameIndex);

    std::unique_ptr<VornCharacterAtlas> m_atlas;
    MotionInfo* m_motion = nullptr;  // retained
    float m_elapsed = 0;
    int m_lastFrame = -1;
    std::string m_motionName;
    float m_animSpeed = 1;
    ve::Color3B m_color{255, 255, 255};
    std::vector<CharacterQuad> m_drawQuads;

    static std::vector<VornCharacter*> ms_characters;
    static CharacterQuad ms_shadowQuad;
    static bool ms_shadowTaken;
};
