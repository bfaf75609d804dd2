/*
 * Writes effect files as property list text and plays them frame by frame. Text is built from the
 * inside out: Key values become key frame dicts, these go into a layer dict, and layers go into a
 * document that addFile stores in the test's directory. A test then loads the file by its relative
 * name, adds the node to the scene and advances time with playFor. Parsed files are cached by
 * name, so a file must be written before its first load, and rewriting it later has no effect
 * until the cache is purged.
 */
#pragma once
#include <string>
#include <vector>

#include "tests/engine/render/render_fixture.h"
#include "tests/support/plist_builder.h"
#include "vfx/vfx_delegate.h"
#include "vfx/vorn_vfx.h"
#include "vfx/vorn_vfx_action_manager.h"

namespace vorn::test {

// One key frame of an effect file; the defaults are the neutral pose.
struct Key {
    // Arguments are positional, so a test spells out all that come before the one it needs. An
    // even scale takes two values: Key{10, 20, 0, 2, 2} is frame 10 at (20, 0), twice as large
    // both ways.
    Key(int frame_, float x_ = 0, float y_ = 0, float scaleX_ = 1, float scaleY_ = 1, float rotation_ = 0,
        float alpha_ = 1, float skewX_ = 0, float skewY_ = 0, std::string fileName_ = "")
        : frame(frame_),
          x(x_),
          y(y_),
          scaleX(scaleX_),
          scaleY(scaleY_),
          rotation(rotation_),
          alpha(alpha_),
          skewX(skewX_),
          skewY(skewY_),
          fileName(std::move(fileName_)) {}
    // Counted in frames, not seconds: frame 45 is at 1.5 s at 30 FPS and at 4.5 s at 10 FPS.
    int frame;
    float x, y, scaleX, scaleY, rotation, alpha, skewX, skewY;
    std::string fileName;  // empty: none
};

// Every pose value is written even when neutral, because a missing key reads as 0 and would give
// scale 0 and alpha 0.
inline std::string keyFrame(const Key& k) {
    plist::Entries e = {{"frame", plist::integer(k.frame)},
                        {"x", plist::real(k.x)},
                        {"y", plist::real(k.y)},
                        {"scaleX", plist::real(k.scaleX)},
                        {"scaleY", plist::real(k.scaleY)},
                        {"skewX", plist::real(k.skewX)},
                        {"skewY", plist::real(k.skewY)},
                        {"rotation", plist::real(k.rotation)},
                        {"alpha", plist::real(k.alpha)}};
    if (!k.fileName.empty()) e.push_back({"fileName", plist::str(k.fileName)});
    return plist::dict(e);
}

// A layer dict: anchor (0.5, 0.5) unless `extra` says otherwise; `extra` entries come first.
inline std::string layer(const std::string& fileName, const std::vector<Key>& keys, plist::Entries extra = {}) {
    std::vector<std::string> frames;
    for (const Key& k : keys) frames.push_back(keyFrame(k));
    plist::Entries e = extra;
    // An empty name leaves the key out altogether, which is how tests get a layer without a
    // fileName.
    if (!fileName.empty()) e.push_back({"fileName", plist::str(fileName)});
    e.push_back({"anchorX", plist::real(0.5)});
    e.push_back({"anchorY", plist::real(0.5)});
    e.push_back({"KeyFrames", plist::array(frames)});
    return plist::dict(e);
}

// fps <= 0: no "FPS" key.
inline std::string effectFile(float fps, const std::vector<std::string>& layers) {
    plist::Entries e;
    if (fps > 0) e.push_back({"FPS", plist::real(fps)});
    e.push_back({"Layers", plist::array(layers)});
    return plist::document(plist::dict(e));
}

// Effects in the pbuffer, with files in the test's package. The process-wide caches are
// emptied after each test, so the live-object count can come back.
class VfxTest : public RenderTest {
protected:
    void TearDown() override {
        VornVfx::cachedDictionaries().purge();
        VfxDelegate::cachedDictionaries().purge();
        VornVfxActionManager::purgeSharedManager();
        RenderTest::TearDown();
    }
    std::string addFile(const std::string& name, const std::string& text) {
        makeParent(name);
        EXPECT_TRUE(writeFile(m_dir + "/" + name, std::vector<uint8_t>(text.begin(), text.end())));
        return name;
    }
    std::string addPicture(const std::string& name, int w, int h, ve::Color4B c) {
        makeParent(name);
        std::vector<uint8_t> px;
        // Four bytes per pixel in RGBA order, so a 4 x 4 picture takes 64 bytes.
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
        return addPng(name, w, h, px);
    }
    void makeParent(const std::string& name) {
        // The added slash guarantees that rfind finds one: for a bare name such as boom.plist the
        // parent is m_dir itself.
        const std::string path = m_dir + "/" + name;
        ve::FileUtils::createDirectories(path.substr(0, path.rfind('/')));
    }
    // Frames of dt until `seconds` have passed.
    void playFor(float seconds, float dt = 0.05f) {
        // The small margin absorbs the rounding of the summed steps; without it, 1 s could take 21
        // frames of 0.05 s instead of 20. Only whole frames are played, and zero or negative
        // seconds play none.
        for (float t = 0; t < seconds - 1e-4f; t += dt) frame(dt);
    }
};

}  // namespace vorn::test
