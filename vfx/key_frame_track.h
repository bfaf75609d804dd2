#pragma once
#include <string>

#include "engine/actions/action_interval.h"
#include "engine/base/ref.h"

namespace ve {
class DictObject;
}

// The key frames of one layer of an effect or action file, turned into one sequence of
// engine actions. Effect nodes, the effect delegate and action files all build their
// sequences here, in the one shape the delegate re-bases (see VfxDelegate::delegateProperty):
//
//   Sequence of: Hide, [DelayTime until the first key frame], Spawn(Show, SetPropsAction),
//   then per later key frame k, over the gap d since key frame k-1:
//     Spawn(Spawn(X, MoveTo(x, y)), ScaleTo(scaleX, scaleY)) where
//     X = Spawn(Spawn(Spawn(DelayTime(d), SkewTo), RotateTo), FadeTo), followed by an
//         ActionChangeTexture when the key frame names another picture.
//
// Numbers are read as strtod reads them, frames as atoi does; a missing key reads as 0 and
// a value that is not finite as 0. A key frame earlier than the one before it is reached at
// the same time as that one (a jump, no tween backwards in time).

// What a layer's node is: its own sprite, its own particle system, or none yet (a curve
// that waits for a node of the scripts).
enum class LayerKind { kSprite, kParticles, kCurve };

struct KeyFrameTrack {
    ve::RefPtr<ve::Sequence> sequence;
    float duration = 0;    // the time of the last key frame
    float startDelay = 0;  // particles: the time of the first key frame, spent emitting nothing
};

// Picture changes of a sprite layer: key-frame "fileName"s are `directory` + "images/" +
// name; `current` is the layer's picture and follows the changes. Layers of other kinds
// have no current picture ("" never matches), so every named picture counts as a change.
struct PictureChanges {
    std::string directory;
    std::string current;
};

// The number under `key`: strtod of its text; 0 when missing or not finite.
float effectNumber(const ve::DictObject* dict, const char* key);
// The "FPS" of a file when it is a positive finite number.
bool effectFps(const ve::DictObject* file, float* fps);
// The layer's picture file: directory + "images/" + name.
std::string effectPicturePath(const std::string& directory, const std::string& name);
// True for "curveOnly" present, not empty and equal to 1.
bool isCurveOnly(const ve::DictObject* layer);

// `pictures` null: key-frame pictures are not read (action files).
KeyFrameTrack buildKeyFrameTrack(const ve::DictObject* layer, float fps, LayerKind kind, PictureChanges* pictures);
