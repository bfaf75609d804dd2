#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "engine/audio/audio_backend.h"

namespace ve {

// The path of a sound as a resolver gives it.
struct AudioResolvedPath {
    bool patched = false;  // a patched copy (the path then names it)
    std::string path;      // empty: the name itself
};

// Decides where a sound is read from (the patcher installs one that finds patched copies).
class AudioPathResolver {
public:
    virtual ~AudioPathResolver() = default;
    virtual AudioResolvedPath resolve(const std::string& name) = 0;
};

// The game's audio: one background music track and any number of effects.
// Names are resolved before they reach the backend: the installed resolver decides the
// path (empty = the name); the result goes through FileUtils::fullPathForFilename (an
// absolute path stays as it is). Without a resolver the name goes there directly.
// Used on the GL thread; installing a resolver or a backend is locked against a resolution.
class AudioEngine {
public:
    static AudioEngine* getInstance();
    // Stops everything, shuts the backend down and destroys the instance; the next
    // getInstance() starts afresh (recording backend, no resolver).
    static void end();

    // Replaces the resolver (null removes it).
    void setPathResolver(std::shared_ptr<AudioPathResolver> resolver);
    std::shared_ptr<AudioPathResolver> getPathResolver() const;
    // Replaces the backend (null puts a fresh recording backend in).
    void setBackend(std::shared_ptr<AudioBackend> backend);
    std::shared_ptr<AudioBackend> getBackend() const;

    AudioSource resolvePath(const std::string& name) const;

    void preloadBackgroundMusic(const std::string& name);
    void playBackgroundMusic(const std::string& name, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;

    // 0.0 to 1.0; other values are clamped.
    float getBackgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);
    float getEffectsVolume() const;
    void setEffectsVolume(float volume);

    // The effect's id, 0 when nothing plays.
    unsigned playEffect(const std::string& name, bool loop = false);
    void stopEffect(unsigned id);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& name);
    void unloadEffect(const std::string& name);

private:
    AudioEngine();
    ~AudioEngine();

    std::shared_ptr<AudioBackend> backend() const;
    // A volume is read and kept under the lock; the backend hears of it outside, by `apply`.
    float volume(const float& slot) const;
    void setVolume(float& slot, void (AudioBackend::*apply)(float), float volume);

    mutable std::mutex m_mutex;
    std::shared_ptr<AudioPathResolver> m_resolver;
    std::shared_ptr<AudioBackend> m_backend;
    float m_musicVolume = 1;
    float m_effectsVolume = 1;
};

}  // namespace ve
