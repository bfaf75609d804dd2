// Characters against plain sprites: 200 characters of 60 layer quads, the motion frame changing
// every frame. The character rebuilds its quads and draws them in one call from its atlas; the
// plain way is one engine sprite per layer quad, moved every frame, drawing itself. Both scenes
// draw on a real ES 1.1 pbuffer in the same run; the time is the main thread's CPU time.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "character/character_node.h"
#include "character/character_system.h"
#include "character/motion_writer.h"
#include "character/part_builder.h"
#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/scene.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/image.h"

namespace {

constexpr int kCharacters = 200;
constexpr int kLayersPerSlot = 12;
constexpr int kPartSlots = 5;                         // slots 0 .. 4; slot 5 holds the effect part
constexpr int kLayers = kLayersPerSlot * kPartSlots;  // 60 layer quads per character
constexpr int kVariants = 8;                          // parts per slot: 40 parts and the effect part fit the cache
constexpr int kFrames = 48;
constexpr int kPiece = 16;
constexpr int kSurface = 512;
constexpr float kFrameTime = 1.01f / 24;  // a little over one motion frame: the index moves every frame

std::string layerName(int layer) { return "layer/" + std::to_string(layer); }

// Where layer `layer` of a character sits in picture space, before the motion moves it.
int pieceX(int layer) { return 75 - 40 + (layer % 5) * kPiece; }
int pieceY(int layer) { return 100 - 120 + (layer / 5) * 10; }

// The motion of layer `layer` in frame `frame`: a small swing around its place.
struct Pose {
    float degrees, tx, ty;
};
Pose poseOf(int frame, int layer) {
    const float phase = 6.2831853f * static_cast<float>(frame) / kFrames + static_cast<float>(layer);
    return {10.0f * std::sin(phase), 3.0f * std::cos(phase), 2.0f * std::sin(phase)};
}

struct World {
    vorn::bench::GLWorld gl;
    ve::Scene* characterScene = nullptr;  // retained
    ve::Scene* spriteScene = nullptr;     // retained
    std::vector<VornCharacter*> characters;
    // Per character, per layer: the sprite and the piece's corner in picture space.
    std::vector<std::vector<ve::Sprite*>> sprites;
    int spriteFrame = 0;
};
World g;

bool writePart(const std::string& name, int slot, std::vector<PartPiece> pieces) {
    PartImage image;
    std::vector<uint8_t> png;
    std::string error;
    if (!buildPartImage(slot, pieces, PartLayoutOptions(), image, error) || !encodePartPng(image, png, error)) {
        std::fprintf(stderr, "part %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return g.gl.write("charAtlas/" + name + ".png", png);
}

PartPiece solidPiece(int layer, int x, int y, int w, int h, uint8_t shade) {
    PartPiece p;
    p.label = layerName(layer);
    p.layer = layer;
    p.x = x, p.y = y, p.width = w, p.height = h;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {shade, static_cast<uint8_t>(255 - shade), 128, 255});
    return p;
}

bool makeContent() {
    std::string list = "effect/shadow\n";
    for (int l = 0; l < kLayers; ++l) list += layerName(l) + "\n";
    VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
    system->loadLayerListBuffer(list.data(), list.size());
    auto id = [&](int layer) { return system->getLayerIdFromName(layerName(layer)); };

    if (!writePart("effect", kEffectSlot, {solidPiece(1, 0, 0, 30, 9, 40)})) return false;
    for (int slot = 0; slot < kPartSlots; ++slot)
        for (int v = 0; v < kVariants; ++v) {
            std::vector<PartPiece> pieces;
            for (int i = 0; i < kLayersPerSlot; ++i) {
                const int layer = slot * kLayersPerSlot + i;
                pieces.push_back(solidPiece(id(layer), pieceX(layer), pieceY(layer), kPiece, kPiece,
                                            static_cast<uint8_t>(30 * v + 10 * slot)));
            }
            if (!writePart("s" + std::to_string(slot) + "v" + std::to_string(v), slot, pieces)) return false;
        }

    MotionDescription motion;
    for (int f = 0; f < kFrames; ++f) {
        MotionFrameDescription frame;
        for (int l = 0; l < kLayers; ++l) {
            const Pose p = poseOf(f, l);
            const float r = ve::degreesToRadians(p.degrees), c = std::cos(r), s = std::sin(r);
            frame.push_back({layerName(l), Matrix::affine(c, s, -s, c, p.tx, p.ty)});
        }
        motion.frames.push_back(frame);
    }
    std::vector<unsigned char> bytes;
    std::string error;
    if (!encodeMotionFile(motion, bytes, error)) return false;
    return g.gl.write("ani/swing", std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

bool setUp() {
    if (!g.gl.start(kSurface, "characters")) return false;
    if (!makeContent()) return false;

    g.characterScene = ve::Scene::create();
    g.characterScene->retain();
    g.spriteScene = ve::Scene::create();
    g.spriteScene->retain();
    for (int i = 0; i < kCharacters; ++i) {
        const ve::Vec2 at(20.0f + static_cast<float>(i % 20) * 24, 60.0f + static_cast<float>(i / 20) * 45);
        VornCharacter* c = VornCharacter::character(at);
        for (int slot = 0; slot < kPartSlots; ++slot)
            c->setParts(slot, "s" + std::to_string(slot) + "v" + std::to_string((i + slot) % kVariants));
        if (!c->createAtlas()) return false;
        c->setMotion("swing");
        g.characterScene->addChild(c);
        g.characters.push_back(c);

        // The same pictures as sprites from the same atlas texture, one per layer quad.
        ve::Node* holder = ve::Node::create();
        holder->setPosition(at);
        g.spriteScene->addChild(holder);
        std::vector<ve::Sprite*> layers;
        for (int l = 0; l < kLayers; ++l) {
            const CharacterQuad* q =
                c->atlas().getLayerQuad(VornCharacterSystem::sharedSystem()->getLayerIdFromName(layerName(l)));
            if (!q) return false;
            const ve::Rect rect(q->first.u * 512, q->first.v * 512, kPiece, kPiece);
            ve::Sprite* s = ve::Sprite::createWithTexture(c->atlas().getTexture(), rect);
            s->setAnchorPoint(ve::Vec2(0, 1));  // the piece's top-left corner at its place
            s->setFlipY(true);
            holder->addChild(s);
            layers.push_back(s);
        }
        g.sprites.push_back(layers);
    }
    ve::AutoreleasePool::current().drain();
    return true;
}

void tearDown() {
    g.sprites.clear();
    g.characters.clear();
    ve::safeRelease(g.characterScene);
    ve::safeRelease(g.spriteScene);
    g.gl.stop();
    VornCharacterSystem::sharedSystem()->removeUnusedParts();
}

void BM_CharacterFrame(benchmark::State& state) {
    vorn::bench::showScene(g.characterScene, state.range(0) != 0);
    for (auto _ : state) {
        ve::Director::getInstance()->mainLoop(kFrameTime);  // motion time, quad rebuild, draw
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

void BM_SpritesFrame(benchmark::State& state) {
    vorn::bench::showScene(g.spriteScene, state.range(0) != 0);
    for (auto _ : state) {
        const int frame = g.spriteFrame++ % kFrames;
        for (int l = 0; l < kLayers; ++l) {
            const Pose p = poseOf(frame, l);
            for (std::vector<ve::Sprite*>& layers : g.sprites) {
                ve::Sprite* s = layers[static_cast<size_t>(l)];
                s->setPosition(
                    ve::Vec2(static_cast<float>(pieceX(l) - 75) + p.tx, -(static_cast<float>(pieceY(l) - 100) + p.ty)));
                s->setRotation(p.degrees);
            }
        }
        ve::Director::getInstance()->mainLoop(kFrameTime);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

}  // namespace

BENCHMARK(BM_CharacterFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SpritesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    vorn::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");

    const char* const modes[2] = {"drawn on screen", "every face culled (quad work and submission only)"};
    for (int mode = 0; mode < 2; ++mode) {
        auto character = reporter.cpuSeconds.find("BM_CharacterFrame/" + std::to_string(mode));
        auto sprites = reporter.cpuSeconds.find("BM_SpritesFrame/" + std::to_string(mode));
        if (character == reporter.cpuSeconds.end() || sprites == reporter.cpuSeconds.end()) continue;
        const double perCharacter = character->second / kCharacters * 1e6,
                     perSprites = sprites->second / kCharacters * 1e6;
        std::printf(
            "CPU per character-frame, %d layer quads, %s: character %.2f us, one sprite per quad %.2f us: "
            "%.1fx cheaper (goal: at least 5x)\n",
            kLayers, modes[mode], perCharacter, perSprites, perSprites / perCharacter);
    }
    const VornCharacterPartCache& cache = VornCharacterSystem::sharedSystem()->partCache();
    size_t pixels = 0;
    for (const std::string& name : cache.names()) {
        VornCharacterPart* part = VornCharacterSystem::sharedSystem()->partCache().get(name);
        pixels +=
            static_cast<size_t>(part->getImage()->getWidth()) * static_cast<size_t>(part->getImage()->getHeight());
    }
    std::printf("part cache: %u parts, %zu pixels, %zu bytes held (2 bytes per pixel: %zu)\n", cache.size(), pixels,
                cache.imageBytes(), pixels * 2);
    std::printf("atlases: %d x %zu KiB = %.1f MiB (512 KiB per atlas)\n", kCharacters,
                VornCharacterAtlas::kTextureBytes / 1024, kCharacters * VornCharacterAtlas::kTextureBytes / 1048576.0);
    tearDown();
    return 0;
}
