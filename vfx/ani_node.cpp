/*
 * Turns an animation file into child sprites, each driven by one action. ArrayMaker parses the
 * file, and each layer of its root array becomes a sequence: a start pose first, then one step per
 * key frame. The sequence, possibly wrapped to repeat, is started on the layer's sprite and stored
 * by name in m_actionsByName. From then on only step() moves it, so building must come before
 * stepping.
 */
#include "vfx/ani_node.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/actions/action_ease.h"
#include "engine/actions/action_interval.h"
#include "engine/base/value_objects.h"
#include "engine/files/sax_parser.h"
#include "engine/nodes/sprite.h"
#include "vfx/array_maker.h"
#include "vfx/set_props_action.h"

namespace {

// strtod of the text; a missing key (the empty string) and values that are not finite give 0.
float number(const ve::DictObject* d, const char* key) {
    const double v = std::strtod(d->stringForKey(key).c_str(), nullptr);
    // The bound lies just under the largest float, about 3.4e38, so the narrowing cast cannot
    // overflow; a text of 1e39 gives 0.
    return std::isfinite(v) && std::fabs(v) < 3.0e38 ? static_cast<float>(v) : 0;
}

// alpha x 255 as an unsigned integer, low 8 bits kept.
uint8_t fadeOpacity(float alpha) {
    const double v = static_cast<double>(alpha) * 255.0;
    // Checked first because converting a double outside the int64_t range is undefined; the
    // negated test also catches NaN.
    if (!(v > -9.0e18 && v < 9.0e18)) return 0;
    // Going through the signed type keeps negative values defined. An alpha of 1.5 gives 382, and
    // its low 8 bits are 126; 1.0 gives 255.
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) & 0xff);
}

// Builds the tween for one key frame. `position` and `scale` carry the last targets from key to
// key, so a key may name one axis only: from (10, 20), a key with just x = 50 moves to (50, 20),
// and a following key with just y = 5 moves to (50, 5).
ve::FiniteTimeAction* keyFrameStep(const ve::DictObject* key, ve::Vec2& position, ve::Vec2& scale) {
    using namespace ve;
    const float duration = std::max(0.0f, number(key, "duration"));
    // The delay is in every step, so a key frame that changes nothing still takes up its duration
    // in the sequence.
    std::vector<FiniteTimeAction*> parts{DelayTime::create(duration)};
    if (key->has("x") || key->has("y")) {
        if (key->has("x")) position.x = number(key, "x");
        if (key->has("y")) position.y = number(key, "y");
        parts.push_back(MoveTo::create(duration, position));
    }
    if (key->has("scaleX") || key->has("scaleY")) {
        if (key->has("scaleX")) scale.x = number(key, "scaleX");
        if (key->has("scaleY")) scale.y = number(key, "scaleY");
        parts.push_back(ScaleTo::create(duration, scale.x, scale.y));
    }
    if (key->has("rotation")) parts.push_back(RotateTo::create(duration, number(key, "rotation")));
    if (key->has("alpha")) parts.push_back(FadeTo::create(duration, fadeOpacity(number(key, "alpha"))));
    auto* step = static_cast<ActionInterval*>(parts.size() == 1 ? parts[0] : Spawn::create(parts));
    const float easing = number(key, "easing");
    // The sign picks the curve and twice the magnitude is the rate: -1 eases in at rate 2, 0.5
    // eases out at rate 1.
    if (easing < 0) return EaseIn::create(step, 2 * std::fabs(easing));
    if (easing > 0) return EaseOut::create(step, 2 * std::fabs(easing));
    return step;
}

}  // namespace

AniNode* AniNode::create() {
    auto* n = new AniNode();
    n->init();
    n->autorelease();
    return n;
}

AniNode* AniNode::aniNodeFromFile(const std::string& path) {
    AniNode* n = create();
    n->initAniNodeFromFile(path);
    return n;
}

AniNode* AniNode::initAniNodeFromFile(const std::string& path) {
    using namespace ve;
    ArrayMaker maker;
    SaxParser parser(maker);
    if (!parser.parseFile(path)) return this;  // what was built before the fault is not used
    const ArrayObject* layers = maker.getRootArray();
    for (size_t i = 0; layers && i < layers->count(); ++i) {
        const DictObject* layer = layers->at<DictObject>(i);
        if (!layer) continue;
        const DictObject* source = layer->get<DictObject>("source");
        // An empty dictionary stands in, so the reads below need no null checks and each number
        // becomes 0.
        if (!source) source = DictObject::create();
        Vec2 position(number(source, "x"), number(source, "y"));
        Vec2 scale(number(source, "scaleX"), number(source, "scaleY"));
        // The start pose is part of the sequence, so a repeating layer is put back to it at the
        // start of every round.
        std::vector<FiniteTimeAction*> steps{
            SetPropsAction::action(position, number(source, "rotation"), scale.x, scale.y,
                                   Vec2(number(source, "transformationPointX"), number(source, "transformationPointY")),
                                   number(source, "skewX"), number(source, "skewY"), 255)};
        const ArrayObject* keyFrames = layer->get<ArrayObject>("keyframes");
        for (size_t k = 0; keyFrames && k < keyFrames->count(); ++k)
            if (const DictObject* key = keyFrames->at<DictObject>(k))
                steps.push_back(keyFrameStep(key, position, scale));
        Action* action = Sequence::create(steps);
        // ArrayMaker stores a true element as "1", which is what this compares with.
        if (layer->stringForKey("repeatForever") == "1") action = RepeatForever::create(static_cast<Sequence*>(action));

        Track track{RefPtr<Action>(action), {}};
        const std::string& picture = source->stringForKey("sprite");
        if (!picture.empty()) {
            Sprite* sprite = Sprite::create(picture);
            if (!sprite) sprite = Sprite::create();  // the engine logged the missing picture
            addChild(sprite);
            action->startWithTarget(sprite);
            track.target = sprite;
        }
        // For a repeated name the new track is discarded: its sprite stays a child, but step()
        // does not reach its action.
        m_actionsByName.emplace(source->stringForKey("name"), std::move(track));  // an earlier layer keeps its name
    }
    return this;
}

void AniNode::step(float dt) {
    // A layer without a picture never had its action started, so there is nothing to step.
    for (auto& entry : m_actionsByName)
        if (entry.second.target) entry.second.action->step(dt);
}

ve::Action* AniNode::getActionByName(const std::string& name) const {
    auto it = m_actionsByName.find(name);
    return it == m_actionsByName.end() ? nullptr : it->second.action.get();
}
