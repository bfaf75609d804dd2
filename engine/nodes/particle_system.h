#pragma once
#include <GLES/gl.h>

#include <string>
#include <vector>

#include "engine/base/random.h"
#include "engine/nodes/node.h"
#include "engine/nodes/textured_quad.h"

namespace ve {

class DictObject;
class Texture2D;

// A quad particle system: particles are textured squares emitted from the node's origin,
// moved in gravity mode (speed along an angle, gravity, radial and tangential acceleration)
// or radius mode (circling while the radius shrinks or grows), fading from a start colour
// to an end colour and growing from a start size to an end size while they spin. All living
// particles are drawn in one draw call. Loaded from a particle property list (the usual
// designer format, keys in docs/effect-formats.md).
//
// Time: the system schedules its own update when made; code that drives it by hand (effects)
// unschedules it and calls update(dt) itself. Emission follows the clock exactly: with rate r
// the k-th particle is born at k / r seconds after the start (after the start delay), and it
// has lived the rest of that update when the update returns.
//
// Outside input is bounded: the particle count is clamped to 0..kMaxParticles, every number
// that is not finite reads as the format's default, magnitudes are clamped to kMaxMagnitude,
// and memory grows only with the particles alive.
class ParticleSystem : public Node {
public:
    enum class EmitterMode { kGravity = 0, kRadius = 1 };
    // Where living particles stay when the emitter or its ancestors move:
    //   kFree: in the world (they stay behind when anything above them moves);
    //   kRelative: in the emitter's parent (they stay behind when the emitter moves, and move
    //     with its parent);
    //   kGrouped: in the emitter (they move with it).
    enum class PositionType { kFree = 0, kRelative = 1, kGrouped = 2 };

    // One draw call with 16-bit indices reaches 16384 quads.
    static constexpr int kMaxParticles = 16384;
    static constexpr float kMaxMagnitude = 1.0e7f;
    // The duration of a system that emits until stopped.
    static constexpr float kDurationInfinity = -1;

    // A system from a particle property list (autoreleased); null when the file does not read
    // as a dict. The texture file name is relative to the list's directory.
    static ParticleSystem* create(const std::string& plistFile);
    // An empty system for up to `totalParticles` particles, emitting nothing until configured.
    static ParticleSystem* createWithTotalParticles(int totalParticles);

    bool initWithFile(const std::string& plistFile);
    // `directory` is put in front of the texture file name ("" or ending in "/").
    bool initWithDictionary(DictObject* dict, const std::string& directory);
    bool initWithTotalParticles(int totalParticles);

    // --- running ---
    // Starts over: living particles go, emission restarts after the start delay.
    void resetSystem();
    // Emission ends; living particles run out their lives.
    void stopSystem();
    bool isActive() const { return m_active; }
    // Advances by dt seconds (not finite or negative dt counts as 0).
    void update(float dt) override;
    int getParticleCount() const { return static_cast<int>(m_particles.size()); }

    // Each system has its own generator, seeded from RandomSource::shared() when made.
    RandomSource& getRandom() { return m_random; }

    // --- emission ---
    int getTotalParticles() const { return m_totalParticles; }
    void setTotalParticles(int n);                            // clamped; extra living particles go
    float getEmissionRate() const { return m_emissionRate; }  // particles per second
    void setEmissionRate(float rate);
    // Seconds of emission after the start; any negative value emits until stopped.
    float getDuration() const { return m_duration; }
    void setDuration(float seconds) { m_duration = seconds < 0 ? kDurationInfinity : sane(seconds); }
    // Seconds after a reset during which nothing is emitted.
    float getStartDelay() const { return m_startDelay; }
    void setStartDelay(float seconds);
    float getLife() const { return m_life; }
    void setLife(float seconds) { m_life = sane(seconds); }
    float getLifeVar() const { return m_lifeVar; }
    void setLifeVar(float seconds) { m_lifeVar = sane(seconds); }
    float getAngle() const { return m_angle; }  // degrees, counter-clockwise from +x
    void setAngle(float degrees) { m_angle = sane(degrees); }
    float getAngleVar() const { return m_angleVar; }
    void setAngleVar(float degrees) { m_angleVar = sane(degrees); }
    // Birth positions spread by +-variance around the origin.
    const Vec2& getPosVar() const { return m_posVar; }
    void setPosVar(const Vec2& v) { m_posVar = Vec2(sane(v.x), sane(v.y)); }

