/*
 * Builds a playable effect from a parsed file and can tint or empty it afterwards. initWithFile
 * loads the dictionary, initWithDictionary clears the old layers and builds the new ones, and
 * play() comes last, when the tracks and the total duration are known. m_layers is the shared
 * state: loading fills it, setColor walks it and clear() empties it.
 */
#include "vfx/vorn_vfx.h"

#include "engine/base/value_objects.h"
#include "engine/nodes/particle_system.h"
#include "engine/nodes/sprite.h"

EffectFileCache& VornVfx::cachedDictionaries() {
    static EffectFileCache cache;
    return cache;
}

VornVfx* VornVfx::vfxWithFile(const std::string& path, bool play, bool autoRemove) {
    auto* vfx = new VornVfx();
    return ve::autoreleasedIfInit(vfx, vfx->init() && vfx->initWithFile(path, play, autoRemove));
}

VornVfx::~VornVfx() { unregisterLoopHandler(); }

bool VornVfx::initWithFile(const std::string& path, bool play, bool autoRemove) {
    m_autoRemove = autoRemove;
    ve::DictObject* dictionary = loadEffectFile(path, cachedDictionaries());
    // On failure the node keeps the layers it had, since clearing happens only in
    // initWithDictionary.
    if (!dictionary) return false;
    initWithDictionary(dictionary);
    if (play) this->play();
    return true;
}

bool VornVfx::initWithDictionary(ve::DictObject* dictionary) {
    ve::RefPtr<ve::DictObject> keep(dictionary);  // a purge of the cache may come from a handler
    clear();
    takeFps(dictionary);
    const ve::ArrayObject* layers = dictionary ? dictionary->get<ve::ArrayObject>("Layers") : nullptr;
    for (size_t i = 0; layers && i < layers->count(); ++i)
        if (const ve::DictObject* layer = layers->at<ve::DictObject>(i)) loadLayerFromDictionary(layer);
    return true;
}

void VornVfx::loadLayerFromDictionary(const ve::DictObject* layer) {
    // A curve-only layer has no node of its own to show, so it adds neither a layer nor any
    // duration here.
    if (isCurveOnly(layer)) return;
    Layer entry;
    PictureChanges pictures{m_directory, ""};
    // This fills in the kind and the current picture, which the track below is built from.
    entry.node = makeLayerNode(layer, &entry.kind, &pictures.current);
    KeyFrameTrack track = buildKeyFrameTrack(layer, m_fps, entry.kind, &pictures);
    if (ve::ParticleSystem* system = particlesOf(entry)) {
        if (track.startDelay > 0) system->setStartDelay(track.startDelay);
        entry.fileStartColor = system->getStartColor();
        entry.fileEndColor = system->getEndColor();
    }
    addDuration(track.duration);
    entry.sequence = track.sequence;
    startTrack(entry.sequence.get(), entry.node.get());
    addChild(entry.node.get());
    m_layers.push_back(std::move(entry));
}

void VornVfx::setColor(const ve::Color3B& color) {
    // Each channel is scaled by its share of 255 and alpha passes through: a red of 0.5 tinted
    // with 51 gives 0.5 * (51 / 255) = 0.1.
    auto tint = [&color](const ve::Color4F& c) {
        return ve::Color4F{c.r * (color.r / 255.0f), c.g * (color.g / 255.0f), c.b * (color.b / 255.0f), c.a};
    };
    for (const Layer& layer : m_layers) {
        if (ve::ParticleSystem* system = particlesOf(layer)) {
            system->setStartColor(tint(layer.fileStartColor));
            system->setEndColor(tint(layer.fileEndColor));
        } else if (auto* sprite = dynamic_cast<ve::Sprite*>(layer.node.get())) {
            sprite->setColor(color);
        }
    }
}

void VornVfx::clear() {
    unscheduleUpdate();
    unregisterLoopHandler();
    std::vector<Layer> layers;
    // After the swap m_layers is already empty while the children are being removed, and the local
    // list keeps their nodes alive until the end.
    layers.swap(m_layers);
    for (const Layer& layer : layers) removeChild(layer.node.get(), true);
    m_repeatForever = false;
    m_duration = 0;
}
