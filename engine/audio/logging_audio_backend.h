#pragma once
#include <memory>
#include <string>

#include "engine/audio/audio_backend.h"

namespace ve {

// Writes every request to the engine's log, one line each, then hands it to the backend it
// wraps: "audio: effect PATH", "audio: effect PATH loop", "audio: music play PATH loop",
// "audio: music stop", "audio: effects volume 0.50", ... (docs/vorn-host.md lists them all).
// So a test sees when a sound was asked for, in order with the game's other lines.
class LoggingAudioBackend : public AudioBackend {
public:
    explicit LoggingAudioBackend(std::shared_ptr<AudioBackend> inner) : m_inner(std::move(inner)) {}
    const std::shared_ptr<AudioBackend>& inner() const { return m_inner; }

    void preloadMusic(const AudioSource& source) override;
    void playMusic(const AudioSource& source, bool loop) override;
    void stopMusic(bool releaseData) override;
    void pauseMusic() override;
    void resumeMusic() override;
    void rewindMusic() override;
    bool isMusicPlaying() const override { return m_inner->isMusicPlaying(); }
    void setMusicVolume(float volume) override;

    unsigned playEffect(const AudioSource& source, bool loop) override;
    void stopEffect(unsigned id) override;
    void pauseEffect(unsigned id) override;
    void resumeEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void preloadEffect(const AudioSource& source) override;
    void unloadEffect(const AudioSource& source) override;
    void setEffectsVolume(float volume) override;

    void shutdown() override;

private:
    std::shared_ptr<AudioBackend> m_inner;
};

}  // namespace ve
