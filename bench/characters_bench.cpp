// Characters against plain sprites: 200 characters of 60 layer quads, the motion frame changing
// every frame. The character rebuilds its quads and draws them in one call from its atlas; the
// plain way is one engine sprite per layer quad (and one for the shadow), moved every frame,
// drawing itself. Both scenes draw on a real ES 1.1 pbuffer in the same run.
//
// Before anything is timed, both scenes draw every frame of the motion and the pictures are
// read back and compared: the benchmark fails when they differ. Then the scenes take turns,
// round by round, and the game thread's CPU, the whole process's CPU and the wall time are
// printed side by side.
//
//   bench_characters [--rounds R] [--frames N] [--check-only] [--save-pictures DIR]
#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/samples.h"
#include "character/atlas_layout.h"
#include "character/character_node.h"
#include "character/character_system.h"
#include "character/motion_writer.h"
#include "character/part_builder.h"
#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/gl/gl_context.h"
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

// Both scenes sample the same texels at the same places; what may differ is the rounding of
// the vertex positions (the character transforms its corners itself, a sprite through its
// node's matrix). Measured: channels differ by at most 1.
constexpr int kChannelTolerance = 8;

std::string layerName(int layer) { return "layer/" + std::to_string(layer); }

// Where layer `layer` of a character sits in picture space (y down, the origin at the
// atlas layout's picture origin), before the motion moves it.
int pieceX(int layer) { return kPictureOriginX - 40 + (layer % 5) * kPiece; }
int pieceY(int layer) { return kPictureOriginY - 120 + (layer / 5) * 10; }

// The motion of layer `layer` in frame `frame`: a small swing about the character's origin.
struct Pose {
    float degrees, tx, ty;
};
Pose poseOf(int frame, int layer) {
    const float phase = 6.2831853f * static_cast<float>(frame) / kFrames + static_cast<float>(layer);
    return {10.0f * std::sin(phase), 3.0f * std::cos(phase), 2.0f * std::sin(phase)};
}

// One sprite standing for one quad: its top-left corner in picture space relative to the
// character's origin, rotated with the layer about that origin and then moved.
struct QuadSprite {
    ve::Sprite* sprite;
    float x, y;
    int layer;  // -1: the shadow, which the motion does not move
};

struct World {
    vorn::bench::GLWorld gl;
    ve::Scene* characterScene = nullptr;  // retained
    ve::Scene* spriteScene = nullptr;     // retained
    std::vector<VornCharacter*> characters;
    std::vector<std::vector<QuadSprite>> sprites;  // per character: the shadow, then the layers
    int spriteFrame = 0;
};
World g;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_characters: FAILED: %s\n", why.c_str());
    std::exit(1);
}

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

// Shaded from top to bottom, so a piece drawn upside down or from the wrong texels shows.
PartPiece shadedPiece(int layer, int x, int y, int w, int h, uint8_t shade) {
    PartPiece p;
    p.label = "layer " + std::to_string(layer);
    p.layer = layer;
    p.x = x, p.y = y, p.width = w, p.height = h;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            p.rgba.insert(p.rgba.end(),
                          {shade, static_cast<uint8_t>(255 - shade), static_cast<uint8_t>(row * 255 / h), 255});
    return p;
}

