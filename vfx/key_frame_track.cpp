/*
 * Turns the text values of a parsed layer into engine actions. buildKeyFrameTrack walks the key
 * frames in file order, reads their numbers through effectNumber and converts absolute frame
 * numbers into gaps, because each action needs a length and not a moment. Absent or unusable
 * numbers fall back to 0 instead of failing the layer. The only state that outlasts a call is the
 * caller's PictureChanges, whose current picture moves on as changes are added.
 */
#include "vfx/key_frame_track.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/actions/action_instant.h"
#include "engine/base/value_objects.h"
#include "vfx/set_props_action.h"
#include "widgets/action_change_texture.h"

namespace {

uint8_t opacityOf(float alpha) {
    const float v = alpha * 255.0f;
    // Clamped before the cast, since converting a float outside the range of uint8_t is undefined.
    // Alpha 0.5 gives 127.5 and so 127; alpha 1.2 gives 255.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));  // truncated
}

}  // namespace

float effectNumber(const ve::DictObject* dict, const char* key) {
    auto* s = dict ? dict->get<ve::StringObject>(key) : nullptr;
    if (!s) return 0;
    const double v = s->doubleValue();
    // The bound lies just under the largest float, about 3.4e38, so the narrowing cast stays in
    // range.
    return std::isfinite(v) && std::fabs(v) < 3.0e38 ? static_cast<float>(v) : 0;
}

bool effectFps(const ve::DictObject* file, float* fps) {
    if (!file || !file->get<ve::StringObject>("FPS")) return false;
    const float v = effectNumber(file, "FPS");
    // On false *fps is left untouched, so a default the caller put there stays. Text that is no
    // number reads as 0 and ends here too.
    if (!(v > 0)) return false;
    *fps = v;
    return true;
}

std::string effectPicturePath(const std::string& directory, const std::string& name) {
    return directory + "images/" + name;
}

bool isCurveOnly(const ve::DictObject* layer) {
    auto* s = layer ? layer->get<ve::StringObject>("curveOnly") : nullptr;
    return s && !s->str().empty() && s->intValue() == 1;
}

KeyFrameTrack buildKeyFrameTrack(const ve::DictObject* layer, float fps, LayerKind kind, PictureChanges* pictures) {
    using namespace ve;
    KeyFrameTrack track;
    const Vec2 anchor(effectNumber(layer, "anchorX"), effectNumber(layer, "anchorY"));
    // Needs fps above zero, which effectFps guarantees for the values it accepts.
    const float frameTime = 1.0f / fps;
    const ArrayObject* keyFrames = layer ? layer->get<ArrayObject>("KeyFrames") : nullptr;

    std::vector<FiniteTimeAction*> steps{Hide::create()};
    float previous = 0;
    bool first = true;
    for (size_t k = 0; keyFrames && k < keyFrames->count(); ++k) {
        const DictObject* key = keyFrames->at<DictObject>(k);
        // Skipping leaves the previous time alone, so the next gap spans the skipped entry.
        if (!key) continue;
        auto* frame = key->get<StringObject>("frame");
        // At 10 fps, frames 5, 15 and 12 are reached at 0.5, 1.5 and 1.5 seconds, with gaps of
        // 0.5, 1 and 0.
        const float time = std::max(previous, static_cast<float>(frame ? frame->intValue() : 0) * frameTime);
        const float gap = time - previous;
        previous = time;
        const Vec2 position(effectNumber(key, "x"), effectNumber(key, "y"));
        const float scaleX = effectNumber(key, "scaleX"), scaleY = effectNumber(key, "scaleY");
        const float skewX = effectNumber(key, "skewX"), skewY = effectNumber(key, "skewY");
        const float rotation = effectNumber(key, "rotation");
        const uint8_t opacity = opacityOf(effectNumber(key, "alpha"));
        if (first) {
            first = false;
            if (gap > 0) {
                // A particle layer's sequence leaves the delay out, while the duration still
                // counts it: key frames at 0.5 and 2 seconds give startDelay 0.5, a sequence of
                // 1.5 and duration 2.
                if (kind == LayerKind::kParticles)
                    track.startDelay = gap;
                else
                    steps.push_back(DelayTime::create(gap));
            }
            steps.push_back(Spawn::create(Show::create(), SetPropsAction::action(position, rotation, scaleX, scaleY,
                                                                                 anchor, skewX, skewY, opacity)));
            continue;
        }
        FiniteTimeAction* group =
            Spawn::create(Spawn::create(Spawn::create(DelayTime::create(gap), SkewTo::create(gap, skewX, skewY)),
                                        RotateTo::create(gap, rotation)),
                          FadeTo::create(gap, opacity));
        const std::string& picture = key->stringForKey("fileName");
        if (pictures && !picture.empty()) {
            const std::string path = effectPicturePath(pictures->directory, picture);
            // A sprite skips a picture it already shows: with a.png current, later key frames
            // naming a, b, b, a add two changes. The change follows the tweens, so the picture
            // switches on reaching the key frame, not on leaving the last one.
            if (kind != LayerKind::kSprite || path != pictures->current) {
                group = Sequence::create(group, ActionChangeTexture::actionWithFile(path));
                if (kind == LayerKind::kSprite) pictures->current = path;
            }
        }
        steps.push_back(
            Spawn::create(Spawn::create(group, MoveTo::create(gap, position)), ScaleTo::create(gap, scaleX, scaleY)));
    }
    track.duration = previous;
    // Without key frames the sequence is just Hide and the duration 0.
    track.sequence = Sequence::create(steps);
    return track;
}
