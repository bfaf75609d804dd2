/*
 * Simulates and draws a particle emitter set up from a property list or through setters. Each
 * update first ages the living particles through advance, then turns elapsed time into births
 * through emit, and draw builds one quad per particle for a single GL call. emit rolls a
 * particle's start values and per-second changes once, so most setting changes affect only later
 * births, while gravity and mode are read again at each step. Positions are kept relative to the
 * emitter, and drawnPosition makes up for its movement since the birth. m_particles holds only
 * living particles.
 */
#include "engine/nodes/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/base/log.h"
#include "engine/base/value_objects.h"
#include "engine/files/property_list.h"
#include "engine/gl/gl_ext.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"

namespace ve {

namespace {
constexpr GLsizei kStride = sizeof(TexturedVertex);
constexpr float kRadiansPerDegree = 0.017453292519943295f;

// A number of the file: the format's default when missing or not finite, clamped in magnitude.
float fileNumber(const DictObject* d, const char* key, float fallback) {
    auto* s = d->get<StringObject>(key);
    if (!s) return fallback;
    double v = s->doubleValue();
    if (!std::isfinite(v)) return fallback;
    // The clamp runs in double, before the cast, because a value such as 1e300 does not fit a
    // float.
    return static_cast<float>(std::clamp<double>(v, -ParticleSystem::kMaxMagnitude, ParticleSystem::kMaxMagnitude));
}

// GL blend factors a particle file may name; anything else keeps the default.
bool isBlendFactor(int f) {
    switch (f) {
        case GL_ZERO:
        case GL_ONE:
        case GL_SRC_COLOR:
        case GL_ONE_MINUS_SRC_COLOR:
        case GL_SRC_ALPHA:
        case GL_ONE_MINUS_SRC_ALPHA:
        case GL_DST_ALPHA:
        case GL_ONE_MINUS_DST_ALPHA:
        case GL_DST_COLOR:
        case GL_ONE_MINUS_DST_COLOR:
        case GL_SRC_ALPHA_SATURATE: return true;
        default: return false;
    }
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Adding 0.5 rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, cut to 255. The clamp keeps
// the cast within a byte.
uint8_t toByte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }

std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    // The slash is kept so a file name can be appended directly: "fx/fire.plist" gives "fx/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

float ParticleSystem::sane(float v) {
    // Tested before the clamp, which would let NaN through.
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -kMaxMagnitude, kMaxMagnitude);
}

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* p = new ParticleSystem();
    return autoreleasedIfInit(p, p->initWithFile(plistFile));
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int totalParticles) {
    auto* p = new ParticleSystem();
    return autoreleasedIfInit(p, p->initWithTotalParticles(totalParticles));
}

ParticleSystem::~ParticleSystem() { safeRelease(m_texture); }

bool ParticleSystem::initWithTotalParticles(int totalParticles) {
    if (!Node::init()) return false;
    setTotalParticles(totalParticles);
    m_active = true;
    m_blendFunc = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    // The node is not on the stage yet, so updates stay paused until onEnter.
    scheduleUpdate();
    return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    std::string error;
    DictObject* dict = readDictionaryFile(plistFile, &error);
    if (!dict) {
        log("ParticleSystem: %s", error.c_str());
        return false;
    }
    // The list's own directory goes along because the texture name is relative to it.
    return initWithDictionary(dict, directoryOf(plistFile));
}

