// Effect nodes from effect files: timing of key frames, layers skipped or built, pictures,
// prefixes, runs that loop or end, tints, the cache, and files outside the format.
#include <gtest/gtest.h>

#include "engine/actions/action_interval.h"
#include "engine/nodes/layer_color.h"
#include "engine/nodes/particle_system.h"
#include "engine/nodes/sprite.h"
#include "engine/textures/texture_cache.h"
#include "tests/vfx/vfx_fixture.h"

using ve::Vec2;
using vorn::test::effectFile;
using vorn::test::Key;
using vorn::test::layer;
namespace plist = vorn::test::plist;
using vorn::test::LogCapture;

namespace {

// The three pictures differ in size (4 x 4, 2 x 6, 3 x 3), so a sprite's content size tells which
// one was loaded.
class VornVfxTest : public vorn::test::VfxTest {
protected:
    void SetUp() override {
        VfxTest::SetUp();
        addPicture("fx/images/dot.png", 4, 4, kRed);
        addPicture("fx/images/other.png", 2, 6, kBlue);
        addPicture("fx/images/detach.png", 3, 3, kGreen);
    }
    // Writes the text, loads it and adds the effect to the scene. Files are cached by name, so a
    // second call with other text under the same name would get the first text; tests that compare
    // several files pass a name for each.
    VornVfx* load(const std::string& text, bool play = true, bool autoRemove = false,
                  const std::string& name = "fx/effect.plist") {
        addFile(name, text);
        VornVfx* vfx = VornVfx::vfxWithFile(name, play, autoRemove);
        EXPECT_NE(vfx, nullptr);
        if (vfx) m_scene->addChild(vfx);
        return vfx;
    }
    // The two key frames of the first edge case: frame 15 at (10, 20), frame 45 at (70, 20)
    // twice as large, turned a quarter, half transparent.
    static std::string twoKeyFrames(float fps) {
        // The layer is hidden up to frame 15 and then tweens over 30 frames. At 30 FPS that means
        // 0.5 s to 1.5 s, at 10 FPS 1.5 s to 4.5 s.
        return effectFile(fps, {layer("dot.png", {Key{15, 10, 20}, Key{45, 70, 20, 2, 2, 90, 0.5f}})});
    }
};

// Follows one layer through waiting, tween and rest. At 0.55 s the tween is 0.05 of the way: x =
// 10 + 60 x 0.05 = 13, scale 1.05, rotation 4.5 and opacity about 249.
TEST_F(VornVfxTest, KeyFramesAtFps30) {
    VornVfx* vfx = load(twoKeyFrames(30));
    EXPECT_FLOAT_EQ(vfx->getDuration(), 1.5f);
    auto* dot = dynamic_cast<ve::Sprite*>(vfx->getLayerNode(0));
    ASSERT_NE(dot, nullptr);
    struct Sample {
        float until;  // seconds since play
        bool visible;
        float x, scale, rotation;
        int opacity;
        const char* what;
    };
    const Sample samples[] = {
        {0.25f, false, 0, 1, 0, 255, "hidden before the first key frame"},
        {0.45f, false, 0, 1, 0, 255, "still hidden just before 0.5 s"},
        {0.55f, true, 13, 1.05f, 4.5f, 249, "the first pose, then 0.05 s into the tween"},
        {1.0f, true, 40, 1.5f, 45, 191, "half way"},
        {1.5f, true, 70, 2, 90, 127, "the last key frame at 1.5 s (0.5 x 255 truncated)"},
        {2.0f, true, 70, 2, 90, 127, "the run is over: it rests"},
    };
    float t = 0;
    for (const Sample& s : samples) {
        // The samples hold times since play, so only the difference to the previous one is played.
        playFor(s.until - t);
        t = s.until;
        EXPECT_EQ(dot->isVisible(), s.visible) << s.what;
        // The pose columns of the hidden rows are not compared; only visibility counts there.
        if (!s.visible) continue;
        EXPECT_NEAR(dot->getPosition().x, s.x, 0.05f) << s.what;
        // Both key frames have y = 20, so y must not change during the tween.
        EXPECT_NEAR(dot->getPosition().y, 20, 1e-3) << s.what;
        EXPECT_NEAR(dot->getScaleX(), s.scale, 1e-3) << s.what;
        EXPECT_NEAR(dot->getRotation(), s.rotation, 0.05f) << s.what;
        // Opacity is a whole number cut off from a fraction, so a difference of 1 is allowed.
        EXPECT_NEAR(dot->getOpacity(), s.opacity, 1) << s.what;
    }
    EXPECT_EQ(dot->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(vfx->getParent(), m_scene) << "no auto-removal asked for";
}

// The duration is the last key frame divided by the rate: 45 / 30 = 1.5 s, 45 / 24 = 1.875 s when
// the key is missing, and 45 / 12 = 3.75 s.
TEST_F(VornVfxTest, FpsFromTheFileOr24) {
    struct Case {
        float fps;  // 0: no key
        float expectedFps, duration;
    };
    const Case cases[] = {{30, 30, 1.5f}, {0, 24, 45.0f / 24}, {12, 12, 45.0f / 12}};
    for (const Case& c : cases) {
        // Each rate needs a file name of its own (fx/fps30.plist, fx/fps0.plist, fx/fps12.plist),
        // or the cache would return the first file for all of them.
        VornVfx* vfx = load(twoKeyFrames(c.fps), false, false, "fx/fps" + std::to_string(int(c.fps)) + ".plist");
        EXPECT_FLOAT_EQ(vfx->getFps(), c.expectedFps) << c.fps;
        EXPECT_FLOAT_EQ(vfx->getDuration(), c.duration) << c.fps;
    }
}

// The flag is set by 1, true and the string "1". The number 2 does not set it, so this is not a
// test for non-zero; 0, false, an empty string and a missing key leave the layer in as well.
TEST_F(VornVfxTest, CurveOnlyLayersAreSkipped) {
    struct Case {
        plist::Entries curveOnly;
        size_t layers;
    };
    const Case cases[] = {
        {{{"curveOnly", plist::integer(1)}}, 0},     {{{"curveOnly", plist::boolean(true)}}, 0},
        {{{"curveOnly", plist::str("1")}}, 0},       {{{"curveOnly", plist::integer(0)}}, 1},
        {{{"curveOnly", plist::boolean(false)}}, 1}, {{{"curveOnly", plist::str("")}}, 1},
        {{{"curveOnly", plist::integer(2)}}, 1},     {{}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        VornVfx* vfx = load(effectFile(30, {layer("dot.png", {Key{0}, Key{30, 5}}, c.curveOnly)}), false, false,
                            "fx/curve" + std::to_string(n++) + ".plist");
        EXPECT_EQ(vfx->getLayerCount(), c.layers) << n;
        EXPECT_EQ(vfx->getChildrenCount(), c.layers) << n;
        // A skipped layer adds nothing to the duration either: 30 frames at 30 FPS give 1 s with
        // the layer and 0 without it.
        EXPECT_FLOAT_EQ(vfx->getDuration(), c.layers ? 1 : 0) << n;
    }
}

// A key frame's picture is put on when the tween towards it has finished, not when that tween
// starts. With key frames at 0, 1 and 2 s, the change to other.png is due at 2 s.
TEST_F(VornVfxTest, PicturesChangeAtTheEndOfTheirTween) {
    // Frames 0, 10, 20 at 10 FPS: the second key frame names the layer's own picture, the
    // third another one.
    VornVfx* vfx = load(effectFile(
        10, {layer("dot.png", {Key{0, 0, 0, 1, 1, 0, 1, 0, 0, "other.png"}, Key{10, 5, 0, 1, 1, 0, 1, 0, 0, "dot.png"},
                               Key{20, 10, 0, 1, 1, 0, 1, 0, 0, "other.png"}})}));
    auto* sprite = static_cast<ve::Sprite*>(vfx->getLayerNode(0));
    ve::TextureCache* cache = ve::TextureCache::getInstance();
    // Only looks the texture up in the cache, so the check after it also shows that loading the
    // effect brought the picture in.
    ve::Texture2D* dot = cache->textureForKey("fx/images/dot.png");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(sprite->getTexture(), dot) << "the first key frame's picture is ignored";
    playFor(1.5f);
    EXPECT_EQ(sprite->getTexture(), dot);
    // Now at 1.95 s, one frame before the change.
    playFor(0.45f);
    EXPECT_EQ(sprite->getTexture(), dot) << "during the third key frame's tween";
    playFor(0.1f);
    EXPECT_EQ(sprite->getTexture(), cache->textureForKey("fx/images/other.png")) << "at its end";
    // The sprite takes the size of the new picture along with its texture.
    EXPECT_EQ(sprite->getContentSize(), ve::Size(2, 6));
}

// The prefix runs up to and including the last separator, whether slash or backslash. Without a
// separator the whole name is the prefix, and pictures are looked up by plain joining, with no
// slash added.
TEST_F(VornVfxTest, PicturePrefixes) {
    EXPECT_EQ(effectDirectory("fx/boom.plist"), "fx/");
    EXPECT_EQ(effectDirectory("a/b\\c.plist"), "a/b\\");
    EXPECT_EQ(effectDirectory("a\\b/c.plist"), "a\\b/");
    EXPECT_EQ(effectDirectory("/abs/x.plist"), "/abs/");
    EXPECT_EQ(effectDirectory("boom.plist"), "boom.plist") << "a bare name is the prefix itself";

    // 5 x 5 is used by no other picture, so the size proves that this odd path was the one loaded.
    addPicture("boom.plistimages/dot.png", 5, 5, kWhite);
    VornVfx* bare = load(effectFile(30, {layer("dot.png", {Key{0}})}), false, false, "boom.plist");
    EXPECT_EQ(static_cast<ve::Sprite*>(bare->getLayerNode(0))->getContentSize(), ve::Size(5, 5))
        << "boom.plist + images/dot.png";
    VornVfx* nested = load(effectFile(30, {layer("", {Key{0}})}), false, false, "fx/plain.plist");
    EXPECT_EQ(static_cast<ve::Sprite*>(nested->getLayerNode(0))->getContentSize(), ve::Size(3, 3))
        << "no fileName: fx/images/detach.png";
}

// A run of 1.5 s is checked just before its end, at 1.45 s, and just after it, at 1.55 s. Both
// cases may share one file name because the text is the same.
TEST_F(VornVfxTest, SingleRunsRestOrLeaveTheirParent) {
    struct Case {
        bool autoRemove;
        bool attached;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        VornVfx* vfx = load(twoKeyFrames(30), true, c.autoRemove);
        // With auto-removal the scene lets go of the effect at the end of the run, so the test
        // holds a reference to read its parent afterwards.
        vfx->retain();
        playFor(1.45f);
        EXPECT_EQ(vfx->getParent(), m_scene) << "still running";
        playFor(0.1f);
        EXPECT_EQ(vfx->getParent() == m_scene, c.attached) << c.autoRemove;
        // Clears the scene for the next case; in the auto-removed case there is no parent left,
        // and the call has nothing to do.
        vfx->removeFromParent();
        vfx->release();
    }
}

// The time beyond the end is carried into the next run, so loops do not drift: 1.6 - 1.5 leaves
// 0.1 s elapsed.
TEST_F(VornVfxTest, LoopsStartOverInPhase) {
    VornVfx* vfx = load(twoKeyFrames(30));
    vfx->setRepeatForever();
    ve::Node* dot = vfx->getLayerNode(0);
    playFor(1.6f);  // 0.1 s into the second run
    EXPECT_FALSE(dot->isVisible()) << "hidden again until 0.5 s";
    EXPECT_NEAR(vfx->getElapsed(), 0.1f, 1e-3);
    playFor(0.5f);  // 0.6 s into the run
    EXPECT_TRUE(dot->isVisible());
    // 0.6 s into the run is 0.1 s into the tween: 10 + 60 x 0.1 = 16.
    EXPECT_NEAR(dot->getPosition().x, 16, 0.05f);
    EXPECT_EQ(vfx->getParent(), m_scene);
}

// A particle layer turns its first key frame into a start delay, 15 / 30 = 0.5 s, instead of being
// hidden until then. The emission rate follows from the file: 20 particles / 1 s lifespan = 20 per
// second, one every 0.05 s.
TEST_F(VornVfxTest, ParticleLayersStartLateAndTintFromTheirFile) {
    addFile("fx/images/sparks.plist", plist::document(plist::dict({
                                          {"maxParticles", plist::integer(20)},
                                          {"particleLifespan", plist::real(1)},
                                          {"startColorRed", plist::real(1)},
                                          {"startColorGreen", plist::real(0.5)},
                                          {"startColorBlue", plist::real(0.2)},
                                          {"startColorAlpha", plist::real(1)},
                                          {"finishColorRed", plist::real(0.4)},
                                          {"finishColorGreen", plist::real(0.8)},
                                          {"finishColorBlue", plist::real(1)},
                                          {"finishColorAlpha", plist::real(0)},
                                          {"startParticleSize", plist::real(4)},
                                      })));
    // Particles from frame 15, a picture from frame 0.
    VornVfx* vfx = load(effectFile(30, {layer("sparks.plist", {Key{15}, Key{45, 10}}), layer("dot.png", {Key{0}})}));
    auto* sparks = dynamic_cast<ve::ParticleSystem*>(vfx->getLayerNode(0));
    ASSERT_NE(sparks, nullptr);
    EXPECT_FLOAT_EQ(sparks->getStartDelay(), 0.5f);
    EXPECT_EQ(sparks->getPositionType(), ve::ParticleSystem::PositionType::kRelative);
    EXPECT_TRUE(sparks->isVisible()) << "no wait in a particle layer's sequence: it shows at once";
    playFor(0.45f);
    EXPECT_EQ(sparks->getParticleCount(), 0) << "the start delay";
    // One long frame crosses the end of the delay. It uses up the last 0.05 s of waiting, and the
    // remaining 0.23 s must still emit: 0.23 / 0.05 gives four whole births.
    playFor(0.28f, 0.28f);  // 0.23 s of emission at 20 per second: births at 0.05 ... 0.2
    EXPECT_EQ(sparks->getParticleCount(), 4);

    vfx->setColor(ve::Color3B(128, 128, 128));
    // The same tint twice must give the same colours, since each tint starts from the colours in
    // the file and not from those already tinted. Green is 0.5 x 128 / 255 both times, about
    // 0.251.
    vfx->setColor(ve::Color3B(128, 128, 128));
    const float k = 128.0f / 255;
    EXPECT_FLOAT_EQ(sparks->getStartColor().r, 1 * k) << "not (128/255)^2";
    EXPECT_FLOAT_EQ(sparks->getStartColor().g, 0.5f * k);
    EXPECT_FLOAT_EQ(sparks->getStartColor().b, 0.2f * k);
    EXPECT_FLOAT_EQ(sparks->getStartColor().a, 1) << "alpha is not tinted";
    EXPECT_FLOAT_EQ(sparks->getEndColor().r, 0.4f * k);
    EXPECT_FLOAT_EQ(sparks->getEndColor().b, 1 * k);
    EXPECT_EQ(static_cast<ve::Sprite*>(vfx->getLayerNode(1))->getColor(), ve::Color3B(128, 128, 128));
    // Full red brings the file's value of 1 back after the darker tint, which would be impossible
    // if tints were multiplied into each other.
    vfx->setColor(ve::Color3B(255, 0, 255));
    EXPECT_FLOAT_EQ(sparks->getStartColor().r, 1);
    EXPECT_FLOAT_EQ(sparks->getStartColor().g, 0);
}

// Files that cannot be read as a dict give no effect at all, while a dict with missing parts still
// gives one, with whatever can be built from it.
TEST_F(VornVfxTest, FilesOutsideTheFormat) {
    LogCapture quiet;
    addFile("fx/text.plist", "FPS=30 Layers=[]");
    addFile("fx/array.plist", plist::document(plist::array({plist::str("x")})));
    EXPECT_EQ(VornVfx::vfxWithFile("fx/text.plist", true, false), nullptr) << "not a property list";
    EXPECT_EQ(VornVfx::vfxWithFile("fx/array.plist", true, false), nullptr) << "no dict at the root";
    EXPECT_EQ(VornVfx::vfxWithFile("fx/missing.plist", true, false), nullptr);

    VornVfx* empty = load(plist::document(plist::dict({{"FPS", plist::real(30)}})), true, true, "fx/empty.plist");
    EXPECT_EQ(empty->getLayerCount(), 0u) << "no Layers: an effect without layers";
    // The effect asked for auto-removal and has a duration of 0, so the first frame already takes
    // it out of the scene. The reference keeps it readable after that.
    empty->retain();
    frame();
    EXPECT_EQ(empty->getParent(), nullptr) << "its run ends at once";
    empty->release();

    // Key frames out of order jump: frame 10 after frame 20 is reached at 2 s, with no tween.
    VornVfx* jumpy =
        load(effectFile(10, {layer("dot.png", {Key{0}, Key{20, 40}, Key{10, 80}})}), true, false, "fx/jumpy.plist");
    // The duration is the furthest time reached, 20 / 10 = 2 s, and not that of the last key frame
    // listed, which would be 1 s.
    EXPECT_FLOAT_EQ(jumpy->getDuration(), 2);
    playFor(1.0f);
    // At 1 s the tween from 0 to 40 is half way, untouched by the out-of-order key frame at the
    // same time.
    EXPECT_NEAR(jumpy->getLayerNode(0)->getPosition().x, 20, 0.05f);
    playFor(1.05f);
    EXPECT_NEAR(jumpy->getLayerNode(0)->getPosition().x, 80, 1e-3);

    // Missing keys read as 0; a missing picture gives an empty sprite that keeps the timing.
    VornVfx* sparse = load(
        plist::document(
            plist::dict({{"Layers", plist::array({plist::dict({{"fileName", plist::str("gone.png")},
                                                               {"KeyFrames", plist::array({plist::dict({})})}})})}})),
        true, false, "fx/sparse.plist");
    // The only key frame is an empty dict, so it reads as frame 0 with scale 0 and anchor (0, 0):
    // the layer is shown at once but has no extent.
    ASSERT_EQ(sparse->getLayerCount(), 1u);
    ve::Node* node = sparse->getLayerNode(0);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getScaleX(), 0);
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0, 0));
    // Drawing a sprite that never got a texture has to pass as well.
    frame();
}

