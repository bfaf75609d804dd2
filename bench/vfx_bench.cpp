// Effects against their plain peers, in one run:
//  - 2,000 live particles of one system (update and one batched draw) against 2,000 engine
//    sprites moved by actions, each drawing itself: CPU per frame on a real ES 1.1 pbuffer;
//  - loading an effect file a second time (the parsed file is cached) against the first time.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/actions/action_interval.h"
#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/files/file_utils.h"
#include "engine/gl/gl_context.h"
#include "engine/nodes/particle_system.h"
#include "engine/nodes/scene.h"
#include "engine/nodes/sprite.h"
#include "vfx/vorn_vfx.h"

namespace {

constexpr int kCount = 2000;
constexpr int kSurface = 512;
constexpr float kFrameTime = 1.0f / 30;
constexpr int kEffectLayers = 8;
constexpr int kEffectKeyFrames = 12;

struct World {
    vorn::bench::GLWorld gl;
    std::string package;
    ve::Scene* particleScene = nullptr;  // retained
    ve::Scene* spriteScene = nullptr;    // retained
    ve::ParticleSystem* particles = nullptr;
};
World g;

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string entry(const std::string& key, const std::string& value) { return "<key>" + key + "</key>" + value; }
std::string real(double v) { return "<real>" + std::to_string(v) + "</real>"; }

bool makeContent() {
    g.package = g.gl.package();
    // An 8 x 8 white dot, shared by the particles and the sprites.
    std::filesystem::create_directories(g.package + "fx/images");
    const std::vector<uint8_t> rgba(8 * 8 * 4, 255);
    if (!ve::gl::writePng(g.package + "fx/images/dot.png", 8, 8, rgba, nullptr)) return false;
    // Particles that live for the whole run, drifting and pulled about so every update works.
    writeText(g.package + "fx/images/cloud.plist",
              "<plist><dict>" + entry("maxParticles", "<integer>" + std::to_string(kCount) + "</integer>") +
                  entry("particleLifespan", real(1e6)) + entry("emissionRate", real(1e6)) + entry("speed", real(20)) +
                  entry("speedVariance", real(10)) + entry("angleVariance", real(180)) + entry("gravityy", real(-5)) +
                  entry("radialAcceleration", real(2)) + entry("tangentialAcceleration", real(3)) +
                  entry("startParticleSize", real(8)) + entry("finishParticleSize", real(4)) +
                  entry("rotationEnd", real(360)) + entry("sourcePositionVariancex", real(200)) +
                  entry("sourcePositionVariancey", real(200)) + entry("textureFileName", "<string>dot.png</string>") +
                  "</dict></plist>");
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
    writeText(g.package + "fx/burst.plist", "<?xml version=\"1.0\"?><plist><dict>" +
                                                entry("FPS", "<integer>30</integer>") +
                                                entry("Layers", "<array>" + layers + "</array>") + "</dict></plist>");
    return true;
}

bool setUp() {
    if (!g.gl.start(kSurface, "vfx")) return false;
    if (!makeContent()) return false;

    g.particleScene = ve::Scene::create();
    g.particleScene->retain();
    g.particles = ve::ParticleSystem::create("fx/images/cloud.plist");
    if (!g.particles) return false;
    g.particles->setPosition(ve::Vec2(kSurface / 2.0f, kSurface / 2.0f));
    g.particles->update(1);  // all 2,000 born
    if (g.particles->getParticleCount() != kCount) return false;
    g.particleScene->addChild(g.particles);

    g.spriteScene = ve::Scene::create();
    g.spriteScene->retain();
    for (int i = 0; i < kCount; ++i) {
        ve::Sprite* s = ve::Sprite::create("fx/images/dot.png");
        if (!s) return false;
        s->setPosition(ve::Vec2(static_cast<float>(56 + (i % 50) * 8), static_cast<float>(56 + (i / 50) * 10)));
        g.spriteScene->addChild(s);
    }
    ve::AutoreleasePool::current().drain();
    return true;
}

void tearDown() {
    ve::safeRelease(g.particleScene);
    ve::safeRelease(g.spriteScene);
    VornVfx::cachedDictionaries().purge();
    g.gl.stop();
}

void BM_ParticlesFrame(benchmark::State& state) {
    vorn::bench::showScene(g.particleScene, state.range(0) != 0);
    for (auto _ : state) {
        ve::Director::getInstance()->mainLoop(kFrameTime);  // the system's own update, then one draw
        glFinish();
    }
    if (g.particles->getParticleCount() != kCount) state.SkipWithError("particles died");
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The actions run only here: paused ones would still cost the action manager a look in the
// particle frames.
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

void BM_SpritesFrame(benchmark::State& state) {
    runSpriteActions(true);
    vorn::bench::showScene(g.spriteScene, state.range(0) != 0);
    for (auto _ : state) {
        ve::Director::getInstance()->mainLoop(kFrameTime);  // 2,000 actions, 2,000 draws
        glFinish();
    }
    runSpriteActions(false);
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Builds the effect each time; the first kind reads and parses the file every time.
void BM_EffectLoad(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    VornVfx::cachedDictionaries().purge();
    for (auto _ : state) {
        if (!cached) VornVfx::cachedDictionaries().purge();
        VornVfx* vfx = VornVfx::vfxWithFile("fx/burst.plist", false, false);
        benchmark::DoNotOptimize(vfx);
        ve::AutoreleasePool::current().drain();
    }
}

}  // namespace

BENCHMARK(BM_ParticlesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SpritesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EffectLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    vorn::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    auto cpu = [&reporter](const std::string& name) { return reporter.seconds(name); };
    const char* const modes[2] = {"drawn on screen", "every face culled (update, quads and submission only)"};
    for (int mode = 0; mode < 2; ++mode) {
        const double particles = cpu("BM_ParticlesFrame/" + std::to_string(mode)) * 1e3,
                     sprites = cpu("BM_SpritesFrame/" + std::to_string(mode)) * 1e3;
        if (particles <= 0 || sprites <= 0) continue;
        std::printf(
            "CPU per frame, %d live particles vs %d sprites moved by actions, %s: %.2f ms vs %.2f ms: "
            "%.1fx cheaper (goal: at least 5x)\n",
            kCount, kCount, modes[mode], particles, sprites, sprites / particles);
    }
    const double first = cpu("BM_EffectLoad/0") * 1e6, second = cpu("BM_EffectLoad/1") * 1e6;
    if (first > 0 && second > 0)
        std::printf(
            "Effect file of %d layers x %d key frames: first load %.1f us, later loads (cached) %.1f us: "
            "%.1fx faster\n",
            kEffectLayers, kEffectKeyFrames, first, second, first / second);
    tearDown();
    return 0;
}