bool ParticleSystem::initWithDictionary(DictObject* d, const std::string& directory) {
    if (!d) return false;
    // Counts are clamped before they become sizes: a file may ask for anything.
    const float total = fileNumber(d, "maxParticles", 0);
    if (!initWithTotalParticles(static_cast<int>(std::clamp(total, 0.0f, static_cast<float>(kMaxParticles)))))
        return false;

    setDuration(fileNumber(d, "duration", kDurationInfinity));
    setLife(fileNumber(d, "particleLifespan", 0));
    setLifeVar(fileNumber(d, "particleLifespanVariance", 0));
    // The format's rate fills the system once per life, unless the file says otherwise.
    const float lifeRate = m_life > 0 ? static_cast<float>(m_totalParticles) / m_life : 0;
    // Count and life must be set before this default is worked out: 100 particles living 2 seconds
    // give 50 births per second, and a life of 0 gives a rate of 0.
    setEmissionRate(fileNumber(d, "emissionRate", lifeRate));

    setAngle(fileNumber(d, "angle", 0));
    setAngleVar(fileNumber(d, "angleVariance", 0));
    setPosition(Vec2(sane(fileNumber(d, "sourcePositionx", 0)), sane(fileNumber(d, "sourcePositiony", 0))));
    setPosVar(Vec2(fileNumber(d, "sourcePositionVariancex", 0), fileNumber(d, "sourcePositionVariancey", 0)));

    // Joins the prefix with the four channel names, so "startColor" reads startColorRed and so on.
    // A missing colour becomes opaque white and a missing variance becomes none.
    auto color = [d](const char* prefix, float fallback) {
        const std::string p = prefix;
        return Color4F{fileNumber(d, (p + "Red").c_str(), fallback), fileNumber(d, (p + "Green").c_str(), fallback),
                       fileNumber(d, (p + "Blue").c_str(), fallback), fileNumber(d, (p + "Alpha").c_str(), fallback)};
    };
    m_startColor = color("startColor", 1);
    m_startColorVar = color("startColorVariance", 0);
    m_endColor = color("finishColor", 1);
    m_endColorVar = color("finishColorVariance", 0);

    setStartSize(fileNumber(d, "startParticleSize", 0));
    setStartSizeVar(fileNumber(d, "startParticleSizeVariance", 0));
    // A missing finish size picks the marker value that makes emit hold the size constant.
    setEndSize(fileNumber(d, "finishParticleSize", kStartSizeEqualToEndSize));
    setEndSizeVar(fileNumber(d, "finishParticleSizeVariance", 0));
    setStartSpin(fileNumber(d, "rotationStart", 0));
    setStartSpinVar(fileNumber(d, "rotationStartVariance", 0));
    setEndSpin(fileNumber(d, "rotationEnd", 0));
    setEndSpinVar(fileNumber(d, "rotationEndVariance", 0));

    // Any type other than exactly 1 means gravity. The settings of both modes are read either way.
    m_mode = fileNumber(d, "emitterType", 0) == 1 ? EmitterMode::kRadius : EmitterMode::kGravity;
    setGravity(Vec2(fileNumber(d, "gravityx", 0), fileNumber(d, "gravityy", 0)));
    setSpeed(fileNumber(d, "speed", 0));
    setSpeedVar(fileNumber(d, "speedVariance", 0));
    setRadialAccel(fileNumber(d, "radialAcceleration", 0));
    setRadialAccelVar(fileNumber(d, "radialAccelVariance", 0));
    setTangentialAccel(fileNumber(d, "tangentialAcceleration", 0));
    setTangentialAccelVar(fileNumber(d, "tangentialAccelVariance", 0));
    m_rotationIsDir = fileNumber(d, "rotationIsDir", 0) != 0;
    // The file's maximum radius is the start and its minimum the end, so with those values
    // particles close in on the centre.
    setStartRadius(fileNumber(d, "maxRadius", 0));
    setStartRadiusVar(fileNumber(d, "maxRadiusVariance", 0));
    setEndRadius(fileNumber(d, "minRadius", 0));
    setEndRadiusVar(fileNumber(d, "minRadiusVariance", 0));
    setRotatePerSecond(fileNumber(d, "rotatePerSecond", 0));
    setRotatePerSecondVar(fileNumber(d, "rotatePerSecondVariance", 0));
    const float type = fileNumber(d, "positionType", 0);
    m_positionType = type == 1 ? PositionType::kRelative : type == 2 ? PositionType::kGrouped : PositionType::kFree;

    const std::string& textureName = d->stringForKey("textureFileName");
    if (!textureName.empty()) {
        Texture2D* texture = TextureCache::getInstance()->addImage(directory + textureName);
        // A texture that does not load is only logged; the system still initialises and draws
        // plain coloured squares.
        if (!texture) log("ParticleSystem: texture %s%s does not load", directory.c_str(), textureName.c_str());
        setTexture(texture);
    }
    const int src = static_cast<int>(fileNumber(d, "blendFuncSource", -1));
    const int dst = static_cast<int>(fileNumber(d, "blendFuncDestination", -1));
    // Must follow setTexture, which resets the blend function. The fallback of -1 is no blend
    // factor, so unless both entries are valid the earlier choice stays.
    if (isBlendFactor(src) && isBlendFactor(dst))
        m_blendFunc = BlendFunc{static_cast<unsigned>(src), static_cast<unsigned>(dst)};
    return true;
}

