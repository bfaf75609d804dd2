// A floor of 10,000 tiles (100 x 100, isometric), as one TileBatchNode and as 10,000 tiles
// drawing themselves, on a real ES 1.1 pbuffer in the same run. Batch frames with no tile,
// 1 % of the tiles and every tile changing (each change rewrites the tile's nine vertices, and
// any change sends the whole buffer to GL in one upload), and a frame in which nothing changed
// but the buffer is uploaded (after setAllVBODirty): the upload alone. Every kind of frame
// takes its turn in every round, in an order that changes from round to round; the figures
// are medians of the rounds' ratios. Each mode runs drawn on screen and with every face culled
// (llvmpipe then skips the rasterising a device's GPU would do, leaving the frame's own work,
// the vertex processing and the submission). The time is the main thread's CPU time.
//
// Before anything is timed, both floors are drawn and read back, at the timing's scale and
// zoomed in, before and after the same 1 % of the tiles changed colour: the pictures must
// match, or the benchmark fails.
//
//   bench_tiles [--rounds R] [--frames N] [--check-only] [--save-pictures DIR]
#include <GLES/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/samples.h"
#include "engine/gl/gl_context.h"
#include "engine/nodes/scene.h"
#include "widgets/tile.h"
#include "widgets/tile_batch_node.h"

namespace {

constexpr int kSide = 100;
constexpr int kTiles = kSide * kSide;
constexpr int kSome = kTiles / 100;
constexpr int kSurface = 256;
constexpr float kFloorScale = 0.025f;  // the whole floor fits the surface
constexpr float kZoomScale = 0.25f;    // a corner of it, tiles 24 pixels wide
// Both floors sample the same texels at the same places; the batch transforms the corners
// itself, the self-drawn tile through the GL matrix, so an edge pixel may round the other way.
constexpr int kChannelTolerance = 8;
constexpr double kDifferingAllowed = 0.002;  // of the pixels

struct World {
    vorn::bench::GLWorld gl;
    ve::Scene* batchScene = nullptr;  // retained
    ve::Scene* selfScene = nullptr;   // retained
    ve::Scene* emptyScene = nullptr;  // retained
    TileBatchNode* batch = nullptr;
    ve::Node* selfFloor = nullptr;
    std::vector<Tile*> batched, selfDrawn;
    unsigned round = 0;
};
World g;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_tiles: FAILED: %s\n", why.c_str());
    std::exit(1);
}

ve::Vec2 placeOf(int i) {
    const int row = i / kSide, column = i % kSide;
    return ve::Vec2(static_cast<float>(column - row) * 48 + kSide * 48, static_cast<float>(column + row) * 24);
}

void makeFloor(ve::Node* holder, std::vector<Tile*>& tiles) {
    holder->setScale(kFloorScale);
    for (int i = kTiles - 1; i >= 0; --i) {  // far rows first: each tile goes after the others
        Tile* t = Tile::tileWithFile("floor.png");
        if (!t) fail("the floor picture does not load");
        t->setPosition(placeOf(i));
        holder->addChild(t, -i / kSide);
        tiles.push_back(t);
    }
    std::reverse(tiles.begin(), tiles.end());  // tiles[i] is tile i
}

void setUp() {
    if (!g.gl.start(kSurface, "tiles")) fail("no GL context");
    std::vector<uint8_t> px;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 120, 255});
    std::string error;
    if (!ve::gl::writePng(g.gl.package() + "floor.png", 64, 64, px, &error)) fail("floor.png: " + error);
    g.batchScene = ve::Scene::create();
    g.batchScene->retain();
    g.batch = TileBatchNode::batchNodeWithFile("floor.png");
    if (!g.batch) fail("no batch");
    makeFloor(g.batch, g.batched);
    g.batchScene->addChild(g.batch);
    g.emptyScene = ve::Scene::create();
    g.emptyScene->retain();
    g.selfScene = ve::Scene::create();
    g.selfScene->retain();
    g.selfFloor = ve::Node::create();
    makeFloor(g.selfFloor, g.selfDrawn);
    g.selfScene->addChild(g.selfFloor);
    ve::AutoreleasePool::current().drain();
}

