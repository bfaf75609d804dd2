// Text labels against plain sprites: a screen of 200 labels that do not change, drawn per frame,
// against the same screen drawn as 200 plain sprites showing the labels' own textures (so the
// pixels are the same and only the labels' per-frame cost differs); and the cost of giving one
// label a new text of 40 characters (layout, shaping, glyphs, texture upload), next to the
// 33 ms frame budget of the game's 30 frames per second. Real ES 1.1 pbuffer, one run.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/app/director.h"
#include "engine/base/autorelease_pool.h"
#include "engine/nodes/scene.h"
#include "engine/nodes/sprite.h"
#include "engine/nodes/text_label.h"
#include "engine/textures/font_library.h"

namespace {

constexpr int kLabels = 200;
constexpr int kSurface = 512;
constexpr double kFrameBudgetMs = 1000.0 / 30;

struct World {
    vorn::bench::GLWorld gl;
    ve::Scene* labelScene = nullptr;   // retained
    ve::Scene* spriteScene = nullptr;  // retained
    ve::TextLabel* changing = nullptr;
};
World g;

// Two texts of 40 characters each per script, so every new text differs from the last.
const char* const kTexts[2][2] = {
    {"Gold 12,450  Gems 85  Level 23  Rank #4 ", "Gold 12,455  Gems 86  Level 23  Rank #3 "},
    {"今日のログインボーナスを受け取りました。明日もまた来てくださいね！次は特別なアイ",
     "今日のログインボーナスを受け取りました。明日もまた来てください！次も特別なアイテ"},
};

bool setUp() {
    if (!g.gl.start(kSurface, "text")) return false;

    g.labelScene = ve::Scene::create();
    g.labelScene->retain();
    g.spriteScene = ve::Scene::create();
    g.spriteScene->retain();
    for (int i = 0; i < kLabels; ++i) {
        const ve::Vec2 at(8.0f + static_cast<float>(i % 5) * 100, 8.0f + static_cast<float>(i / 5) * 12);
        ve::TextLabel* label = ve::TextLabel::create("Item " + std::to_string(i) + ": 1,250 G", "", 14);
        label->setAnchorPoint(ve::Vec2(0, 0));
        label->setPosition(at);
        g.labelScene->addChild(label);
        ve::Sprite* sprite = ve::Sprite::createWithTexture(label->getTexture());
        sprite->setAnchorPoint(ve::Vec2(0, 0));
        sprite->setPosition(at);
        sprite->setBlendFunc(label->getBlendFunc());
        g.spriteScene->addChild(sprite);
    }
    g.changing = ve::TextLabel::create(kTexts[0][0], "", 16);
    g.changing->retain();
    ve::AutoreleasePool::current().drain();
    return true;
}

void tearDown() {
    ve::safeRelease(g.changing);
    ve::safeRelease(g.labelScene);
    ve::safeRelease(g.spriteScene);
    g.gl.stop();
    ve::FontLibrary::destroyInstance();
}

void frames(benchmark::State& state, ve::Scene* scene) {
    // Range 0: drawn on screen; range 1: every face culled, leaving the per-node work and the
    // submission, which is what a label adds to a sprite.
    vorn::bench::showScene(scene, state.range(0) != 0);
    for (auto _ : state) {
        ve::Director::getInstance()->mainLoop(1.0f / 30);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}

void BM_LabelsFrame(benchmark::State& state) { frames(state, g.labelScene); }
void BM_SpritesFrame(benchmark::State& state) { frames(state, g.spriteScene); }

// Range: 0 Latin, 1 Japanese (the fallback font).
void BM_NewText(benchmark::State& state) {
    const auto script = static_cast<size_t>(state.range(0));
    size_t next = 0;
    for (auto _ : state) {
        g.changing->setString(kTexts[script][next]);
        next ^= 1;
        glFinish();  // the upload is part of the cost
    }
}

}  // namespace

BENCHMARK(BM_LabelsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SpritesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_NewText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!setUp()) return 1;
    vorn::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const char* const modes[2] = {"drawn on screen", "every face culled (node work and submission only)"};
    for (int mode = 0; mode < 2; ++mode) {
        const double labels = reporter.seconds("BM_LabelsFrame/" + std::to_string(mode));
        const double sprites = reporter.seconds("BM_SpritesFrame/" + std::to_string(mode));
        if (labels <= 0 || sprites <= 0) continue;
        std::printf(
            "CPU per frame of %d still labels, %s: labels %.1f us, plain sprites %.1f us: %.2fx (goal: at most 1.1x)\n",
            kLabels, modes[mode], labels * 1e6, sprites * 1e6, labels / sprites);
    }
    const char* const scripts[2] = {"Latin", "Japanese"};
    for (int script = 0; script < 2; ++script) {
        const double render = reporter.seconds("BM_NewText/" + std::to_string(script));
        if (render <= 0) continue;
        std::printf("a new text of 40 %s characters: %.1f us, %.2f%% of the %.1f ms frame budget\n", scripts[script],
                    render * 1e6, render * 1e3 / kFrameBudgetMs * 100, kFrameBudgetMs);
    }
    tearDown();
    return 0;
}
