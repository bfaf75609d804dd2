#pragma once
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace ve {

// One request the recording backend received.
struct AudioRequest {
    std::string op;    // "preloadMusic", "playMusic", "stopMusic", "playEffect", ... "shutdown"
    std::string name;  // the game's name (sound requests)
    std::string path;  // the resolved path (sound requests)
    bool patched = false;
    bool exists = false;       // FileUtils found the path when the request came
    bool loop = false;         // play requests
    bool releaseData = false;  // stopMusic
    unsigned id = 0;           // effect id given or addressed
    float volume = 0;          // volume requests

    // One line for logs and the runner: "playEffect name=a.ogg path=/x/a.ogg patched=0 exists=1 loop=0 id=3".
    std::string describe() const;
};

// The desktop backend: plays nothing, records every request, and keeps the playing state a
// real player would report (music plays from play until stop or pause; effects are never
// reported finished). Thread-safe, so tests and the runner may read while the game plays.
class RecordingAudioBackend : public AudioBackend {
public:
    std::vector<AudioRequest> requests() const;
    void clearRequests();
    std::set<unsigned> activeEffects() const;  // played and not stopped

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
    AudioRequest& record(const std::string& op);
    AudioRequest& record(const std::string& op, const AudioSource& source, bool found);

    mutable std::mutex m_mutex;
    std::vector<AudioRequest> m_requests;
    bool m_musicLoaded = false;
    bool m_musicPlaying = false;
    unsigned m_nextEffectId = 1;
    std::set<unsigned> m_activeEffects;
};

}  // namespace ve
