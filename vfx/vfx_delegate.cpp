/*
 * Builds effect layers from a parsed file and ties nodes supplied from outside to them by name.
 * Loading stores a named curve-only track in m_curveActions and a layer with its own node in
 * m_layers. bindAction looks a name up first among the waiting curves, then among the layers, and
 * has delegateProperty re-base the track it finds before starting it. m_boundRequests remembers
 * the named nodes, so that a load in a mode other than 1 can bind them again once the new layers
 * exist.
 */
#include "vfx/vfx_delegate.h"

#include <algorithm>

#include "engine/actions/action_instant.h"
#include "engine/base/value_objects.h"
#include "engine/nodes/particle_system.h"
#include "vfx/set_props_action.h"

EffectFileCache& VfxDelegate::cachedDictionaries() {
    static EffectFileCache cache;
    return cache;
}

VfxDelegate* VfxDelegate::vfxDelegateWithFile(const std::string& path) {
    auto* d = new VfxDelegate();
    return ve::autoreleasedIfInit(d, d->init() && d->initWithFile(path, 1));
}

VfxDelegate::VfxDelegate() { setTarget(this); }

VfxDelegate::~VfxDelegate() { unregisterLoopHandler(); }

bool VfxDelegate::initWithFile(const std::string& path, int mode) {
    m_autoRemove = false;
    ve::DictObject* dictionary = loadEffectFile(path, cachedDictionaries());
    // A failed load returns before clear(), so the earlier layers and bindings stay.
    if (!dictionary) return false;
    return initWithDictionary(dictionary, mode);
}

bool VfxDelegate::initWithDictionary(ve::DictObject* dictionary, int mode) {
    // Holds the dictionary for the whole load, even if the cache is purged meanwhile.
    ve::RefPtr<ve::DictObject> keep(dictionary);
    // This must precede the layer loop, because it drops the old tracks and sets the duration back
    // to 0. takeFps must precede the loop too, since each track is built with m_fps.
    clear(mode);
    takeFps(dictionary);
    const ve::ArrayObject* layers = dictionary ? dictionary->get<ve::ArrayObject>("Layers") : nullptr;
    for (size_t i = 0; layers && i < layers->count(); ++i)
        if (const ve::DictObject* layer = layers->at<ve::DictObject>(i)) loadLayerFromDictionary(layer);
    if (mode != 1) {
        // The loop runs over a copy, so it does not depend on the member staying unchanged.
        // Passing false keeps bindAction from recording each request a second time.
        const auto requests = m_boundRequests;
        for (const auto& request : requests) bindAction(request.second, request.first, false);
    }
    return true;
}

void VfxDelegate::loadLayerFromDictionary(const ve::DictObject* layer) {
    const bool curveOnly = isCurveOnly(layer);
    const std::string& servedName = layer->stringForKey("servedNodeName");
    Layer entry;
    entry.kind = LayerKind::kCurve;
    PictureChanges pictures{m_directory, ""};
    // The node comes before the track, because buildKeyFrameTrack needs the kind and the current
    // picture that are settled here. A curve-only layer keeps kCurve and no node.
    if (!curveOnly) entry.node = makeLayerNode(layer, &entry.kind, &pictures.current);
    KeyFrameTrack track = buildKeyFrameTrack(layer, m_fps, entry.kind, &pictures);
    if (entry.kind == LayerKind::kParticles && track.startDelay > 0)
        particlesOf(entry)->setStartDelay(track.startDelay);
    addDuration(track.duration);
    if (entry.node) {
        entry.sequence = track.sequence;
        entry.servedNodeName = servedName;
        startTrack(entry.sequence.get(), entry.node.get());
        // The raw pointer is taken before the move empties the entry; from then on m_layers holds
        // the layer's reference.
        ve::Node* node = entry.node.get();
        m_layers.push_back(std::move(entry));
        ve::Node::addChild(node);
    } else if (!servedName.empty()) {
        // The curve waits here unstarted until bindAction finds a node for it. A curve without a
        // name is dropped, though its length has already gone to addDuration.
        m_curveActions.emplace_back(servedName, track.sequence);
    }
}

