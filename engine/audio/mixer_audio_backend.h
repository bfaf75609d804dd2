#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace ve {

// Plays sounds for real through SDL2_mixer (WAV and Ogg Vorbis, as the files' own headers say)
// on the default audio output: the desktop runner's window. Effects are decoded whole and
// kept per path until unloaded; the music streams from its file's bytes, kept while it is
// loaded. Files are read through FileUtils, so a package in a zip plays too. An effect id
// names the one play of a sound on its mixing channel: once the channel plays another sound,
// the old id addresses nothing. GL thread.
class MixerAudioBackend : public AudioBackend {
public:
    static constexpr int kChannels = 16;  // effects at once; a play beyond them gives id 0
    static constexpr int kSampleRate = 44100;

    // Opens the output (SDL's driver: SDL_AUDIODRIVER chooses, e.g. "dummy" or "disk"); null
    // with a reason when it cannot.
    static std::shared_ptr<MixerAudioBackend> open(std::string* error);
    ~MixerAudioBackend() override;

    void preloadMusic(const AudioSource& source) override;
    void playMusic(const AudioSource& source, bool loop) override;
    void stopMusic(bool releaseData) override;
    void pauseMusic() override;
    void resumeMusic() override;
    void rewindMusic() override;
    bool isMusicPlaying() const override;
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
    MixerAudioBackend() = default;
    // The effect decoded, loading it on first use; null (logged) when it cannot be read.
    Mix_Chunk* chunk(const AudioSource& source);
    // The music of `source` loaded (the one loaded before goes); false (logged) when it cannot be.
    bool loadMusic(const AudioSource& source);
    void freeMusic();
    // The channel an effect id still plays on, or -1.
    int channelOf(unsigned id) const;

    bool m_open = false;
    std::map<std::string, Mix_Chunk*> m_chunks;
    _Mix_Music* m_music = nullptr;
    std::string m_musicPath;
    std::vector<uint8_t> m_musicBytes;  // the stream reads from these while the music is loaded
    bool m_musicLoop = false;
    int m_effectsVolume = 128;  // SDL_mixer's scale, 0..128
    unsigned m_nextId = 1;
    unsigned m_channelIds[kChannels] = {};  // the id of the last effect each channel was given
};

}  // namespace ve
