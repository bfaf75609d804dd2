// A floor of 10,000 tiles (100 x 100, isometric), as one TileBatchNode and as 10,000 tiles
// drawing themselves, on a real ES 1.1 pbuffer in the same run. Batch frames with no tile, 1 %
// of the tiles and every tile changing (each change rewrites the tile's nine vertices, and any
// change sends the whole buffer to GL once). The time is the main thread's CPU time; every
// mode runs drawn on screen and with every face culled (llvmpipe then skips the rasterising a
// device's GPU would do, leaving the frame's own work and the submission).
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/gl/gl_context.h"
#include "engine/nodes/scene.h"
#include "widgets/tile.h"
#include "widgets/tile_batch_node.h"

namespace {

constexpr int kSide = 100;
constexpr int kTiles = kSide * kSide;
constexpr int kSurface = 256;
constexpr float kFloorScale = 0.025f;  // the whole floor fits the surface

struct World {
    vorn::bench::GLWorld gl;
    ve::Scene* batchScene = nullptr;  // retained
    ve::Scene* selfScene = nullptr;   // retained
    ve::Scene* emptyScene = nullptr;  // retained
    TileBatchNode* batch = nullptr;
    std::vector<Tile*> batched, selfDrawn;
    unsigned round = 0;
};
World g;

ve::Vec2 placeOf(int i) {
    const int row = i / kSide, column = i % kSide;
    return ve::Vec2(static_cast<float>(column - row) * 48 + kSide * 48, static_cast<float>(column + row) * 24);
}

ve::Node* makeFloor(ve::Node* holder, std::vector<Tile*>& tiles) {
    holder->setScale(kFloorScale);
    for (int i = kTiles - 1; i >= 0; --i) {  // far rows first: each tile goes after the others
        Tile* t = Tile::tileWithFile("floor.png");
        t->setPosition(placeOf(i));
        holder->addChild(t, -i / kSide);
        tiles.push_back(t);
    }
    std::reverse(tiles.begin(), tiles.end());  // tiles[i] is tile i
    return holder;
}

bool setUp() {
    if (!g.gl.start(kSurface, "tiles")) return false;
    std::vector<uint8_t> px;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px.insert(px.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 120, 255});
    std::string error;
    if (!ve::gl::writePng(g.gl.package() + "floor.png", 64, 64, px, &error)) {
        std::fprintf(stderr, "floor.png: %s\n", error.c_str());
        return false;
    }
    g.batchScene = ve::Scene::create();
    g.batchScene->retain();
    g.batch = TileBatchNode::batchNodeWithFile("floor.png");
    if (!g.batch) return false;
    g.batchScene->addChild(makeFloor(g.batch, g.batched));
    g.emptyScene = ve::Scene::create();
    g.emptyScene->retain();
    g.selfScene = ve::Scene::create();
    g.selfScene->retain();
    g.selfScene->addChild(makeFloor(ve::Node::create(), g.selfDrawn));
    ve::AutoreleasePool::current().drain();
    return true;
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

void BM_BatchFrame(benchmark::State& state) {
    const int changing = static_cast<int>(state.range(0));
    vorn::bench::showScene(g.batchScene, state.range(1) != 0);
    for (auto _ : state) {
        change(g.batched, changing);
        ve::Director::getInstance()->mainLoop(1.0f / 30);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kTiles);
}

void frames(benchmark::State& state, ve::Scene* scene) {
    vorn::bench::showScene(scene, state.range(0) != 0);
    for (auto _ : state) {
        ve::Director::getInstance()->mainLoop(1.0f / 30);
        glFinish();
    }
}
void BM_SelfDrawnFrame(benchmark::State& state) { frames(state, g.selfScene); }
void BM_EmptyFrame(benchmark::State& state) { frames(state, g.emptyScene); }

// The batch's one draw call alone, nothing else of a frame: what GL does with 90,000 vertices
// (on llvmpipe, vertex work on this thread that a device's GPU does).
void BM_BatchDrawCall(benchmark::State& state) {
    vorn::bench::showScene(g.batchScene, state.range(0) != 0);
    for (auto _ : state) {
        glPushMatrix();
        g.batch->transform();  // the floor where the frame draws it
        g.batch->drawTiles();
        glPopMatrix();
        glFinish();
    }
}

}  // namespace

BENCHMARK(BM_BatchFrame)
    ->ArgsProduct({{0, kTiles / 100, kTiles}, {0, 1}})
    ->ArgNames({"changing", "culled"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_SelfDrawnFrame)->ArgName("culled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EmptyFrame)->ArgName("culled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BatchDrawCall)->ArgName("culled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    vorn::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Each floor's cost is its frame's time above an empty frame's.
    const char* const modes[2] = {"drawn on screen", "every face culled"};
    for (int culled = 0; culled < 2; ++culled) {
        const std::string c = "/culled:" + std::to_string(culled), batch = "BM_BatchFrame/changing:";
        const double empty = reporter.seconds("BM_EmptyFrame" + c);
        auto floor = [&](const std::string& run) { return reporter.seconds(run) - empty; };
        const double still = floor(batch + "0" + c), some = floor(batch + "100" + c),
                     all = floor(batch + std::to_string(kTiles) + c), self = floor("BM_SelfDrawnFrame" + c),
                     drawCall = reporter.seconds("BM_BatchDrawCall" + c);
        if (empty == 0 || still <= 0 || some <= 0 || all <= 0 || self <= 0) continue;
        std::printf("%s, CPU per frame above an empty frame (%.3f ms):\n", modes[culled], empty * 1e3);
        std::printf("  batch: %.3f ms still, %.3f ms with 1 %% changing, %.3f ms with all changing\n", still * 1e3,
                    some * 1e3, all * 1e3);
        std::printf(
            "  1 %% changing against all changing: %.1f %% of the frame (goal: at most 5 %%); the rebuild and "
            "upload alone (above the still frame): %.1f %%\n",
            100 * some / all, 100 * (some - still) / (all - still));
        std::printf(
            "  10,000 self-drawn tiles %.3f ms: the batch is %.1fx cheaper still, %.1fx with 1 %% changing "
            "(goal: at least 20x)\n",
            self * 1e3, self / still, self / some);
        std::printf(
            "  both floors send the same %d vertices, which llvmpipe transforms on this thread (a device's "
            "GPU does): %.3f ms as the batch's one draw call",
            kTiles * Tile::kVertexCount, drawCall * 1e3);
        if (still > drawCall)
            std::printf("; without it the batch is %.1fx cheaper still\n", (self - drawCall) / (still - drawCall));
        else
            std::printf(" (no less than the whole still frame in this run: too noisy to subtract)\n");
    }
    tearDown();
    return 0;
}
