// Thirty web sprites loading at once over a scene with a tile floor, paced at 60 frames per
// second on a real ES 1.1 pbuffer, against vorn-devserver on loopback: the longest frame while
// the pictures download and decode, against the same scene's frames once they are all in (the
// idle frames that follow, in the same round). The transfers advance inside the frames (the
// sprites' visit step), the pictures are decoded by the texture cache's worker and become
// textures on this thread. Every round downloads all thirty again (maximum age 0: each
// replaces the cache file of the round before). Frames are measured in the main thread's CPU
// time (on a shared machine steadier than the clock).
//
// Each round checks its own work: every sprite ends loaded at the picture's size, its cache
// file holds exactly the bytes served, and the screen shows each sprite's own picture (every
// picture has a blue channel of its own). The benchmark fails otherwise.
//
//   bench_web_sprites [--rounds R] [--check-only]
#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/samples.h"
#include "engine/gl/gl_context.h"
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
constexpr float kSpriteScale = 0.25f;
constexpr int kIdleFrames = 90;
constexpr int kSurface = 512;
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_web_sprites: FAILED: %s\n", why.c_str());
    std::exit(1);
}

// The main thread's CPU time for one frame, in milliseconds; then waits for the next frame's start.
double frame(Clock::time_point& next) {
    const double start = vorn::bench::threadSeconds();
    ve::Director::getInstance()->mainLoop(1.0f / 60);
    glFinish();
    const double ms = (vorn::bench::threadSeconds() - start) * 1e3;
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
    return ms;
}

// Picture i: noise in red and green (so it does not compress: a real download's size), and a
// blue of its own, which tells on screen which picture a sprite shows.
uint8_t blueOf(int i) { return static_cast<uint8_t>(40 + 6 * i); }

std::vector<uint8_t> picture(int i) {
    uint32_t seed = static_cast<uint32_t>(i) + 1;
    std::vector<uint8_t> px;
    px.reserve(static_cast<size_t>(kPicture) * kPicture * 4);
    for (int k = 0; k < kPicture * kPicture; ++k) {
        seed = seed * 1664525u + 1013904223u;
        px.insert(px.end(), {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16), blueOf(i), 255});
    }
    return vorn::test::encodeRgbaPng(kPicture, kPicture, px);
}

ve::Vec2 placeOf(int i) { return ve::Vec2(static_cast<float>(i % 6) * 80 + 40, static_cast<float>(i / 6) * 80 + 100); }

struct Round {
    size_t loadingFrames = 0;
    double longestLoading = 0, longestIdle = 0, medianIdle = 0;
};

