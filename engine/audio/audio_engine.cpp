/*
 * Routes the game's sound requests to the current backend, turning a sound's name into an
 * AudioSource on the way. A request copies the shared pointer to the backend under m_mutex and
 * calls it after the lock is released, so the backend can be replaced meanwhile and the old one
 * lives until that call returns. The volumes are kept here too, so they outlast a change of
 * backend. The single instance is made on first use and guarded by a mutex of its own.
 */
#include "engine/audio/audio_engine.h"

#include <algorithm>

#include "engine/audio/recording_audio_backend.h"
#include "engine/files/file_utils.h"

namespace ve {

namespace {
std::mutex g_instanceMutex;
AudioEngine* g_instance = nullptr;

// Values out of range land on the nearer limit: 1.5 becomes 1 and -0.2 becomes 0. NaN fails the
// comparison inside std::min and comes out as 1.
float clampVolume(float v) { return std::max(0.0f, std::min(1.0f, v)); }
}  // namespace

AudioEngine* AudioEngine::getInstance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new AudioEngine();
    return g_instance;
}

void AudioEngine::end() {
    AudioEngine* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        // Unhooks the instance under the lock and tears it down outside it. Pointers from earlier
        // getInstance() calls must not be used once the delete below has run.
        std::swap(engine, g_instance);
    }
    if (!engine) return;
    // The backend may be shared with whoever installed it, so deleting the engine need not destroy
    // it; it is told to shut down explicitly.
    engine->backend()->shutdown();
    delete engine;
}

AudioEngine::AudioEngine() : m_backend(std::make_shared<RecordingAudioBackend>()) {}
AudioEngine::~AudioEngine() = default;

void AudioEngine::setPathResolver(std::shared_ptr<AudioPathResolver> resolver) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resolver = std::move(resolver);
}

std::shared_ptr<AudioPathResolver> AudioEngine::getPathResolver() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resolver;
}

void AudioEngine::setBackend(std::shared_ptr<AudioBackend> backend) {
    if (!backend) backend = std::make_shared<RecordingAudioBackend>();
    float music = 0, effects = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_backend = backend;
        music = m_musicVolume;
        effects = m_effectsVolume;
    }
    // A new backend starts at the volumes the game set.
    backend->setMusicVolume(music);
    backend->setEffectsVolume(effects);
}

std::shared_ptr<AudioBackend> AudioEngine::getBackend() const { return backend(); }

std::shared_ptr<AudioBackend> AudioEngine::backend() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_backend;
}

AudioSource AudioEngine::resolvePath(const std::string& name) const {
    AudioSource source;
    source.name = name;
    std::string path = name;
    // The resolver is called outside the lock: it takes the patcher's own lock.
    if (std::shared_ptr<AudioPathResolver> resolver = getPathResolver()) {
        AudioResolvedPath r = resolver->resolve(name);
        source.patched = r.patched;
        // An empty path keeps the name as the path, but the patched flag is taken in either case.
        if (!r.path.empty()) path = std::move(r.path);
    }
    source.path = FileUtils::getInstance()->fullPathForFilename(path);
    return source;
}

void AudioEngine::preloadBackgroundMusic(const std::string& name) { backend()->preloadMusic(resolvePath(name)); }

void AudioEngine::playBackgroundMusic(const std::string& name, bool loop) {
    backend()->playMusic(resolvePath(name), loop);
}

void AudioEngine::stopBackgroundMusic(bool releaseData) { backend()->stopMusic(releaseData); }
void AudioEngine::pauseBackgroundMusic() { backend()->pauseMusic(); }
void AudioEngine::resumeBackgroundMusic() { backend()->resumeMusic(); }
void AudioEngine::rewindBackgroundMusic() { backend()->rewindMusic(); }
bool AudioEngine::isBackgroundMusicPlaying() const { return backend()->isMusicPlaying(); }

// slot refers to a member, so the value is read here, under the lock, and not by the caller while
// passing the argument.
float AudioEngine::volume(const float& slot) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot;
}

void AudioEngine::setVolume(float& slot, void (AudioBackend::*apply)(float), float volume) {
    std::shared_ptr<AudioBackend> b;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot = clampVolume(volume);
        // From here volume is the clamped value, so the backend hears the same number the getter
        // returns: a request of 1.5 stores 1 and passes 1 on.
        volume = slot;
        b = m_backend;
    }
    ((*b).*apply)(volume);
}

float AudioEngine::getBackgroundMusicVolume() const { return volume(m_musicVolume); }
void AudioEngine::setBackgroundMusicVolume(float volume) {
    setVolume(m_musicVolume, &AudioBackend::setMusicVolume, volume);
}
float AudioEngine::getEffectsVolume() const { return volume(m_effectsVolume); }
void AudioEngine::setEffectsVolume(float volume) {
    setVolume(m_effectsVolume, &AudioBackend::setEffectsVolume, volume);
}

unsigned AudioEngine::playEffect(const std::string& name, bool loop) {
    return backend()->playEffect(resolvePath(name), loop);
}

void AudioEngine::stopEffect(unsigned id) { backend()->stopEffect(id); }
void AudioEngine::pauseEffect(unsigned id) { backend()->pauseEffect(id); }
void AudioEngine::resumeEffect(unsigned id) { backend()->resumeEffect(id); }
void AudioEngine::pauseAllEffects() { backend()->pauseAllEffects(); }
void AudioEngine::resumeAllEffects() { backend()->resumeAllEffects(); }
void AudioEngine::stopAllEffects() { backend()->stopAllEffects(); }
void AudioEngine::preloadEffect(const std::string& name) { backend()->preloadEffect(resolvePath(name)); }
void AudioEngine::unloadEffect(const std::string& name) { backend()->unloadEffect(resolvePath(name)); }

}  // namespace ve