void ParticleSystem::setTotalParticles(int n) {
    m_totalParticles = std::clamp(n, 0, kMaxParticles);
    // Lowering the limit drops particles from the end of the array at once; raising it only leaves
    // room for later births.
    if (m_particles.size() > static_cast<size_t>(m_totalParticles)) m_particles.resize(m_totalParticles);
}

void ParticleSystem::setEmissionRate(float rate) { m_emissionRate = std::max(0.0f, sane(rate)); }

void ParticleSystem::setStartDelay(float seconds) {
    m_startDelay = std::max(0.0f, sane(seconds));
    // Restarts the countdown too, even on a running system.
    m_delayLeft = m_startDelay;
}

void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture != m_texture) {
        // Retaining the new texture before releasing the old one keeps it alive if the old one
        // held its last other reference.
        safeRetain(texture);
        safeRelease(m_texture);
        m_texture = texture;
    }
    // Runs even when the texture is unchanged, so a custom blend function has to be set after this
    // call. Premultiplied colours already contain their alpha, hence the source factor GL_ONE.
    m_blendFunc = texture && texture->hasPremultipliedAlpha() ? BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}
                                                              : BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

// --- running ---

void ParticleSystem::resetSystem() {
    m_active = true;
    m_elapsed = 0;
    m_emitCounter = 0;
    m_delayLeft = m_startDelay;
    m_particles.clear();
}

// Only births stop; update keeps moving the living particles until they run out of life.
void ParticleSystem::stopSystem() {
    m_active = false;
    m_emitCounter = 0;
}

void ParticleSystem::update(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;

    // Living particles first, so the ones born below are moved only by their own age.
    size_t alive = 0;
    // Packs survivors to the front in their old order, so the drawing order holds. If particle 1
    // of four dies, 2 moves to slot 1 and 3 to slot 2, and the resize cuts off the rest.
    for (size_t i = 0; i < m_particles.size(); ++i) {
        if (!advance(m_particles[i], dt)) continue;
        if (alive != i) m_particles[alive] = m_particles[i];
        ++alive;
    }
    m_particles.resize(alive);

    if (!m_active) return;
    float emitting = dt;
    if (m_delayLeft > 0) {
        if (dt < m_delayLeft) {
            m_delayLeft -= dt;
            return;
        }
        // Only the time after the delay counts for births: a step of 0.1 with 0.04 left emits for
        // 0.06.
        emitting = dt - m_delayLeft;
        m_delayLeft = 0;
    }
    // The last step is cut at the end: with a duration of 1 and 0.95 elapsed, a step of 0.1 emits
    // for 0.05 and then stops. A negative duration sets no end.
    if (m_duration >= 0 && m_elapsed + emitting > m_duration) {
        emitting = std::max(0.0f, m_duration - m_elapsed);
        m_active = false;
    }
    m_elapsed += emitting;
    if (m_emissionRate > 0) {
        const float interval = 1.0f / m_emissionRate;
        m_emitCounter += emitting;
        // What is left in the counter is the newborn's age, which spreads births over the frame.
        // At 50 per second the interval is 0.02, so a counter of 0.055 gives births aged 0.035 and
        // 0.015, and 0.015 carries over. A birth that emit drops still uses up its interval.
        while (m_emitCounter >= interval && m_particles.size() < static_cast<size_t>(m_totalParticles)) {
            m_emitCounter -= interval;
            emit(m_emitCounter);
        }
        // A full system does not save up births for later.
        m_emitCounter = std::min(m_emitCounter, interval);
    }
}