void tearDown() {
    g.batched.clear();
    g.selfDrawn.clear();
    ve::safeRelease(g.batchScene);
    ve::safeRelease(g.selfScene);
    ve::safeRelease(g.emptyScene);
    g.gl.stop();
}

// `changing` tiles, a different set every frame, move by a point and back.
void change(std::vector<Tile*>& tiles, int changing) {
    const unsigned round = g.round++;
    const float dx = (round & 1) ? 1.0f : 0.0f;
    const int first = static_cast<int>((round * static_cast<unsigned>(changing)) % kTiles);
    for (int k = 0; k < changing; ++k) {
        const int i = (first + k) % kTiles;
        const ve::Vec2 p = placeOf(i);
        tiles[static_cast<size_t>(i)]->setPosition(p.x + dx, p.y);
    }
}

// ------------------------------------------------------------------ the picture check

std::vector<uint8_t> drawn(ve::Scene* scene) {
    vorn::bench::showScene(scene, false);
    return ve::gl::GLContext::readPixels(0, 0, kSurface, kSurface);
}

void comparePictures(const char* what, const char* file, const std::string& saveDir) {
    const std::vector<uint8_t> batch = drawn(g.batchScene), self = drawn(g.selfScene);
    long differing = 0, covered = 0;
    int worst = 0;
    for (size_t i = 0; i < batch.size(); i += 4) {
        int pixelWorst = 0;
        for (size_t k = 0; k < 3; ++k)
            pixelWorst = std::max(pixelWorst, std::abs(int(batch[i + k]) - int(self[i + k])));
        worst = std::max(worst, pixelWorst);
        if (pixelWorst > kChannelTolerance) ++differing;
        if (batch[i] | batch[i + 1] | batch[i + 2]) ++covered;
    }
    const long pixels = kSurface * kSurface;
    const bool differ = static_cast<double>(differing) > kDifferingAllowed * pixels || covered < pixels / 8;
    if (!saveDir.empty() || differ) {
        const std::string dir = saveDir.empty() ? std::filesystem::temp_directory_path().string() : saveDir;
        std::filesystem::create_directories(dir);
        const std::string stem = dir + "/tiles-" + file;
        ve::gl::writePng(stem + "-batch.png", kSurface, kSurface, batch, nullptr);
        ve::gl::writePng(stem + "-self.png", kSurface, kSurface, self, nullptr);
        if (differ)
            fail(std::string(what) + ": " + std::to_string(differing) + " pixels differ by more than " +
                 std::to_string(kChannelTolerance) + " in a channel, " + std::to_string(covered) +
                 " covered; pictures in " + stem + "-*.png");
    }
    std::printf("  %-34s %5.1f %% covered, %ld pixels beyond the tolerance (largest difference %d)\n", what,
                100.0 * static_cast<double>(covered) / pixels, differing, worst);
}