bool makeContent() {
    std::string list = "effect/shadow\n";
    for (int l = 0; l < kLayers; ++l) list += layerName(l) + "\n";
    VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
    system->loadLayerListBuffer(list.data(), list.size());
    auto id = [&](int layer) { return system->getLayerIdFromName(layerName(layer)); };

    if (!writePart("effect", kEffectSlot, {shadedPiece(1, 0, 0, 15, 4, 40)})) return false;
    for (int slot = 0; slot < kPartSlots; ++slot)
        for (int v = 0; v < kVariants; ++v) {
            std::vector<PartPiece> pieces;
            for (int i = 0; i < kLayersPerSlot; ++i) {
                const int layer = slot * kLayersPerSlot + i;
                pieces.push_back(shadedPiece(id(layer), pieceX(layer), pieceY(layer), kPiece, kPiece,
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

// A sprite showing `quad` of the atlas, as the quad itself places it.
QuadSprite quadSprite(ve::Texture2D* atlas, const CharacterQuad& quad, int layer) {
    if (quad.second.u <= quad.first.u || quad.third.v <= quad.first.v) fail("a piece was rotated in its atlas");
    // The texels are the piece's own size; a quad may be larger (effect pictures are scaled up).
    const ve::Rect rect(quad.first.u * kAtlasSize, quad.first.v * kAtlasSize,
                        (quad.second.u - quad.first.u) * kAtlasSize, (quad.third.v - quad.first.v) * kAtlasSize);
    ve::Sprite* s = ve::Sprite::createWithTexture(atlas, rect);
    s->setScaleX((quad.second.x - quad.first.x) / rect.size.width);
    s->setScaleY((quad.third.y - quad.first.y) / rect.size.height);
    if (layer < 0) {
        // The character takes the shadow quad over as it is, without turning picture space
        // (y down) into node space: its first corner, the picture's top row, is at the bottom.
        s->setAnchorPoint(ve::Vec2(0, 0));
        s->setFlipY(true);
        s->setPosition(ve::Vec2(quad.first.x, quad.first.y));
    } else {
        s->setAnchorPoint(ve::Vec2(0, 1));  // the piece's top-left corner at its place
        s->setPosition(ve::Vec2(quad.first.x, -quad.first.y));
    }
    return {s, quad.first.x, quad.first.y, layer};
}

void setUp() {
    if (!g.gl.start(kSurface, "characters")) fail("no GL context");
    if (!makeContent()) fail("the content could not be made");

    g.characterScene = ve::Scene::create();
    g.characterScene->retain();
    g.spriteScene = ve::Scene::create();
    g.spriteScene->retain();
    VornCharacterSystem* system = VornCharacterSystem::sharedSystem();
    const CharacterQuad* shadow = nullptr;
    for (int i = 0; i < kCharacters; ++i) {
        const ve::Vec2 at(20.0f + static_cast<float>(i % 20) * 24, 60.0f + static_cast<float>(i / 20) * 45);
        VornCharacter* c = VornCharacter::character(at);
        for (int slot = 0; slot < kPartSlots; ++slot)
            c->setParts(slot, "s" + std::to_string(slot) + "v" + std::to_string((i + slot) % kVariants));
        if (!c->createAtlas()) fail("an atlas could not be made");
        c->setMotion("swing");
        g.characterScene->addChild(c);
        g.characters.push_back(c);

        // The same pictures as sprites from the same atlas texture: the shadow (drawn first,
        // where it stands), then one per layer quad in the motion's order.
        ve::Node* holder = ve::Node::create();
        holder->setPosition(at);
        g.spriteScene->addChild(holder);
        std::vector<QuadSprite> quads;
        shadow = c->atlas().getLayerQuad(system->getLayerIdFromName("effect/shadow"));
        if (!shadow) fail("no shadow quad");
        quads.push_back(quadSprite(c->atlas().getTexture(), *shadow, -1));
        for (int l = 0; l < kLayers; ++l) {
            const CharacterQuad* q = c->atlas().getLayerQuad(system->getLayerIdFromName(layerName(l)));
            if (!q) fail("no quad for " + layerName(l));
            quads.push_back(quadSprite(c->atlas().getTexture(), *q, l));
        }
        for (const QuadSprite& q : quads) holder->addChild(q.sprite);
        g.sprites.push_back(quads);
    }
    ve::AutoreleasePool::current().drain();
}

void tearDown() {
    g.sprites.clear();
    g.characters.clear();
    ve::safeRelease(g.characterScene);
    ve::safeRelease(g.spriteScene);
    g.gl.stop();
    VornCharacterSystem::sharedSystem()->removeUnusedParts();
}

// The plain way's work for one frame: every sprite placed as the motion places its layer.
void poseSprites(int frame) {
    for (int l = 0; l < kLayers; ++l) {
        const Pose p = poseOf(frame, l);
        const float r = ve::degreesToRadians(p.degrees), c = std::cos(r), s = std::sin(r);
        for (std::vector<QuadSprite>& quads : g.sprites) {
            const QuadSprite& q = quads[static_cast<size_t>(l) + 1];
            // Rotated about the origin in picture space (y down), then into node space (y up).
            q.sprite->setPosition(ve::Vec2(q.x * c - q.y * s + p.tx, -(q.x * s + q.y * c + p.ty)));
            q.sprite->setRotation(p.degrees);
        }
    }
}

// ------------------------------------------------------------------ the picture check

struct Comparison {
    int worst = 0;       // largest channel difference
    long differing = 0;  // pixels beyond the tolerance
    long covered = 0;    // pixels the character scene drew on
    int firstX = -1, firstY = -1;
};

Comparison compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Comparison c;
    for (size_t i = 0; i < a.size(); i += 4) {
        int pixelWorst = 0;
        for (size_t k = 0; k < 4; ++k) pixelWorst = std::max(pixelWorst, std::abs(int(a[i + k]) - int(b[i + k])));
        c.worst = std::max(c.worst, pixelWorst);
        if (a[i] | a[i + 1] | a[i + 2]) ++c.covered;
        if (pixelWorst > kChannelTolerance) {
            if (c.differing++ == 0) {
                c.firstX = static_cast<int>(i / 4) % kSurface;
                c.firstY = static_cast<int>(i / 4) / kSurface;
            }
        }
    }
    return c;
}

// Every frame of the motion, drawn by both scenes and compared.
void checkPictures(const std::string& saveDir) {
    int worst = 0;
    long covered = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (VornCharacter* c : g.characters) {
            c->resetMotion();
            c->update((static_cast<float>(frame) + 0.5f) / VornCharacter::kFramesPerSecond);
        }
        vorn::bench::showScene(g.characterScene, false);
        const std::vector<uint8_t> characters = ve::gl::GLContext::readPixels(0, 0, kSurface, kSurface);
        poseSprites(frame);
        vorn::bench::showScene(g.spriteScene, false);
        const std::vector<uint8_t> sprites = ve::gl::GLContext::readPixels(0, 0, kSurface, kSurface);
        const Comparison c = compare(characters, sprites);
        const bool differ = c.differing > 0 || c.covered < kSurface * kSurface / 10;
        if (!saveDir.empty() || differ) {
            const std::string dir = saveDir.empty() ? std::filesystem::temp_directory_path().string() : saveDir;
            std::filesystem::create_directories(dir);
            const std::string stem = dir + "/frame-" + std::to_string(frame);
            ve::gl::writePng(stem + "-characters.png", kSurface, kSurface, characters, nullptr);
            ve::gl::writePng(stem + "-sprites.png", kSurface, kSurface, sprites, nullptr);
            if (differ) {
                char why[256];
                std::snprintf(why, sizeof why,
                              "motion frame %d: %ld pixels differ by more than %d in a channel (first at x %d, y %d "
                              "from the top), %ld pixels covered; pictures in %s-*.png",
                              frame, c.differing, kChannelTolerance, c.firstX, c.firstY, c.covered, stem.c_str());
                fail(why);
            }
        }
        worst = std::max(worst, c.worst);
        covered += c.covered;
    }
    std::printf(
        "picture check: all %d motion frames drawn alike by both scenes (largest channel difference %d, tolerance "
        "%d; %.0f %% of the pixels covered)\n",
        kFrames, worst, kChannelTolerance, 100.0 * static_cast<double>(covered) / kFrames / (kSurface * kSurface));
}

// ------------------------------------------------------------------ timing

using vorn::bench::Cost;

// Seconds per character-frame.
Cost timeFrames(bool characters, int frames) {
    const vorn::bench::CostMeter meter;
    ve::Director* director = ve::Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        if (!characters) poseSprites(g.spriteFrame++ % kFrames);
        director->mainLoop(kFrameTime);  // characters: motion time, quad rebuild, draw
        glFinish();
    }
    return meter.perUnit(static_cast<double>(frames) * kCharacters);
}

// first: the sprites, second: the characters; ratio(): how many times cheaper the character is.
vorn::bench::CostTurns measure(bool culled, int rounds, int frames) {
    return vorn::bench::takeTurns(rounds, [&](bool characters) {
        vorn::bench::showScene(characters ? g.characterScene : g.spriteScene, culled);
        timeFrames(characters, 2);  // the scene's first frames after the switch are not counted
        return timeFrames(characters, frames);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const vorn::bench::Options options = vorn::bench::parseOptions(
        argc, argv, "bench_characters [--rounds R] [--frames N] [--check-only] [--save-pictures DIR]", 11, 20);
    const int rounds = options.rounds, frames = options.frames;
    setUp();
    std::printf(
        "bench_characters: %d characters of %d layer quads against one sprite per quad, %dx%d ES 1.1 pbuffer (%s)\n",
        kCharacters, kLayers, kSurface, kSurface, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    checkPictures(options.saveDir);
    if (options.checkOnly) {
        tearDown();
        return 0;
    }

    const vorn::bench::CostTurns drawn = measure(false, rounds, frames);
    const vorn::bench::CostTurns culled = measure(true, rounds, frames);
    std::printf(
        "\nmicroseconds per character-frame, medians of %d rounds of %d frames per scene, scenes taking turns;\n",
        rounds, frames);
    std::printf("x: how many times cheaper the character is (median of the rounds' ratios)\n");
    vorn::bench::printCostTable("char", "sprites", drawn, culled, 1e6, 2);
    std::printf(
        "game-thread CPU is what the game's own thread spends: on llvmpipe it includes the triangle set-up and "
        "binning a device's GPU does, so with every face culled it is the quad rebuild and draw submission a "
        "device's CPU pays too; process CPU adds llvmpipe's rasteriser threads, the GPU's work on a device; wall is "
        "the frame time on this machine and says nothing about a device.\n");
    const double goal = culled.ratio(&Cost::thread);
    std::printf("goal: at least 5x cheaper in game-thread CPU with every face culled: %.1fx, %s\n", goal,
                goal >= 5 ? "met" : "MISSED");

    const VornCharacterPartCache& cache = VornCharacterSystem::sharedSystem()->partCache();
    size_t pixels = 0;
    for (const std::string& name : cache.names()) {
        VornCharacterPart* part = VornCharacterSystem::sharedSystem()->partCache().get(name);
        pixels +=
            static_cast<size_t>(part->getImage()->getWidth()) * static_cast<size_t>(part->getImage()->getHeight());
    }
    std::printf("\npart cache: %u parts, %zu pixels, %zu bytes held (2 bytes per pixel: %zu)\n", cache.size(), pixels,
                cache.imageBytes(), pixels * 2);
    std::printf("atlases: %d x %zu KiB = %.1f MiB (512 KiB per atlas)\n", kCharacters,
                VornCharacterAtlas::kTextureBytes / 1024, kCharacters * VornCharacterAtlas::kTextureBytes / 1048576.0);
    tearDown();
    return 0;
}
