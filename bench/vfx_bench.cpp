// Effects against their plain peers, in one run:
//  - 2,000 live particles of one system (its update and one batched draw) against 2,000 engine
//    sprites moved by actions, each drawing itself: CPU per frame on a real ES 1.1 pbuffer,
//    drawn and with every face culled;
//  - loading an effect file again (the parsed file is cached) against loading it the first time.
// The sides take turns, round by round, the first of each round alternating; the figures are
// the medians of the rounds' ratios.
//
// Both sides draw comparable pictures, checked before anything is timed: the same number of
// 8 x 8 squares of the same dot, spread over the same box (the particles are born in it and
// live two seconds, so they stay in it and the system stays full; the sprites are scattered
// over it). Every particle must be on the surface and the pictures must light about the same
// number of pixels (the squares overlap alike); the benchmark fails otherwise.
//
//   bench_vfx [--rounds R] [--frames N] [--check-only]
#include <GLES/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/samples.h"
#include "engine/actions/action_interval.h"
#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/base/random.h"
#include "engine/gl/gl_context.h"
#include "engine/nodes/particle_system.h"
#include "engine/nodes/scene.h"
#include "engine/nodes/sprite.h"
#include "vfx/vorn_vfx.h"

namespace {

constexpr int kCount = 2000;
constexpr int kSurface = 512;
constexpr float kFrameTime = 1.0f / 30;
constexpr float kLife = 2;      // seconds; emitting kCount / kLife a second keeps the system full
constexpr float kSpread = 180;  // the box: the surface's centre +- this
constexpr float kSpeed = 15;    // +- 10 points a second: two seconds move a particle 50 points at most
constexpr int kDot = 8;         // the dot's pixels a side, and every square's size
constexpr int kEffectLayers = 8;
constexpr int kEffectKeyFrames = 12;
constexpr int kEffectLoads = 20;  // per sample

struct World {
    vorn::bench::GLWorld gl;
    ve::Scene* particleScene = nullptr;  // retained
    ve::Scene* spriteScene = nullptr;    // retained
    ve::ParticleSystem* particles = nullptr;
};
World g;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_vfx: FAILED: %s\n", why.c_str());
    std::exit(1);
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string entry(const std::string& key, const std::string& value) { return "<key>" + key + "</key>" + value; }
std::string real(double v) { return "<real>" + std::to_string(v) + "</real>"; }

bool makeContent() {
    const std::string package = g.gl.package();
    // A white dot, shared by the particles and the sprites.
    std::filesystem::create_directories(package + "fx/images");
    const std::vector<uint8_t> rgba(kDot * kDot * 4, 255);
    if (!ve::gl::writePng(package + "fx/images/dot.png", kDot, kDot, rgba, nullptr)) return false;
    // Particles born all over the box, drifting and pulled about so every update works, each
    // living two seconds: the system renews itself and stays full.
    writeText(package + "fx/images/cloud.plist",
              "<plist><dict>" + entry("maxParticles", "<integer>" + std::to_string(kCount) + "</integer>") +
                  entry("particleLifespan", real(kLife)) + entry("emissionRate", real(kCount / kLife)) +
                  entry("speed", real(kSpeed)) + entry("speedVariance", real(10)) + entry("angleVariance", real(180)) +
                  entry("gravityy", real(-2)) + entry("radialAcceleration", real(2)) +
                  entry("tangentialAcceleration", real(3)) + entry("startParticleSize", real(kDot)) +
                  entry("finishParticleSize", real(kDot)) + entry("rotationEnd", real(360)) +
                  entry("sourcePositionVariancex", real(kSpread)) + entry("sourcePositionVariancey", real(kSpread)) +
                  entry("textureFileName", "<string>dot.png</string>") + "</dict></plist>");
    // An effect file of a usual size: 8 layers of 12 key frames.
    std::string layers;
    for (int l = 0; l < kEffectLayers; ++l) {
        std::string keys;
        for (int k = 0; k < kEffectKeyFrames; ++k)
            keys += "<dict>" + entry("frame", "<integer>" + std::to_string(k * 3) + "</integer>") +
                    entry("x", real(k * 5)) + entry("y", real(l * 7)) + entry("scaleX", real(1)) +
                    entry("scaleY", real(1)) + entry("skewX", real(0)) + entry("skewY", real(0)) +
                    entry("rotation", real(k * 10)) + entry("alpha", real(1)) + "</dict>";
        layers += "<dict>" + entry("fileName", "<string>dot.png</string>") + entry("anchorX", real(0.5)) +
                  entry("anchorY", real(0.5)) + entry("KeyFrames", "<array>" + keys + "</array>") + "</dict>";
    }
    writeText(package + "fx/burst.plist", "<?xml version=\"1.0\"?><plist><dict>" +
                                              entry("FPS", "<integer>30</integer>") +
                                              entry("Layers", "<array>" + layers + "</array>") + "</dict></plist>");
    return true;
}

void setUp() {
    if (!g.gl.start(kSurface, "vfx")) fail("no GL context");
    if (!makeContent()) fail("the content could not be made");

    g.particleScene = ve::Scene::create();
    g.particleScene->retain();
    g.particles = ve::ParticleSystem::create("fx/images/cloud.plist");
    if (!g.particles) fail("the particle file does not load");
    g.particles->setPosition(ve::Vec2(kSurface / 2.0f, kSurface / 2.0f));
    for (int i = 0; i < 3 * 30; ++i) g.particles->update(kFrameTime);  // full, and renewing itself
    g.particleScene->addChild(g.particles);

    g.spriteScene = ve::Scene::create();
    g.spriteScene->retain();
    ve::RandomSource random(7);
    for (int i = 0; i < kCount; ++i) {
        ve::Sprite* s = ve::Sprite::create("fx/images/dot.png");
        if (!s) fail("the dot does not load");
        s->setPosition(
            ve::Vec2(kSurface / 2.0f + kSpread * random.signedUnit(), kSurface / 2.0f + kSpread * random.signedUnit()));
        g.spriteScene->addChild(s);
    }
    ve::AutoreleasePool::current().drain();
}

void tearDown() {
    ve::safeRelease(g.particleScene);
    ve::safeRelease(g.spriteScene);
    VornVfx::cachedDictionaries().purge();
    g.gl.stop();
}

// The actions run only in the sprites' turns: paused ones would still cost the action manager
// a look in the particles' frames.
void runSpriteActions(bool on) {
    for (ve::Node* s : g.spriteScene->getChildren()) {
        if (!on) {
            s->stopAllActions();
            continue;
        }
        // Drifting back and forth while turning: the same kinds of change a particle gets.
        s->runAction(ve::RepeatForever::create(ve::Sequence::create(
            ve::Spawn::create(ve::MoveBy::create(1, ve::Vec2(20, 10)), ve::RotateTo::create(1, 180)),
            ve::Spawn::create(ve::MoveBy::create(1, ve::Vec2(-20, -10)), ve::RotateTo::create(1, 0)))));
    }
}

// The system stays full: a particle dies and another is born in the same frame.
void checkParticleCount() {
    const int n = g.particles->getParticleCount();
    if (n < kCount * 99 / 100 || n > kCount)
        fail(std::to_string(n) + " live particles, not about " + std::to_string(kCount));
}

// ------------------------------------------------------------------ the picture check

long litPixels(const std::vector<uint8_t>& rgba) {
    long lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] > 64 || rgba[i + 1] > 64 || rgba[i + 2] > 64) ++lit;
    return lit;
}