void checkPictures(const std::string& saveDir) {
    std::printf(
        "picture check: the batch's floor against the self-drawn one (a channel may differ by %d; at most "
        "%.1f %% of the pixels beyond that)\n",
        kChannelTolerance, kDifferingAllowed * 100);
    comparePictures("whole floor", "whole", saveDir);
    // 1 % of the tiles, spread over the floor, change colour on both floors.
    for (int i = 0; i < kTiles; i += 100) {
        const int t = (i + (i / 100) * 37) % kTiles;
        g.batched[static_cast<size_t>(t)]->setColor(ve::Color3B(255, 40, 40));
        g.selfDrawn[static_cast<size_t>(t)]->setColor(ve::Color3B(255, 40, 40));
    }
    comparePictures("whole floor, 1 % of the tiles red", "whole-red", saveDir);
    for (ve::Node* floor : {static_cast<ve::Node*>(g.batch), g.selfFloor}) {
        floor->setScale(kZoomScale);
        floor->setPosition(ve::Vec2(-kSide * 48 * kZoomScale + kSurface / 2.0f, 0));
    }
    comparePictures("zoomed in, 1 % of the tiles red", "zoomed-red", saveDir);
    for (ve::Node* floor : {static_cast<ve::Node*>(g.batch), g.selfFloor}) {
        floor->setScale(kFloorScale);
        floor->setPosition(ve::Vec2(0, 0));
    }
    for (size_t i = 0; i < g.batched.size(); ++i) {
        g.batched[i]->setColor(ve::Color3B(255, 255, 255));
        g.selfDrawn[i]->setColor(ve::Color3B(255, 255, 255));
    }
}

// ------------------------------------------------------------------ timing

enum Kind { kEmpty, kStill, kSomeChanging, kAllChanging, kUploadOnly, kSelfDrawn, kDrawCall, kKinds };
const char* const kKindNames[kKinds] = {"empty frame",
                                        "batch, still",
                                        "batch, 1 % changing",
                                        "batch, all changing",
                                        "batch, upload only",
                                        "10,000 self-drawn tiles",
                                        "the batch's draw call alone"};

// Milliseconds of this thread's CPU per frame.
double timeKind(Kind kind, int frames) {
    ve::Scene* scene = kind == kEmpty ? g.emptyScene : kind == kSelfDrawn ? g.selfScene : g.batchScene;
    ve::Director* director = ve::Director::getInstance();
    if (director->getRunningScene() != scene) {
        director->replaceScene(scene);
        director->mainLoop(0);
        glFinish();
    }
    const double start = vorn::bench::threadSeconds();
    for (int i = 0; i < frames; ++i) {
        switch (kind) {
            case kSomeChanging: change(g.batched, kSome); break;
            case kAllChanging: change(g.batched, kTiles); break;
            case kUploadOnly: TileBatchNode::setAllVBODirty(); break;
            default: break;
        }
        if (kind == kDrawCall) {
            glPushMatrix();
            g.batch->transform();  // the floor where the frame draws it
            g.batch->drawTiles();
            glPopMatrix();
        } else {
            director->mainLoop(1.0f / 30);
        }
        glFinish();
    }
    return (vorn::bench::threadSeconds() - start) * 1e3 / frames;
}

struct Samples {
    std::vector<double> of[kKinds];
};

Samples measure(bool culled, int rounds, int frames) {
    vorn::bench::cullEveryFace(culled);
    Samples s;
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < kKinds; ++k) {
            // Each round starts one kind further on and alternates direction.
            const int step = round % 2 == 0 ? k : kKinds - 1 - k;
            const Kind kind = static_cast<Kind>((step + round) % kKinds);
            timeKind(kind, 2);  // not counted: the first frames after a switch
            s.of[kind].push_back(timeKind(kind, frames));
        }
    return s;
}

// The median over rounds of f(round's samples).
double perRound(const Samples& s, const std::function<double(const double*)>& f) {
    std::vector<double> v;
    for (size_t r = 0; r < s.of[0].size(); ++r) {
        double sample[kKinds];
        for (int k = 0; k < kKinds; ++k) sample[k] = s.of[k][r];
        v.push_back(f(sample));
    }
    return vorn::bench::median(v);
}