void ParticleSystem::emit(float age) {
    RandomSource& r = m_random;
    Particle p;
    p.timeToLive = std::max(0.0f, m_life + m_lifeVar * r.signedUnit());
    // Also protects the divisions by life below.
    if (p.timeToLive <= 0) return;
    p.pos = Vec2(m_posVar.x * r.signedUnit(), m_posVar.y * r.signedUnit());
    // Remembers where the emitter stood at birth. Grouped particles move along with it, and
    // drawnPosition never reads their origin.
    if (m_positionType != PositionType::kGrouped) p.origin = referenceTransform().apply(Vec2());

    auto vary = [&r](const Color4F& c, const Color4F& v) {
        return Color4F{clamp01(c.r + v.r * r.signedUnit()), clamp01(c.g + v.g * r.signedUnit()),
                       clamp01(c.b + v.b * r.signedUnit()), clamp01(c.a + v.a * r.signedUnit())};
    };
    const float life = p.timeToLive;
    p.color = vary(m_startColor, m_startColorVar);
    const Color4F end = vary(m_endColor, m_endColorVar);
    // Changes are stored per second, so advance only multiplies by time: fading from 1 to 0 over 2
    // seconds gives -0.5.
    p.deltaColor = Color4F{(end.r - p.color.r) / life, (end.g - p.color.g) / life, (end.b - p.color.b) / life,
                           (end.a - p.color.a) / life};

    p.size = std::max(0.0f, m_startSize + m_startSizeVar * r.signedUnit());
    if (m_endSize == kStartSizeEqualToEndSize) {
        p.deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, m_endSize + m_endSizeVar * r.signedUnit());
        p.deltaSize = (endSize - p.size) / life;
    }
    p.rotation = m_startSpin + m_startSpinVar * r.signedUnit();
    const float endSpin = m_endSpin + m_endSpinVar * r.signedUnit();
    p.deltaRotation = (endSpin - p.rotation) / life;

    const float angle = (m_angle + m_angleVar * r.signedUnit()) * kRadiansPerDegree;
    if (m_mode == EmitterMode::kGravity) {
        const float speed = m_speed + m_speedVar * r.signedUnit();
        p.dir = Vec2(std::cos(angle) * speed, std::sin(angle) * speed);
        p.radialAccel = m_radialAccel + m_radialAccelVar * r.signedUnit();
        p.tangentialAccel = m_tangentialAccel + m_tangentialAccelVar * r.signedUnit();
        // Rotation counts clockwise in degrees while atan2 counts counter-clockwise, hence the
        // minus: flying straight up gives -90, which draw turns into a quarter turn
        // counter-clockwise.
        if (m_rotationIsDir) p.rotation = -std::atan2(p.dir.y, p.dir.x) / kRadiansPerDegree;
    } else {
        p.radius = m_startRadius + m_startRadiusVar * r.signedUnit();
        const float endRadius = m_endRadius + m_endRadiusVar * r.signedUnit();
        p.deltaRadius = (endRadius - p.radius) / life;
        p.angle = angle;
        p.degreesPerSecond = (m_rotatePerSecond + m_rotatePerSecondVar * r.signedUnit()) * kRadiansPerDegree;
        // The random birth point becomes the fixed centre of the orbit, and the particle starts on
        // the circle around it.
        p.center = p.pos;
        p.pos = p.center + Vec2(std::cos(angle) * p.radius, std::sin(angle) * p.radius);
    }
    // Catches the newborn up with the part of the frame since its birth. One that would already be
    // dead is never added.
    if (!advance(p, age)) return;
    m_particles.push_back(p);
}