    EmitterMode getEmitterMode() const { return m_mode; }
    void setEmitterMode(EmitterMode mode) { m_mode = mode; }
    PositionType getPositionType() const { return m_positionType; }
    void setPositionType(PositionType type) { m_positionType = type; }

    // --- gravity mode ---
    float getSpeed() const { return m_speed; }
    void setSpeed(float s) { m_speed = sane(s); }
    float getSpeedVar() const { return m_speedVar; }
    void setSpeedVar(float s) { m_speedVar = sane(s); }
    const Vec2& getGravity() const { return m_gravity; }
    void setGravity(const Vec2& g) { m_gravity = Vec2(sane(g.x), sane(g.y)); }
    float getRadialAccel() const { return m_radialAccel; }
    void setRadialAccel(float a) { m_radialAccel = sane(a); }
    float getRadialAccelVar() const { return m_radialAccelVar; }
    void setRadialAccelVar(float a) { m_radialAccelVar = sane(a); }
    float getTangentialAccel() const { return m_tangentialAccel; }
    void setTangentialAccel(float a) { m_tangentialAccel = sane(a); }
    float getTangentialAccelVar() const { return m_tangentialAccelVar; }
    void setTangentialAccelVar(float a) { m_tangentialAccelVar = sane(a); }
    // Particles turn to face their direction of motion.
    bool getRotationIsDir() const { return m_rotationIsDir; }
    void setRotationIsDir(bool on) { m_rotationIsDir = on; }

    // --- radius mode ---
    float getStartRadius() const { return m_startRadius; }
    void setStartRadius(float r) { m_startRadius = sane(r); }
    float getStartRadiusVar() const { return m_startRadiusVar; }
    void setStartRadiusVar(float r) { m_startRadiusVar = sane(r); }
    float getEndRadius() const { return m_endRadius; }
    void setEndRadius(float r) { m_endRadius = sane(r); }
    float getEndRadiusVar() const { return m_endRadiusVar; }
    void setEndRadiusVar(float r) { m_endRadiusVar = sane(r); }
    float getRotatePerSecond() const { return m_rotatePerSecond; }  // degrees, counter-clockwise
    void setRotatePerSecond(float d) { m_rotatePerSecond = sane(d); }
    float getRotatePerSecondVar() const { return m_rotatePerSecondVar; }
    void setRotatePerSecondVar(float d) { m_rotatePerSecondVar = sane(d); }

    // --- looks ---
    // Channels 0..1; a particle's colours are drawn from colour +- variance, clamped.
    const Color4F& getStartColor() const { return m_startColor; }
    void setStartColor(const Color4F& c) { m_startColor = c; }
    const Color4F& getStartColorVar() const { return m_startColorVar; }
    void setStartColorVar(const Color4F& c) { m_startColorVar = c; }
    const Color4F& getEndColor() const { return m_endColor; }
    void setEndColor(const Color4F& c) { m_endColor = c; }
    const Color4F& getEndColorVar() const { return m_endColorVar; }
    void setEndColorVar(const Color4F& c) { m_endColorVar = c; }
    // Sizes in points; kStartSizeEqualToEndSize as end size keeps each particle's start size.
    static constexpr float kStartSizeEqualToEndSize = -1;
    float getStartSize() const { return m_startSize; }
    void setStartSize(float s) { m_startSize = sane(s); }
    float getStartSizeVar() const { return m_startSizeVar; }
    void setStartSizeVar(float s) { m_startSizeVar = sane(s); }
    float getEndSize() const { return m_endSize; }
    void setEndSize(float s) { m_endSize = sane(s); }
    float getEndSizeVar() const { return m_endSizeVar; }
    void setEndSizeVar(float s) { m_endSizeVar = sane(s); }
    // Spin: degrees clockwise, from start to end over a particle's life.
    float getStartSpin() const { return m_startSpin; }
    void setStartSpin(float d) { m_startSpin = sane(d); }
    float getStartSpinVar() const { return m_startSpinVar; }
    void setStartSpinVar(float d) { m_startSpinVar = sane(d); }
    float getEndSpin() const { return m_endSpin; }
    void setEndSpin(float d) { m_endSpin = sane(d); }
    float getEndSpinVar() const { return m_endSpinVar; }
    void setEndSpinVar(float d) { m_endSpinVar = sane(d); }