// Prints the mode's figures; its two goal figures are returned through `rebuildShare` and `cheaper`.
void report(const char* mode, const Samples& s, double* rebuildShare, double* cheaper) {
    std::printf("\n%s: milliseconds of CPU per frame (medians of %zu rounds)\n", mode, s.of[0].size());
    for (int k = 0; k < kKinds; ++k) std::printf("  %-30s %8.3f\n", kKindNames[k], vorn::bench::median(s.of[k]));
    const double rebuild =
        perRound(s, [](const double* x) { return (x[kSomeChanging] - x[kStill]) / (x[kAllChanging] - x[kStill]); });
    const double wholeFrames = perRound(s, [](const double* x) { return x[kSomeChanging] / x[kAllChanging]; });
    const double rebuildAlone = perRound(
        s, [](const double* x) { return (x[kSomeChanging] - x[kUploadOnly]) / (x[kAllChanging] - x[kUploadOnly]); });
    std::printf(
        "  1 %% changing against all changing, the rebuild and upload (each frame above the still frame): %.1f %% "
        "(goal: at most 5 %%); whole frames: %.1f %%; the rebuild alone (above the upload-only frame): %.1f %%; "
        "the upload of the whole buffer, the same in both: %.3f ms\n",
        100 * rebuild, 100 * wholeFrames, 100 * rebuildAlone,
        vorn::bench::median(s.of[kUploadOnly]) - vorn::bench::median(s.of[kStill]));
    const double floors =
        perRound(s, [](const double* x) { return (x[kSelfDrawn] - x[kEmpty]) / (x[kStill] - x[kEmpty]); });
    const double wholes = perRound(s, [](const double* x) { return x[kSelfDrawn] / x[kStill]; });
    const double someFloors =
        perRound(s, [](const double* x) { return (x[kSelfDrawn] - x[kEmpty]) / (x[kSomeChanging] - x[kEmpty]); });
    std::printf(
        "  10,000 self-drawn tiles against the batch, each floor above the empty frame: %.1fx cheaper still, %.1fx "
        "with 1 %% changing (goal: at least 20x); whole frames: %.1fx\n",
        floors, someFloors, wholes);
    *rebuildShare = rebuild;
    *cheaper = floors;
    const double batchRest = perRound(s, [](const double* x) { return x[kStill] - x[kEmpty] - x[kDrawCall]; });
    const double selfRest = perRound(s, [](const double* x) { return x[kSelfDrawn] - x[kEmpty] - x[kDrawCall]; });
    std::printf(
        "  both floors send the same %d vertices, which llvmpipe transforms on this thread (a device's GPU does): "
        "the batch's draw call alone takes %.3f ms; beyond it and the empty frame, the batch's still frame spends "
        "%.3f ms, the self-drawn floor %.3f ms\n",
        kTiles * Tile::kVertexCount, vorn::bench::median(s.of[kDrawCall]), batchRest, selfRest);
}

}  // namespace

int main(int argc, char** argv) {
    const vorn::bench::Options options = vorn::bench::parseOptions(
        argc, argv, "bench_tiles [--rounds R] [--frames N] [--check-only] [--save-pictures DIR]", 11, 20);
    const int rounds = options.rounds, frames = options.frames;

    setUp();
    std::printf("bench_tiles: a floor of %d tiles as one batch and as self-drawn tiles, %dx%d ES 1.1 pbuffer (%s)\n",
                kTiles, kSurface, kSurface, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    checkPictures(options.saveDir);
    if (options.checkOnly) {
        tearDown();
        return 0;
    }
    const Samples drawnOnScreen = measure(false, rounds, frames);
    const Samples culled = measure(true, rounds, frames);
    std::printf("\n%d frames per sample, every kind in every round in a changing order; this thread's CPU time\n",
                frames);
    double share = 0, cheaper = 0;
    report("drawn on screen", drawnOnScreen, &share, &cheaper);
    report("every face culled", culled, &share, &cheaper);
    std::printf(
        "\ngoals, with every face culled (drawn, the rasterising on this thread swamps both): the rebuild and upload "
        "of 1 %% changing at most 5 %% of all changing: %.1f %%, %s; the batch at least 20x cheaper than self-drawn "
        "tiles: %.1fx, %s\n",
        100 * share, share <= 0.05 ? "met" : "MISSED", cheaper, cheaper >= 20 ? "met" : "MISSED");
    tearDown();
    return 0;
}