// Returns false once the life is used up, and the caller must then drop the particle, whose other
// fields were not moved.
bool ParticleSystem::advance(Particle& p, float t) const {
    p.timeToLive -= t;
    if (p.timeToLive <= 0) return false;
    if (m_mode == EmitterMode::kGravity) {
        Vec2 radial;
        const float length = std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y);
        // Exactly on the emitter there is no outward direction, so radial stays zero and nothing
        // is divided by zero.
        if (length > 0) radial = Vec2(p.pos.x / length, p.pos.y / length);
        // The outward direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
        const Vec2 tangential(-radial.y, radial.x);
        const Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + m_gravity;
        // Velocity changes before position, so the step uses the new one: from rest, gravity of
        // -100 over 0.1 seconds gives a velocity of -10 and a move of -1.
        p.dir = p.dir + accel * t;
        p.pos = p.pos + p.dir * t;
        // A particle standing still has no direction and keeps its last rotation.
        if (m_rotationIsDir && (p.dir.x != 0 || p.dir.y != 0))
            p.rotation = -std::atan2(p.dir.y, p.dir.x) / kRadiansPerDegree;
    } else {
        // Despite the name this is in radians, converted in emit. The position is worked out from
        // the centre each time, so steps don't add up to a drift.
        p.angle += p.degreesPerSecond * t;
        p.radius += p.deltaRadius * t;
        p.pos = p.center + Vec2(std::cos(p.angle) * p.radius, std::sin(p.angle) * p.radius);
    }
    // Channels are not clamped here; draw and particleColor do that when they read them.
    p.color = Color4F{p.color.r + p.deltaColor.r * t, p.color.g + p.deltaColor.g * t, p.color.b + p.deltaColor.b * t,
                      p.color.a + p.deltaColor.a * t};
    p.size = std::max(0.0f, p.size + p.deltaSize * t);
    if (!m_rotationIsDir) p.rotation += p.deltaRotation * t;
    return true;
}

// Picks the space in which particles stay behind when the emitter moves. Free ones stay put in the
// world, relative ones stay put in the parent and so travel with it, and grouped ones need no
// correction.
AffineTransform ParticleSystem::referenceTransform() const {
    switch (m_positionType) {
        case PositionType::kFree: return nodeToWorldTransform();
        case PositionType::kRelative: return nodeToParentTransform();
        case PositionType::kGrouped: break;
    }
    return AffineTransform::identity();
}

Vec2 ParticleSystem::drawnPosition(const Particle& p, const AffineTransform& toReference,
                                   const AffineTransform& fromReference) const {
    if (m_positionType == PositionType::kGrouped) return p.pos;
    // Where the emitter's origin was at birth, seen from where it is now.
    const Vec2 now = toReference.apply(Vec2());
    // For an unrotated, unscaled emitter born at x 100 and now at 130, the difference is -30: a
    // particle at local x 5 is drawn at -25, which is still 105 in the reference space. Being a
    // difference of points, it is converted as a vector, not as a position.
    return p.pos + fromReference.applyToVector(p.origin - now);
}

// The result is in the emitter's own space, as draw uses it; an index out of range gives a default
// point.
Vec2 ParticleSystem::particlePosition(int i) const {
    if (i < 0 || i >= getParticleCount()) return Vec2();
    const AffineTransform toReference = referenceTransform();
    return drawnPosition(m_particles[static_cast<size_t>(i)], toReference, toReference.inverse());
}

