// Thirty web sprites loading at once over a scene with a tile floor, paced at 60 frames per
// second on a real ES 1.1 pbuffer, against vorn-devserver on loopback: the longest frame while
// the pictures download and decode, against the longest frame of the same scene idle. The
// transfers advance inside the frames (the sprites' visit step), the pictures are decoded by
// the texture cache's worker and become textures on this thread. Three rounds, each with a
// fresh cache (maximum age 0). Frames are measured in the main thread's CPU time.
#include <GLES/gl.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "engine/nodes/scene.h"
#include "engine/textures/texture_cache.h"
#include "tests/support/child_process.h"
#include "tests/support/png_fixture.h"
#include "tests/support/temp_dir.h"
#include "widgets/tile.h"
#include "widgets/tile_batch_node.h"
#include "widgets/web_sprite.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSprites = 30;
constexpr int kPicture = 256;  // pixels a side: a large profile picture
constexpr int kRounds = 3;
constexpr int kIdleFrames = 90;
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The main thread's CPU time for one frame, in milliseconds (on a shared machine steadier
// than the clock); then waits for the next frame's start.
double frame(Clock::time_point& next) {
    const double start = threadCpuMs();
    ve::Director::getInstance()->mainLoop(1.0f / 60);
    glFinish();
    const double ms = threadCpuMs() - start;
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
    return ms;
}

std::vector<uint8_t> noisePicture(uint32_t seed) {
    std::vector<uint8_t> px;
    px.reserve(static_cast<size_t>(kPicture) * kPicture * 4);
    for (int i = 0; i < kPicture * kPicture; ++i) {
        seed = seed * 1664525u + 1013904223u;
        px.insert(px.end(), {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16), 128, 255});
    }
    return vorn::test::encodeRgbaPng(kPicture, kPicture, px);
}

}  // namespace

int main() {
    vorn::bench::GLWorld world;
    if (!world.start(512, "web-sprites")) return 1;
    vorn::test::TempDir root, writable;
    for (int i = 0; i < kSprites; ++i) {
        const std::vector<uint8_t> png = noisePicture(i + 1u);
        root.write("pics/" + std::to_string(i) + ".png", std::string(png.begin(), png.end()));
    }
    vorn::test::DevServer server;
    std::string error;
    if (!server.Start({"--root", root.path(), "--quiet"}, &error)) {
        std::fprintf(stderr, "vorn-devserver: %s\n", error.c_str());
        return 1;
    }
    ve::FileUtils::getInstance()->setWritablePath(writable.path());

    // The scene: a floor of 1,000 tiles.
    std::vector<uint8_t> floor(64 * 64 * 4, 200);
    world.write("floor.png", vorn::test::encodeRgbaPng(64, 64, floor));
    ve::Scene* scene = ve::Scene::create();
    TileBatchNode* batch = TileBatchNode::batchNodeWithFile("floor.png");
    batch->setScale(0.1f);
    for (int i = 0; i < 1000; ++i) {
        Tile* t = Tile::tileWithFile("floor.png");
        t->setPosition(static_cast<float>(i % 40) * 96 + 48, static_cast<float>(i / 40) * 48);
        batch->addChild(t);
    }
    scene->addChild(batch);
    ve::Director::getInstance()->runWithScene(scene);
    Clock::time_point next = Clock::now();
    for (int i = 0; i < 10; ++i) frame(next);  // warm

    double worstLoading = 0, worstIdle = 0;
    std::vector<double> idle;
    for (int round = 0; round < kRounds; ++round) {
        ve::Node* holder = ve::Node::create();
        std::vector<WebSprite*> sprites;
        for (int i = 0; i < kSprites; ++i) {
            WebSprite* s = WebSprite::webSpriteWithURL(server.Url() + "pics/" + std::to_string(i) + ".png", "web/", 0);
            s->setScale(0.25f);
            s->setPosition(static_cast<float>(i % 6) * 80 + 40, static_cast<float>(i / 6) * 80 + 100);
            holder->addChild(s);
            sprites.push_back(s);
        }
        scene->addChild(holder);  // thirty transfers start: ten run, twenty wait
        std::vector<double> loading;
        const Clock::time_point began = Clock::now();
        auto allLoaded = [&sprites] {
            return std::all_of(sprites.begin(), sprites.end(),
                               [](WebSprite* s) { return s->getState() == LazySprite::kLoaded; });
        };
        while (!allLoaded()) {
            loading.push_back(frame(next));
            if (Clock::now() - began > std::chrono::seconds(30)) {
                std::fprintf(stderr, "the pictures did not arrive in 30 s\n");
                return 1;
            }
        }
        std::vector<double> roundIdle;
        for (int i = 0; i < kIdleFrames; ++i) roundIdle.push_back(frame(next));
        const double maxLoading = *std::max_element(loading.begin(), loading.end());
        const double maxIdle = *std::max_element(roundIdle.begin(), roundIdle.end());
        std::printf("round %d: %zu frames to load %d pictures of %dx%d; longest frame %.2f ms loading, %.2f ms idle\n",
                    round + 1, loading.size(), kSprites, kPicture, kPicture, maxLoading, maxIdle);
        worstLoading = std::max(worstLoading, maxLoading);
        worstIdle = std::max(worstIdle, maxIdle);
        idle.insert(idle.end(), roundIdle.begin(), roundIdle.end());
        holder->removeFromParent();
        ve::TextureCache::getInstance()->removeUnusedTextures();
    }
    std::sort(idle.begin(), idle.end());
    const double medianIdle = idle[idle.size() / 2];
    std::printf("main thread CPU: longest frame while loading %.2f ms; idle frames: longest %.2f ms, median %.2f ms\n",
                worstLoading, worstIdle, medianIdle);
    std::printf(
        "longest loading frame against the longest idle frame %.2fx, against the median idle frame %.2fx "
        "(goal: under 2x)\n",
        worstLoading / worstIdle, worstLoading / medianIdle);
    scene = nullptr;
    world.stop();
    return 0;
}
