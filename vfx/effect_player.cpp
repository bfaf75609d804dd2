/*
 * Loads effect files through a shared cache and plays their layers, each a node driven by its own
 * sequence. play() rewinds every layer and schedules update(), which steps them all and, once the
 * duration is reached, calls the loop handler and then ends or starts the next round. Particle
 * layers get their time from the same step, not from a schedule of their own.
 */
#include "vfx/effect_player.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/base/value_objects.h"
#include "engine/files/file_utils.h"
#include "engine/files/property_list.h"
#include "engine/nodes/particle_system.h"
#include "engine/nodes/sprite.h"

namespace {

bool endsWith(const std::string& s, const char* suffix) {
    const std::string t = suffix;
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

ve::DictObject* EffectFileCache::dictionaryFor(const std::string& fullPath) {
    auto it = m_dictionaries.find(fullPath);
    if (it != m_dictionaries.end()) return it->second.get();
    std::string error;
    ve::DictObject* dict = ve::readDictionaryFile(fullPath, &error);
    if (!dict) {
        // A failure is not stored, so the next request reads the file again and logs again.
        ve::log("effect file: %s", error.c_str());
        return nullptr;
    }
    m_dictionaries.emplace(fullPath, ve::RefPtr<ve::DictObject>(dict));
    return dict;
}

std::string effectDirectory(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    // The separator is kept: "fx/fire/a.plist" gives "fx/fire/".
    return cut == std::string::npos ? path : path.substr(0, cut + 1);
}

ve::DictObject* VornEffectPlayer::loadEffectFile(const std::string& path, EffectFileCache& cache) {
    // Set before the file is read, and needed by makeLayerNode(), which resolves picture names
    // against it.
    m_directory = effectDirectory(path);
    return cache.dictionaryFor(ve::FileUtils::getInstance()->fullPathForFilename(path));
}

void VornEffectPlayer::takeFps(const ve::DictObject* file) { effectFps(file, &m_fps); }

ve::Node* VornEffectPlayer::makeLayerNode(const ve::DictObject* layer, LayerKind* kind, std::string* picture) const {
    const std::string& name = layer->stringForKey("fileName");
    const std::string path = effectPicturePath(m_directory, name.empty() ? "detach.png" : name);
    if (endsWith(path, ".plist")) {
        *kind = LayerKind::kParticles;
        ve::ParticleSystem* system = ve::ParticleSystem::create(path);
        if (!system) system = ve::ParticleSystem::createWithTotalParticles(0);
        system->stopSystem();
        system->setPositionType(ve::ParticleSystem::PositionType::kRelative);
        // step() updates the system by hand; left scheduled, it would also advance on its own.
        system->unscheduleUpdate();
        return system;
    }
    *kind = LayerKind::kSprite;
    *picture = path;
    ve::Sprite* sprite = ve::Sprite::create(path);
    return sprite ? sprite : ve::Sprite::create();
}

void VornEffectPlayer::startTrack(ve::Sequence* sequence, ve::Node* node) {
    sequence->startWithTarget(node);
    sequence->step(0);
}

ve::ParticleSystem* VornEffectPlayer::particlesOf(const Layer& layer) {
    return layer.kind == LayerKind::kParticles ? static_cast<ve::ParticleSystem*>(layer.node.get()) : nullptr;
}

void VornEffectPlayer::play() {
    // reset() unschedules the update, so scheduling has to come after it.
    reset();
    m_elapsed = 0;
    scheduleUpdate();
}

void VornEffectPlayer::reset() {
    unscheduleUpdate();
    for (const Layer& layer : m_layers) {
        startTrack(layer.sequence.get(), layer.node.get());
        if (ve::ParticleSystem* system = particlesOf(layer)) system->resetSystem();
    }
}

void VornEffectPlayer::step(float dt) {
    for (const Layer& layer : m_layers) {
        layer.sequence->step(dt);
        if (ve::ParticleSystem* system = particlesOf(layer)) system->update(dt);
    }
}

void VornEffectPlayer::registerLoopHandler(ve::ScriptHandler handler) {
    unregisterLoopHandler();
    m_loopHandler = std::move(handler);
}

void VornEffectPlayer::unregisterLoopHandler() { m_loopHandler.reset(); }

void VornEffectPlayer::update(float dt) {
    ve::RefPtr<VornEffectPlayer> self(this);  // the handler or the removal may drop the last reference
    m_elapsed += dt;
    step(dt);
    if (m_elapsed < m_duration) return;
    // Called at the end of a single run too, and before any removal, while the player is still in
    // place.
    if (m_loopHandler) m_loopHandler.call(0, getTag());
    if (!m_repeatForever) {
        endSingleRun();
        return;
    }
    // The overshoot carries into the next round: with a duration of 1.0, an elapsed 0.95 and a dt
    // of 0.1, the new round begins with a step of 0.05. Zeroing it instead would let the effect
    // drift behind the clock.
    m_elapsed -= m_duration;
    for (const Layer& layer : m_layers) {
        layer.sequence->startWithTarget(layer.node.get());
        layer.sequence->step(m_elapsed);
        if (ve::ParticleSystem* system = particlesOf(layer)) {
            // Only systems with a start delay are reset, so that the delay applies again; the
            // others keep running across the loop.
            if (system->getStartDelay() > 0) system->resetSystem();
            system->update(m_elapsed);
        }
    }
}

void VornEffectPlayer::endSingleRun() {
    if (m_autoRemove)
        removeFromParent(true);
    else
        unscheduleUpdate();
}

void VornEffectPlayer::onExit() {
    ve::Node::onExit();
    // Leaving the scene drops the handler, so it must be registered again before a later run.
    unregisterLoopHandler();
}