// What the round must have done: every picture in, whole, and each sprite showing its own.
void checkRound(const std::vector<WebSprite*>& sprites, const std::vector<std::string>& served, int round) {
    const std::vector<uint8_t> screen = ve::gl::GLContext::readPixels(0, 0, kSurface, kSurface);
    for (int i = 0; i < kSprites; ++i) {
        const std::string which = "round " + std::to_string(round) + ", sprite " + std::to_string(i) + ": ";
        WebSprite* s = sprites[static_cast<size_t>(i)];
        if (s->getState() != LazySprite::kLoaded || !s->getTexture() ||
            s->getContentSize() != ve::Size(kPicture, kPicture))
            fail(which + "not loaded at the picture's size");
        if (vorn::test::readText(s->getPath()) != served[static_cast<size_t>(i)])
            fail(which + "the cache file " + s->getPath() + " does not hold the bytes served");
        const ve::Vec2 at = placeOf(i);  // one point per pixel; the rows come top row first
        const size_t row = static_cast<size_t>(kSurface - 1) - static_cast<size_t>(at.y);
        const size_t pixel = (row * kSurface + static_cast<size_t>(at.x)) * 4;
        const int blue = screen[pixel + 2];
        if (std::abs(blue - blueOf(i)) > 2)
            fail(which + "the screen shows blue " + std::to_string(blue) + " at its centre, not its picture's " +
                 std::to_string(blueOf(i)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const vorn::bench::Options options =
        vorn::bench::parseOptions(argc, argv, "bench_web_sprites [--rounds R] [--check-only]", 5);
    const bool checkOnly = options.checkOnly;
    const int rounds = checkOnly ? 1 : options.rounds;

    vorn::bench::GLWorld world;
    if (!world.start(kSurface, "web-sprites")) fail("no GL context");
    vorn::test::TempDir root, writable;
    std::vector<std::string> served;
    for (int i = 0; i < kSprites; ++i) {
        const std::vector<uint8_t> png = picture(i);
        served.emplace_back(png.begin(), png.end());
        root.write("pics/" + std::to_string(i) + ".png", served.back());
    }
    vorn::test::DevServer server;
    std::string error;
    if (!server.Start({"--root", root.path(), "--quiet"}, &error)) fail("vorn-devserver: " + error);
    ve::FileUtils::getInstance()->setWritablePath(writable.path());

    // The scene: a floor of 1,000 tiles.
    std::vector<uint8_t> floor(64 * 64 * 4, 200);
    world.write("floor.png", vorn::test::encodeRgbaPng(64, 64, floor));
    ve::Scene* scene = ve::Scene::create();
    TileBatchNode* batch = TileBatchNode::batchNodeWithFile("floor.png");
    if (!batch) fail("no floor");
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

    std::printf(
        "bench_web_sprites: %d web sprites of %dx%d pictures (%zu bytes each as PNG) from vorn-devserver, over a "
        "floor of 1,000 tiles, %dx%d ES 1.1 pbuffer (%s)\n",
        kSprites, kPicture, kPicture, served[0].size(), kSurface, kSurface,
        reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf(
        "per frame at most %zu KiB taken in and %zu transfers ended; textures made until %lld us are spent (at "
        "least one)\n",
        WebSprite::kBytesPerFrame / 1024, WebSprite::kEndingsPerFrame,
        static_cast<long long>(ve::TextureCache::getInstance()->getAsyncFrameBudget().count()));
    std::vector<Round> results;
    for (int round = 1; round <= rounds; ++round) {
        ve::Node* holder = ve::Node::create();
        std::vector<WebSprite*> sprites;
        for (int i = 0; i < kSprites; ++i) {
            WebSprite* s = WebSprite::webSpriteWithURL(server.Url() + "pics/" + std::to_string(i) + ".png", "web/", 0);
            if (!s) fail("no web sprite");
            s->setScale(kSpriteScale);
            s->setPosition(placeOf(i));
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
            if (Clock::now() - began > std::chrono::seconds(30)) fail("the pictures did not arrive in 30 s");
        }
        std::vector<double> idle;
        for (int i = 0; i < kIdleFrames; ++i) idle.push_back(frame(next));
        checkRound(sprites, served, round);
        Round r;
        r.loadingFrames = loading.size();
        r.longestLoading = *std::max_element(loading.begin(), loading.end());
        r.longestIdle = *std::max_element(idle.begin(), idle.end());
        r.medianIdle = vorn::bench::median(idle);
        std::printf(
            "round %d: %zu frames to load; longest frame %.2f ms loading; idle frames: longest %.2f ms, median "
            "%.2f ms; longest loading against them %.2fx, %.2fx\n",
            round, r.loadingFrames, r.longestLoading, r.longestIdle, r.medianIdle, r.longestLoading / r.longestIdle,
            r.longestLoading / r.medianIdle);
        results.push_back(r);
        holder->removeFromParent();
        ve::TextureCache::getInstance()->removeUnusedTextures();
    }
    std::printf("check: every round, all %d pictures arrived whole and every sprite showed its own\n", kSprites);
    if (checkOnly) {
        world.stop();
        return 0;
    }
    std::vector<double> againstLongest, againstMedian;
    for (const Round& r : results) {
        againstLongest.push_back(r.longestLoading / r.longestIdle);
        againstMedian.push_back(r.longestLoading / r.medianIdle);
    }
    const double goal = vorn::bench::median(againstMedian);
    std::printf(
        "longest loading frame against the same round's idle frames, median of %d rounds (worst round): %.2fx the "
        "longest idle frame (%.2fx), %.2fx the median idle frame (%.2fx)\n",
        rounds, vorn::bench::median(againstLongest), *std::max_element(againstLongest.begin(), againstLongest.end()),
        goal, *std::max_element(againstMedian.begin(), againstMedian.end()));
    std::printf("goal: the longest loading frame under 2x the median idle frame: %.2fx, %s\n", goal,
                goal < 2 ? "met" : "MISSED");
    world.stop();
    return 0;
}