void checkPictures() {
    vorn::bench::showScene(g.particleScene, false);
    const long particleLit = litPixels(ve::gl::GLContext::readPixels(0, 0, kSurface, kSurface));
    checkParticleCount();
    const int n = g.particles->getParticleCount();
    const float edge = kDot / 2.0f * 1.5f;  // a turned square reaches a little further
    for (int i = 0; i < n; ++i) {
        const ve::Vec2 p = g.particles->convertToWorldSpace(g.particles->particlePosition(i));
        if (p.x < edge || p.y < edge || p.x > kSurface - edge || p.y > kSurface - edge)
            fail("particle " + std::to_string(i) + " is off the surface");
        if (g.particles->particleSize(i) != kDot) fail("particle " + std::to_string(i) + " is not 8 points wide");
    }
    if (g.particles->getQuadCount() != static_cast<size_t>(n)) fail("the system drew another number of quads");
    runSpriteActions(true);
    vorn::bench::showScene(g.spriteScene, false);
    const long spriteLit = litPixels(ve::gl::GLContext::readPixels(0, 0, kSurface, kSurface));
    runSpriteActions(false);
    const double ratio = static_cast<double>(particleLit) / static_cast<double>(spriteLit);
    std::printf(
        "picture check: %d particles on the surface; pixels lit by the particles %ld, by the sprites %ld (%.2f; "
        "alike within 15 %%; %d squares of %d pixels would light %d without overlapping)\n",
        n, particleLit, spriteLit, ratio, kCount, kDot * kDot, kCount * kDot * kDot);
    if (ratio < 0.85 || ratio > 1.15) fail("the two pictures light different numbers of pixels");
}