// The file is rewritten at 10 FPS after the first load, yet a new effect still gets 30 FPS from
// the cached dictionary. Only a purge makes the next load read the disk again.
TEST_F(VornVfxTest, FilesAreReadOnceAndCached) {
    load(twoKeyFrames(30), false);
    addFile("fx/effect.plist", twoKeyFrames(10));  // changed on disk
    VornVfx* again = VornVfx::vfxWithFile("fx/effect.plist", false, false);
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->getFps(), 30) << "the first reading";
    EXPECT_EQ(VornVfx::cachedDictionaries().size(), 1u);
    VornVfx::cachedDictionaries().purge();
    VornVfx* fresh = VornVfx::vfxWithFile("fx/effect.plist", false, false);
    EXPECT_FLOAT_EQ(fresh->getFps(), 10);
}

// clear() is called while a looping run is in progress, so it has to drop the run and the loop
// flag along with the layers. The rate and the picture directory stay as the file set them.
TEST_F(VornVfxTest, ClearEmptiesButKeepsFpsAndPrefix) {
    VornVfx* vfx = load(twoKeyFrames(30));
    vfx->setRepeatForever();
    vfx->clear();
    EXPECT_EQ(vfx->getChildrenCount(), 0u);
    EXPECT_EQ(vfx->getLayerCount(), 0u);
    EXPECT_FALSE(vfx->isRepeatForever());
    EXPECT_FLOAT_EQ(vfx->getDuration(), 0);
    EXPECT_FLOAT_EQ(vfx->getFps(), 30);
    EXPECT_EQ(vfx->getDirectory(), "fx/");
    frame();  // not scheduled any more
}