    // Without a texture the particles are plain coloured squares.
    Texture2D* getTexture() const { return m_texture; }
    void setTexture(Texture2D* texture);  // also picks the blend that fits its alpha
    void setBlendFunc(const BlendFunc& f) { m_blendFunc = f; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }

    // Where living particle i is drawn, in the node's space (tests and tools).
    Vec2 particlePosition(int i) const;
    Color4F particleColor(int i) const;
    float particleSize(int i) const;
    float particleRotation(int i) const;

    void draw() override;
    // Quads drawn by the last draw.
    size_t getQuadCount() const { return m_quadCount; }

protected:
    ParticleSystem() = default;
    ~ParticleSystem() override;

private:
    struct Particle {
        Vec2 pos;     // from the emitter's origin, in the node's space at birth
        Vec2 origin;  // the emitter's origin in the reference space at birth (free, relative)
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        // gravity mode
        Vec2 dir;
        float radialAccel = 0, tangentialAccel = 0;
        // radius mode
        Vec2 center;  // the birth spread the particle circles around
        float angle = 0, degreesPerSecond = 0, radius = 0, deltaRadius = 0;
    };

    static float sane(float v);
    void emit(float age);
    // Moves a particle on by t seconds; false when its life is over.
    bool advance(Particle& p, float t) const;
    // The transform from the node's space to the reference space of the position type.
    AffineTransform referenceTransform() const;
    Vec2 drawnPosition(const Particle& p, const AffineTransform& toReference,
                       const AffineTransform& fromReference) const;

    RandomSource m_random{RandomSource::shared().next()};
    std::vector<Particle> m_particles;
    std::vector<TexturedQuad> m_quads;
    std::vector<uint16_t> m_indices;
    size_t m_quadCount = 0;

    bool m_active = false;
    float m_elapsed = 0;      // emitting time since the start
    float m_emitCounter = 0;  // time since the last birth
    float m_delayLeft = 0;

    int m_totalParticles = 0;
    float m_emissionRate = 0;
    float m_duration = kDurationInfinity;
    float m_startDelay = 0;
    float m_life = 0, m_lifeVar = 0;
    float m_angle = 0, m_angleVar = 0;
    Vec2 m_posVar;
    EmitterMode m_mode = EmitterMode::kGravity;
    PositionType m_positionType = PositionType::kFree;

    float m_speed = 0, m_speedVar = 0;
    Vec2 m_gravity;
    float m_radialAccel = 0, m_radialAccelVar = 0;
    float m_tangentialAccel = 0, m_tangentialAccelVar = 0;
    bool m_rotationIsDir = false;

    float m_startRadius = 0, m_startRadiusVar = 0, m_endRadius = 0, m_endRadiusVar = 0;
    float m_rotatePerSecond = 0, m_rotatePerSecondVar = 0;

    Color4F m_startColor, m_startColorVar{0, 0, 0, 0}, m_endColor, m_endColorVar{0, 0, 0, 0};
    float m_startSize = 0, m_startSizeVar = 0, m_endSize = kStartSizeEqualToEndSize, m_endSizeVar = 0;
    float m_startSpin = 0, m_startSpinVar = 0, m_endSpin = 0, m_endSpinVar = 0;

    Texture2D* m_texture = nullptr;
    BlendFunc m_blendFunc;
};

}  // namespace ve
