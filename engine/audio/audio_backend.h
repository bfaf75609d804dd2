#pragma once
#include <string>

namespace ve {

// A sound as the audio engine hands it to the backend.
struct AudioSource {
    std::string name;      // as the game asked for it
    std::string path;      // where it is read from (see AudioEngine::resolvePath)
    bool patched = false;  // the path resolver found a patched copy
};

// What plays sounds. Device builds talk to the platform's player; the desktop records.
// Called on the GL thread. Effect ids are never 0 (0 = nothing played).
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual void preloadMusic(const AudioSource& source) = 0;
    virtual void playMusic(const AudioSource& source, bool loop) = 0;
    virtual void stopMusic(bool releaseData) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void rewindMusic() = 0;
    virtual bool isMusicPlaying() const = 0;
    virtual void setMusicVolume(float volume) = 0;

    virtual unsigned playEffect(const AudioSource& source, bool loop) = 0;
    virtual void stopEffect(unsigned id) = 0;
    virtual void pauseEffect(unsigned id) = 0;
    virtual void resumeEffect(unsigned id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;
    virtual void preloadEffect(const AudioSource& source) = 0;
    virtual void unloadEffect(const AudioSource& source) = 0;
    virtual void setEffectsVolume(float volume) = 0;

    // The engine shuts down: release everything.
    virtual void shutdown() = 0;
};

}  // namespace ve