// ------------------------------------------------------------------ timing

using vorn::bench::Cost;

// Seconds per frame.
Cost timeFrames(int frames) {
    const vorn::bench::CostMeter meter;
    ve::Director* director = ve::Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        director->mainLoop(kFrameTime);  // particles: their update, then one draw; sprites: actions, draws
        glFinish();
    }
    return meter.perUnit(frames);
}

// first: the sprites, second: the particles; ratio(): how many times cheaper the particles are.
vorn::bench::CostTurns measure(bool culled, int rounds, int frames) {
    return vorn::bench::takeTurns(rounds, [&](bool particles) {
        if (!particles) runSpriteActions(true);
        vorn::bench::showScene(particles ? g.particleScene : g.spriteScene, culled);
        timeFrames(2);  // the scene's first frames after the switch are not counted
        const Cost cost = timeFrames(frames);
        if (particles)
            checkParticleCount();
        else
            runSpriteActions(false);
        return cost;
    });
}

// Seconds per load: the first kind reads and parses the file every time, the second finds it
// parsed.
Cost timeLoads(bool cached) {
    if (cached) VornVfx::vfxWithFile("fx/burst.plist", false, false);
    const vorn::bench::CostMeter meter;
    for (int i = 0; i < kEffectLoads; ++i) {
        if (!cached) VornVfx::cachedDictionaries().purge();
        VornVfx* vfx = VornVfx::vfxWithFile("fx/burst.plist", false, false);
        if (!vfx || vfx->getChildrenCount() != kEffectLayers) fail("the effect did not load with its 8 layers");
        ve::AutoreleasePool::current().drain();
    }
    return meter.perUnit(kEffectLoads);
}

}  // namespace

int main(int argc, char** argv) {
    const vorn::bench::Options options =
        vorn::bench::parseOptions(argc, argv, "bench_vfx [--rounds R] [--frames N] [--check-only]", 11, 30);
    const int rounds = options.rounds, frames = options.frames;
    setUp();
    std::printf("bench_vfx: %d particles against %d sprites of %dx%d, %dx%d ES 1.1 pbuffer (%s)\n", kCount, kCount,
                kDot, kDot, kSurface, kSurface, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    checkPictures();
    if (options.checkOnly) {
        tearDown();
        return 0;
    }

    const vorn::bench::CostTurns drawn = measure(false, rounds, frames);
    const vorn::bench::CostTurns culled = measure(true, rounds, frames);
    std::printf("\nmilliseconds per frame, medians of %d rounds of %d frames per side, sides taking turns;\n", rounds,
                frames);
    std::printf("x: how many times cheaper the particles are (median of the rounds' ratios)\n");
    vorn::bench::printCostTable("part.", "sprite", drawn, culled, 1e3, 3);
    std::printf(
        "drawn, llvmpipe sets up and bins every triangle on the game thread (a device's GPU does): the same 4,000 "
        "triangles on both sides; culled leaves the update, the quads and the submission.\n");
    const double goal = culled.ratio(&Cost::thread);
    std::printf("goal: at least 5x cheaper in game-thread CPU with every face culled: %.1fx, %s\n", goal,
                goal >= 5 ? "met" : "MISSED");

    // first: loads that parse, second: loads that find the file parsed.
    const vorn::bench::CostTurns loads = vorn::bench::takeTurns(rounds, timeLoads);
    std::printf(
        "\neffect file of %d layers x %d key frames: first load %.1f us, later loads (cached) %.1f us: %.1fx faster "
        "(game-thread CPU, median of %d rounds' ratios)\n",
        kEffectLayers, kEffectKeyFrames, vorn::bench::CostTurns::medianOf(loads.first, &Cost::thread) * 1e6,
        vorn::bench::CostTurns::medianOf(loads.second, &Cost::thread) * 1e6, loads.ratio(&Cost::thread), rounds);
    tearDown();
    return 0;
}