// Turns an effect file into an action for any node. This is stricter than loading an effect: a
// missing rate or an empty list of layers gives null, where an effect would fall back to 24 FPS or
// have no layers.
TEST_F(VornVfxTest, ActionFiles) {
    addFile("fx/hop.plist", twoKeyFrames(30));
    addFile("fx/nofps.plist", twoKeyFrames(0));
    addFile("fx/nolayers.plist", effectFile(30, {}));
    VornVfxActionManager* manager = VornVfxActionManager::sharedManager();
    ve::FiniteTimeAction* hop = manager->actionWithFile("fx/hop.plist");
    ASSERT_NE(hop, nullptr);
    EXPECT_FLOAT_EQ(hop->getDuration(), 1.5f);
    EXPECT_NE(manager->actionWithFile("fx/hop.plist"), hop) << "a new action on each call";
    {
        LogCapture quiet;
        EXPECT_EQ(manager->actionWithFile("fx/nofps.plist"), nullptr) << "FPS is required";
        EXPECT_EQ(manager->actionWithFile("fx/nolayers.plist"), nullptr);
        EXPECT_EQ(manager->actionWithFile("fx/missing.plist"), nullptr);
    }

    ve::LayerColor* box = ve::LayerColor::create(ve::Color4B(255, 255, 255, 255), 10, 10);
    m_scene->addChild(box);
    box->runAction(hop);
    // The action hides its node until the first key frame at 0.5 s, as an effect layer would be.
    playFor(0.25f);
    EXPECT_FALSE(box->isVisible());
    playFor(0.75f);
    EXPECT_TRUE(box->isVisible());
    // At 1 s the tween is half way: 10 + 60 x 0.5 = 40.
    EXPECT_NEAR(box->getPosition().x, 40, 0.05f);

    addFile("fx/hop.plist", twoKeyFrames(10));
    // The rewritten file would last 45 / 10 = 4.5 s, so 1.5 s shows the cached reading.
    EXPECT_FLOAT_EQ(manager->actionWithFile("fx/hop.plist")->getDuration(), 1.5f) << "cached";
    VornVfxActionManager::purgeSharedManager();
    // The purge empties the manager but leaves the object in place, so the pointer fetched at the
    // start still works here and in the next call.
    EXPECT_EQ(manager->cachedFileCount(), 0u);
    EXPECT_FLOAT_EQ(manager->actionWithFile("fx/hop.plist")->getDuration(), 4.5f) << "read again after a purge";
}

}  // namespace