Color4F ParticleSystem::particleColor(int i) const {
    if (i < 0 || i >= getParticleCount()) return Color4F{0, 0, 0, 0};
    const Color4F& c = m_particles[static_cast<size_t>(i)].color;
    return Color4F{clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
}

float ParticleSystem::particleSize(int i) const {
    return i < 0 || i >= getParticleCount() ? 0 : m_particles[static_cast<size_t>(i)].size;
}

float ParticleSystem::particleRotation(int i) const {
    return i < 0 || i >= getParticleCount() ? 0 : m_particles[static_cast<size_t>(i)].rotation;
}

// --- drawing ---

void ParticleSystem::draw() {
    // Reset before the early return, so an empty system does not keep the last frame's count.
    m_quadCount = 0;
    if (m_particles.empty()) return;
    // The buffer only grows. Quads past m_quadCount may be left from earlier frames and are not
    // drawn.
    if (m_quads.size() < m_particles.size()) m_quads.resize(m_particles.size());
    growQuadIndices(m_indices, m_particles.size());

    const bool premultiplied = m_texture && m_texture->hasPremultipliedAlpha();
    const float maxS = m_texture ? m_texture->getMaxS() : 0, maxT = m_texture ? m_texture->getMaxT() : 0;
    // Both transforms are the same for all particles of the frame, so they are computed once,
    // outside the loop.
    const AffineTransform toReference = referenceTransform();
    const AffineTransform fromReference = toReference.inverse();
    for (const Particle& p : m_particles) {
        const Vec2 c = drawnPosition(p, toReference, fromReference);
        const float h = p.size * 0.5f;
        float a = clamp01(p.color.a);
        // Premultiplied textures are blended with GL_ONE by default, so the tint has to carry its
        // alpha as well.
        const float m = premultiplied ? a : 1;
        const Color4B color(toByte(p.color.r * m), toByte(p.color.g * m), toByte(p.color.b * m), toByte(a));
        TexturedQuad& q = m_quads[m_quadCount++];
        // Corners of the square, turned clockwise by the particle's rotation.
        const float rad = -p.rotation * kRadiansPerDegree;
        // Cosine and sine already contain the half size, so corner takes signs only: an unturned
        // particle of size 10 has its top left at c + (-5, 5).
        const float cr = std::cos(rad) * h, sr = std::sin(rad) * h;
        auto corner = [&](TexturedVertex& v, float sx, float sy, float u, float t) {
            v.x = c.x + sx * cr - sy * sr;
            v.y = c.y + sx * sr + sy * cr;
            v.z = 0;
            v.color = color;
            v.u = u;
            v.v = t;
        };
        corner(q.tl, -1, 1, 0, 0);
        corner(q.bl, -1, -1, 0, maxT);
        corner(q.tr, 1, 1, maxS, 0);
        corner(q.br, 1, -1, maxS, maxT);
    }

    gl::blendFunc(m_blendFunc.src, m_blendFunc.dst);
    if (m_texture) {
        m_texture->bind();
    } else {
        // Without a texture the squares show their plain colour. Both states are switched back on
        // after the draw call, since other drawing would otherwise lose its textures.
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // GL reads straight from m_quads, so the vector must not be resized before the draw call.
    const auto* base = reinterpret_cast<const uint8_t*>(m_quads.data());
    glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(TexturedVertex, x));
    glColorPointer(4, GL_UNSIGNED_BYTE, kStride, base + offsetof(TexturedVertex, color));
    if (m_texture) glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(TexturedVertex, u));
    // Six indices make the two triangles of a quad. Being 16 bits wide, they reach 65536 vertices,
    // or 16384 quads in one call.
    gl::drawElements(GL_TRIANGLES, static_cast<GLsizei>(m_quadCount * 6), GL_UNSIGNED_SHORT, m_indices.data());
    if (!m_texture) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gl::restoreDefaultBlend();
}

}  // namespace ve