// Sequences nest to the left, so the walk goes from the last key frame back to the first:
// getSecond() is one key frame, getFirst() is all before it. With position (100, 50) and scaleX 2,
// a later move to (10, 0) ends at (110, 50) and a later scale of 1.5 becomes 3, while the first
// key frame lands exactly on (100, 50). The actions are edited in place. A null sequence, or a
// step of another shape, ends the walk.
void VfxDelegate::delegateProperty(ve::Sequence* sequence, const ve::Vec2& position, float scaleX, float scaleY,
                                   bool visible) {
    using namespace ve;
    for (Sequence* part = sequence; part;) {
        auto* step = dynamic_cast<Spawn*>(part->getSecond());
        if (!step) return;
        if (auto* scale = dynamic_cast<ScaleTo*>(step->getSecond())) {  // a later key frame
            scale->setEndScaleX(scale->getEndScaleX() * scaleX);
            scale->setEndScaleY(scale->getEndScaleY() * scaleY);
            if (auto* pair = dynamic_cast<Spawn*>(step->getFirst()))
                if (auto* move = dynamic_cast<MoveTo*>(pair->getSecond()))
                    move->setEndPosition(move->getEndPosition() + position);
            part = dynamic_cast<Sequence*>(part->getFirst());
            continue;
        }
        if (auto* props = dynamic_cast<SetPropsAction*>(step->getSecond())) {  // the first key frame
            props->setScaleX(props->getScaleX() * scaleX);
            props->setScaleY(props->getScaleY() * scaleY);
            props->setPosition(position);
            // Show in the first key frame would make the hidden node visible, so it is disabled.
            if (!visible)
                if (auto* show = dynamic_cast<Show*>(step->getFirst())) show->setDisabled(true);
        }
        return;
    }
}

void VfxDelegate::addChild(ve::Node* node, const std::string& name) {
    if (!node) return;
    if (!name.empty()) bindAction(node, name, true);
    ve::Node::addChild(node);
}

void VfxDelegate::bindAction(ve::Node* node, const std::string& name, bool remember) {
    if (!node) return;
    auto curve =
        std::find_if(m_curveActions.begin(), m_curveActions.end(), [&name](const auto& c) { return c.first == name; });
    if (curve != m_curveActions.end()) {
        ve::Sequence* sequence = curve->second.get();
        // The node's pose is read before the track starts, because the first key frame overwrites
        // it.
        delegateProperty(sequence, node->getPosition(), node->getScaleX(), node->getScaleY(), node->isVisible());
        startTrack(sequence, node);
        Layer entry;
        entry.node = node;
        entry.kind = LayerKind::kCurve;
        entry.sequence = sequence;
        entry.servedNodeName = name;
        m_layers.push_back(std::move(entry));
    }
    if (remember) m_boundRequests.emplace_back(name, node);
    if (curve != m_curveActions.end()) {
        // A curve serves one node: with two curves of the same name, the first bind takes the
        // first and the next bind takes the second. The layer entry holds its own reference to the
        // sequence by now.
        m_curveActions.erase(curve);
        return;
    }
    // Only a layer with its own node serves: a script node bound to a curve serves nothing.
    auto served = std::find_if(m_layers.begin(), m_layers.end(), [&name](const Layer& l) {
        return l.kind != LayerKind::kCurve && l.servedNodeName == name;
    });
    if (served == m_layers.end()) return;
    ve::Node* own = served->node.get();
    if (node->isDocked()) {
        own->setDockPoint(node->getDockPoint());
        own->setDockOffset(node->getDockOffset());
    } else {
        own->clearDock();
    }
    own->setAnchorPoint(node->getAnchorPoint());
    own->setVisible(node->isVisible());
    own->setScaleX(node->getScaleX());
    own->setScaleY(node->getScaleY());
    delegateProperty(served->sequence.get(), node->getPosition(), node->getScaleX(), node->getScaleY(),
                     node->isVisible());
    // The track already started with the file's values when the layer loaded, so it starts again
    // for the re-based ones to count from the first key frame.
    served->sequence->startWithTarget(own);
}

// Both searches run from the back and so drop the latest entry for the child. std::next(it).base()
// turns a reverse iterator into the forward iterator to the same element, which erase() needs.
void VfxDelegate::removeChild(ve::Node* child, bool cleanup) {
    auto request = std::find_if(m_boundRequests.rbegin(), m_boundRequests.rend(),
                                [child](const auto& r) { return r.second == child; });
    if (request != m_boundRequests.rend()) m_boundRequests.erase(std::next(request).base());
    auto layer = std::find_if(m_layers.rbegin(), m_layers.rend(), [child](const Layer& l) { return l.node == child; });
    // The entry may hold the last reference but one: the child stays alive until removed.
    ve::RefPtr<ve::Node> keep(child);
    if (layer != m_layers.rend()) m_layers.erase(std::next(layer).base());
    ve::Node::removeChild(child, cleanup);
}

void VfxDelegate::removeAllChildren(bool cleanup) {
    clear(1);
    ve::Node::removeAllChildren(cleanup);
}

void VfxDelegate::clear(int mode) {
    unscheduleUpdate();
    unregisterLoopHandler();
    m_curveActions.clear();
    // removeChild erases from m_layers, so the nodes are gathered before any is removed. Outside
    // mode 1, curve layers are passed over because their nodes came from outside.
    std::vector<ve::RefPtr<ve::Node>> leaving;
    for (const Layer& layer : m_layers)
        if (mode == 1 || layer.kind != LayerKind::kCurve) leaving.push_back(layer.node);
    for (const auto& node : leaving) removeChild(node.get(), true);
    m_layers.clear();  // script nodes that stay children keep their pose and lose their curve
    m_repeatForever = false;
    m_duration = 0;
}
