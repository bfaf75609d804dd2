/*
 * Exercises the texture cache by its key table and by the pixels its textures put on the screen.
 * Pictures enter by file name, as a ready image under a key, or through a worker whose answers
 * reach the caller while frames run, so a test waiting for a callback has to keep calling frame().
 * Textures are reference counted: one dropped by the cache lives on while a sprite holds it. After
 * a lost context the texture objects remain but are not live until reloadAllTextures() has run.
 */
#include <GLES/gl.h>

#include <memory>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "engine/nodes/render_texture.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/image.h"
#include "engine/textures/texture2d.h"
#include "tests/engine/render/render_fixture.h"

using ve::Color4B;
using ve::Sprite;
using ve::Texture2D;
using ve::TextureCache;
using ve::Vec2;
using vorn::test::colorNear;

namespace {

class TextureCacheTest : public vorn::test::RenderTest {
protected:
    TextureCache* cache() { return TextureCache::getInstance(); }
    // Places a picture with its lower left corner at the point given, at double size, where
    // expectQuadrantsAt() looks for it. A failed load is reported and gives null, so callers that
    // go on to use the sprite rely on the file being there.
    Sprite* show(const std::string& file, Vec2 at) {
        Sprite* s = Sprite::create(file);
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(at);
        s->setScale(2);
        m_scene->addChild(s);
        return s;
    }
    // The quadrants of a picture shown by show() at `at`.
    void expectQuadrantsAt(Vec2 at) {
        // For a picture covering 32 pixels each way, offsets 8 and 24 are the centres of its
        // quadrants, far from edges where scaling could blend colours. y points up, so the red and
        // green pair at y + 24 is the top row.
        const int x = int(at.x), y = int(at.y);
        EXPECT_TRUE(colorNear(pixelAt(x + 8, y + 24), kRed));
        EXPECT_TRUE(colorNear(pixelAt(x + 24, y + 24), kGreen));
        EXPECT_TRUE(colorNear(pixelAt(x + 8, y + 8), kBlue));
        EXPECT_TRUE(colorNear(pixelAt(x + 24, y + 8), kWhite));
    }
    // Runs frames until `done` holds; bounded, so a lost callback fails instead of hanging.
    template <class Pred>
    bool frameUntil(Pred done) {
        // The condition is tested before each frame, so none is run when it already holds. The
        // pauses alone add up to about four seconds before it gives up.
        for (int i = 0; i < 2000 && !done(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
};

TEST_F(TextureCacheTest, SynchronousLoadsAreKeyedByTheirName) {
    addQuadrants("a.png");
    Texture2D* t = cache()->addImage("a.png");
    ASSERT_NE(t, nullptr);
    // The same pointer, not just an equal picture: the second request must be answered from the
    // table.
    EXPECT_EQ(cache()->addImage("a.png"), t);
    EXPECT_EQ(cache()->textureForKey("a.png"), t);
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    EXPECT_EQ(t->getPixelFormat(), ve::PixelFormat::kRGBA8888);

    // Held by pointer so that capturing can end in the middle of the test: the failures provoked
    // here log into it, and reset() returns the log to normal for the rest.
    auto quiet = std::make_unique<vorn::test::LogCapture>();
    EXPECT_EQ(cache()->addImage("missing.png"), nullptr);
    // The bytes begin like a PNG file but hold no picture, so this file is found and then fails to
    // decode, unlike the missing one above.
    ASSERT_TRUE(vorn::test::writeFile(m_dir + "/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_EQ(cache()->addImage("broken.png"), nullptr);
    quiet.reset();
    EXPECT_EQ(cache()->textureForKey("broken.png"), nullptr) << "failures are not cached";
    addQuadrants("broken.png");
    EXPECT_NE(cache()->addImage("broken.png"), nullptr) << "the next request reads the file again";

    std::vector<uint8_t> half(2 * 2 * 4, 0);
    // Sixteen bytes for 2 x 2 pixels: red, green, blue and white. With alpha 255 throughout, the
    // colours are the same whether premultiplied or not, so the flag passed below is true of them.
    half.assign({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    auto* image = new ve::Image();
    ASSERT_TRUE(image->initWithRawData(half.data(), half.size(), 2, 2, ve::Image::Layout::kRGBA8888, true));
    Texture2D* ui = cache()->addUIImage(image, "ui:key");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(cache()->addUIImage(image, "ui:key"), ui) << "an existing key wins";
    EXPECT_EQ(ui->getSourceImage(), image);
    // Gives back the reference that came from new; until here the test itself kept the image alive
    // for both requests.
    image->release();
    EXPECT_EQ(cache()->textureForKey("ui:key"), ui);

    cache()->removeTexture(ui);
    EXPECT_EQ(cache()->textureForKey("ui:key"), nullptr);
    cache()->removeTextureForKey("a.png");
    EXPECT_EQ(cache()->textureForKey("a.png"), nullptr);
    cache()->removeAllTextures();
    EXPECT_EQ(cache()->textureCount(), 0u);
}

TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsTheHeldOnes) {
    addQuadrants("held.png");
    addQuadrants("loose.png");
    // The sprite is what makes this texture count as used; loose.png gets no holder besides the
    // cache.
    Sprite* s = show("held.png", Vec2(10, 10));
    ASSERT_NE(cache()->addImage("loose.png"), nullptr);
    frame();
    cache()->removeUnusedTextures();
    EXPECT_NE(cache()->textureForKey("held.png"), nullptr);
    EXPECT_EQ(cache()->textureForKey("loose.png"), nullptr);
    cache()->removeAllTextures();
    frame();
    expectQuadrantsAt(s->getPosition());  // the sprite's own reference keeps its texture alive
}

TEST_F(TextureCacheTest, AsyncLoadsCallBackOnTheMainThread) {
    addQuadrants("async.png");
    const std::thread::id mainThread = std::this_thread::get_id();
    int calls = 0, missingCalls = 0;
    std::thread::id calledOn;
    Texture2D* got = nullptr;
    // Starts as a value no callback would deliver, so finding null later proves that the callback
    // stored it. The pointer is only compared, never followed.
    Texture2D* missing = reinterpret_cast<Texture2D*>(1);
    // Both callbacks write to local variables of this test, which is why it waits for the two of
    // them before going on.
    cache()->addImageAsync("async.png", [&](Texture2D* t) {
        ++calls;
        calledOn = std::this_thread::get_id();
        got = t;
    });
    auto quiet = std::make_unique<vorn::test::LogCapture>();
    cache()->addImageAsync("missing.png", [&](Texture2D* t) {
        ++missingCalls;
        missing = t;
    });
    EXPECT_TRUE(frameUntil([&] { return calls > 0 && missingCalls > 0; }));
    quiet.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, mainThread);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(cache()->textureForKey("async.png"), got);
    EXPECT_EQ(missingCalls, 1);
    EXPECT_EQ(missing, nullptr) << "a failed load calls back with no texture";

    Sprite* s = Sprite::createWithTexture(got);
    s->setAnchorPoint(Vec2(0, 0));
    s->setScale(2);
    m_scene->addChild(s);
    frame();
    expectQuadrantsAt(Vec2(0, 0));

    bool again = false;
    // The texture is in the cache already, yet the answer still waits for a frame. Callers can
    // therefore finish their own setup after asking without being called back halfway.
    cache()->addImageAsync("async.png", [&](Texture2D* t) { again = t == got; });
    EXPECT_FALSE(again) << "never called from inside the request";
    frame();
    EXPECT_TRUE(again);
    // One more frame, to show that the first request is not answered a second time.
    frame();
    EXPECT_EQ(calls, 1);
}

// Making textures is what the frame budget bounds: answers beyond it wait, in order, for the
// next frame; an answer whose texture is there already costs nothing and waits only its turn.
TEST_F(TextureCacheTest, AsyncAnswersBeyondTheFrameBudgetWaitInOrder) {
    for (const char* name : {"b0.png", "b1.png", "b2.png"}) addQuadrants(name);
    cache()->setAsyncFrameBudget(std::chrono::microseconds(0));  // one texture made a frame
    std::vector<std::string> order;
    Texture2D* third = nullptr;
    // The name is captured by value because the loop variable is gone by the time the callback
    // runs.
    for (std::string name : {"b0.png", "b1.png", "b2.png"})
        cache()->addImageAsync(name, [&order, &third, name](Texture2D* t) {
            order.push_back(t ? name : "no texture for " + name);
            if (name == "b2.png") third = t;
        });
    // Waits up to five seconds without running a frame, so the three answers pile up and the
    // budget alone decides when they are handed out.
    for (int i = 0; i < 500 && cache()->asyncAnswersWaiting() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(cache()->asyncAnswersWaiting(), 3u) << "the worker decodes without frames";
    Texture2D* loaded = cache()->addImage("b2.png");
    ASSERT_NE(loaded, nullptr) << "a synchronous load is not held back";

    frame();
    EXPECT_EQ(order, std::vector<std::string>({"b0.png"}));
    EXPECT_EQ(cache()->asyncAnswersWaiting(), 2u);
    // Making b1's texture uses up this frame's allowance, and b2 follows in the same frame because
    // its texture needs no making.
    frame();
    EXPECT_EQ(order, std::vector<std::string>({"b0.png", "b1.png", "b2.png"}))
        << "b2's texture was made by the synchronous load: its answer only waited its turn";
    EXPECT_EQ(third, loaded);
    EXPECT_EQ(cache()->asyncAnswersWaiting(), 0u);
}

TEST_F(TextureCacheTest, ShuttingDownWithRequestsInFlightDropsThemSafely) {
    addQuadrants("many.png");
    int calls = 0;
    // Fifty requests for one file, so that some are likely to be queued or in work when the cache
    // is destroyed on the next line.
    for (int i = 0; i < 50; ++i) cache()->addImageAsync("many.png", [&](Texture2D*) { ++calls; });
    TextureCache::destroyInstance();
    // The frames give a leftover answer the chance to arrive; none may, though the requests were
    // accepted.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(calls, 0);
}

TEST_F(TextureCacheTest, TexturesDrawAgainAfterTheContextIsLost) {
    addQuadrants("q.png");
    Sprite* s = show("q.png", Vec2(10, 10));
    // A texture made outside the cache, to show that the repair is not limited to the cache's own
    // table.
    ve::RenderTexture* rt = ve::RenderTexture::create(32, 32);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(Vec2(80, 80));
    m_scene->addChild(rt);
    rt->clear(0, 1, 0, 1);
    Sprite* blank = Sprite::createWithTexture(cache()->getEmptyTexture());
    ASSERT_NE(blank, nullptr);
    blank->setPosition(Vec2(100, 20));
    blank->setScale(10);
    m_scene->addChild(blank);
    frame();
    expectQuadrantsAt(s->getPosition());
    EXPECT_TRUE(colorNear(pixelAt(90, 90), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(100, 20), kBlack)) << "the empty texture shows nothing";

    loseContext();
    // The sprite still has its texture object; what went with the context is the GL texture behind
    // it. Reloading makes the same object live again, so holders need not fetch a new pointer.
    EXPECT_FALSE(s->getTexture()->isLive());
    cache()->reloadAllTextures();
    EXPECT_TRUE(s->getTexture()->isLive());
    EXPECT_TRUE(rt->getTexture()->isLive()) << "textures outside the cache are repaired too";
    rt->clear(0, 1, 0, 1);  // its pictures went with the context; its owner draws them again
    frame();
    expectQuadrantsAt(s->getPosition());
    EXPECT_TRUE(colorNear(pixelAt(90, 90), kGreen));
    EXPECT_TRUE(colorNear(pixelAt(100, 20), kBlack));
}

TEST_F(TextureCacheTest, ANameFromALostContextIsNeverDeleted) {
    // Held by this test alone and kept across the loss, so that it still remembers a name from the
    // old context when it is released.
    Texture2D* old = new Texture2D();
    ASSERT_TRUE(old->initWithData(nullptr, ve::PixelFormat::kRGBA8888, 4, 4, ve::Size(4, 4)));
    const GLuint oldName = old->getName();
    loseContext();
    Sprite* s = show(addQuadrants(), Vec2(20, 20));
    // The danger exists only if both textures have the same number. When the new context numbers
    // them differently there is nothing to prove, so the old texture is released and the test
    // skipped.
    if (s->getTexture()->getName() != oldName) {
        old->release();
        GTEST_SKIP() << "the new context did not hand out the old name again";
    }
    old->release();  // must leave the new context's texture of the same name alone
    frame();
    // Had the release deleted by number, it would have taken the sprite's texture and the
    // quadrants would be missing.
    expectQuadrantsAt(s->getPosition());
}

TEST_F(TextureCacheTest, AFailedTextureAsksForMemoryOnceThenGivesUp) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // Twice the tallest size the context accepts makes the upload fail for certain, and a width of
    // 1 keeps the data small: with a limit of 4096 it is 8192 * 4 = 32768 bytes.
    const int tall = maxSize * 2;
    std::vector<uint8_t> px(static_cast<size_t>(tall) * 4, 0);
    auto* image = new ve::Image();
    ASSERT_TRUE(image->initWithRawData(px.data(), px.size(), 1, tall, ve::Image::Layout::kRGBA8888, true));
    int calls = 0;
    // The handler frees nothing, so another attempt fails as well. A count of exactly 1 shows that
    // the cache asked and did not keep on asking.
    cache()->setTextureFailureHandler([&] { ++calls; });
    auto quiet = std::make_unique<vorn::test::LogCapture>();
    EXPECT_EQ(cache()->addUIImage(image, "too tall"), nullptr);
    quiet.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cache()->textureForKey("too tall"), nullptr);
    image->release();
}

}  // namespace
