/*
 * Plays music and effects through SDL_mixer, feeding it bytes read by FileUtils. Effects are
 * decoded once and cached by path, while a single music track is held together with the bytes it
 * streams from. open() acquires SDL audio, the decoder and the output in that order, and
 * shutdown() gives them back in reverse after freeing the sounds. m_open is true only between the
 * two.
 */
#include "engine/audio/mixer_audio_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

#include "engine/base/log.h"
#include "engine/base/printable_name.h"
#include "engine/files/file_utils.h"

namespace ve {

namespace {
// Expects 0 to 1, the range AudioEngine clamps to, and rounds to the nearest step: 0.5 gives 64,
// and 0.3 gives 38 (from 38.4).
int mixerVolume(float v) { return static_cast<int>(std::lround(v * MIX_MAX_VOLUME)); }

// The file's bytes through FileUtils; empty (logged) when missing.
std::vector<uint8_t> readSound(const AudioSource& source) {
    bool ok = false;
    std::vector<uint8_t> bytes = FileUtils::getInstance()->getFileData(source.path, &ok);
    // An empty file counts as a missing one, so callers need only test for empty().
    if (!ok || bytes.empty()) log("audio: no sound file %s", printableName(source.path).c_str());
    return bytes;
}
}  // namespace

std::shared_ptr<MixerAudioBackend> MixerAudioBackend::open(std::string* error) {
    auto fail = [&](const std::string& what) -> std::shared_ptr<MixerAudioBackend> {
        if (error) *error = what + ": " + SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio (SDL)");
    // Ogg Vorbis comes as a decoder SDL_mixer loads on demand; WAV is built in.
    Mix_Init(MIX_INIT_OGG);
    // Stereo, with a buffer of 1024 sample frames, about 23 ms at 44100 Hz.
    if (Mix_OpenAudio(kSampleRate, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // The error text is taken before the cleanup, as the calls below could change what
        // SDL_GetError returns.
        std::shared_ptr<MixerAudioBackend> none = fail("no audio output (SDL_mixer)");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return none;
    }
    // The mixer's channel count has to match the size of m_channelIds, which is indexed by
    // channel.
    Mix_AllocateChannels(kChannels);
    // The constructor is private, so std::make_shared cannot be used here.
    std::shared_ptr<MixerAudioBackend> backend(new MixerAudioBackend());
    backend->m_open = true;
    return backend;
}

MixerAudioBackend::~MixerAudioBackend() { shutdown(); }

// The cache owns the returned chunk, which stays valid until unloadEffect or shutdown. Failures
// are not cached, so the next request reads the file again.
Mix_Chunk* MixerAudioBackend::chunk(const AudioSource& source) {
    auto it = m_chunks.find(source.path);
    if (it != m_chunks.end()) return it->second;
    std::vector<uint8_t> bytes = readSound(source);
    if (bytes.empty()) return nullptr;
    // Decoded whole into the chunk: the bytes may go afterwards.
    Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!c) {
        log("audio: cannot decode %s: %s", printableName(source.path).c_str(), Mix_GetError());
        return nullptr;
    }
    m_chunks[source.path] = c;
    return c;
}

bool MixerAudioBackend::loadMusic(const AudioSource& source) {
    if (m_music && m_musicPath == source.path) return true;
    // The old track goes before the new one is read, so a failed load leaves no music loaded.
    freeMusic();
    std::vector<uint8_t> bytes = readSound(source);
    if (bytes.empty()) return false;
    // The bytes move into the member before the stream opens on them. The final 1 in the load call
    // makes SDL_mixer close the SDL_RWops, but the memory behind it remains ours to keep.
    m_musicBytes = std::move(bytes);
    m_music = Mix_LoadMUS_RW(SDL_RWFromConstMem(m_musicBytes.data(), static_cast<int>(m_musicBytes.size())), 1);
    if (!m_music) {
        log("audio: cannot decode %s: %s", printableName(source.path).c_str(), Mix_GetError());
        m_musicBytes.clear();
        return false;
    }
    m_musicPath = source.path;
    return true;
}

void MixerAudioBackend::freeMusic() {
    if (!m_music) return;
    Mix_HaltMusic();
    // The stream is freed before the bytes it reads from are cleared.
    Mix_FreeMusic(m_music);
    m_music = nullptr;
    m_musicPath.clear();
    m_musicBytes.clear();
}

void MixerAudioBackend::preloadMusic(const AudioSource& source) {
    if (m_open) loadMusic(source);
}

void MixerAudioBackend::playMusic(const AudioSource& source, bool loop) {
    if (!m_open || !loadMusic(source)) return;
    m_musicLoop = loop;
    // For music the count is the number of times to play, so 1 means once; for channels it is the
    // number of extra repeats, so playEffect passes 0 for the same result.
    Mix_PlayMusic(m_music, loop ? -1 : 1);
}

void MixerAudioBackend::stopMusic(bool releaseData) {
    if (!m_open) return;
    Mix_HaltMusic();
    // Without releaseData the track stays loaded, and rewindMusic can start it again.
    if (releaseData) freeMusic();
}

void MixerAudioBackend::pauseMusic() {
    if (m_open) Mix_PauseMusic();
}

void MixerAudioBackend::resumeMusic() {
    if (m_open) Mix_ResumeMusic();
}

void MixerAudioBackend::rewindMusic() {
    // From the start, also when it had stopped: as a player's rewind of a loaded track.
    if (m_open && m_music) Mix_PlayMusic(m_music, m_musicLoop ? -1 : 1);
}

// Mix_PlayingMusic also reports paused music as playing, hence the second test.
bool MixerAudioBackend::isMusicPlaying() const { return m_open && Mix_PlayingMusic() && !Mix_PausedMusic(); }

void MixerAudioBackend::setMusicVolume(float volume) {
    if (m_open) Mix_VolumeMusic(mixerVolume(volume));
}

unsigned MixerAudioBackend::playEffect(const AudioSource& source, bool loop) {
    if (!m_open) return 0;
    Mix_Chunk* c = chunk(source);
    if (!c) return 0;
    // Channel -1 asks for the first free one.
    const int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) return 0;  // every channel busy
    Mix_Volume(channel, m_effectsVolume);
    const unsigned id = m_nextId++;
    if (m_nextId == 0) m_nextId = 1;  // 0 means nothing played
    // Overwriting the entry is what retires the old id: if channel 2 held id 5 and now gets 9,
    // channelOf(5) returns -1.
    m_channelIds[channel] = id;
    return id;
}

int MixerAudioBackend::channelOf(unsigned id) const {
    // Unused channels hold 0 in m_channelIds, so without this test id 0 would match one of them.
    if (id == 0) return -1;
    for (int channel = 0; channel < kChannels; ++channel)
        if (m_channelIds[channel] == id) return channel;
    return -1;
}

void MixerAudioBackend::stopEffect(unsigned id) {
    int channel = channelOf(id);
    if (channel >= 0) Mix_HaltChannel(channel);
}

void MixerAudioBackend::pauseEffect(unsigned id) {
    int channel = channelOf(id);
    if (channel >= 0) Mix_Pause(channel);
}

void MixerAudioBackend::resumeEffect(unsigned id) {
    int channel = channelOf(id);
    if (channel >= 0) Mix_Resume(channel);
}

void MixerAudioBackend::pauseAllEffects() {
    if (m_open) Mix_Pause(-1);
}

void MixerAudioBackend::resumeAllEffects() {
    if (m_open) Mix_Resume(-1);
}

void MixerAudioBackend::stopAllEffects() {
    if (m_open) Mix_HaltChannel(-1);
}

void MixerAudioBackend::preloadEffect(const AudioSource& source) {
    if (m_open) chunk(source);
}

void MixerAudioBackend::unloadEffect(const AudioSource& source) {
    auto it = m_chunks.find(source.path);
    if (it == m_chunks.end()) return;
    // A chunk must not be freed while a channel plays it.
    for (int channel = 0; channel < kChannels; ++channel)
        if (Mix_GetChunk(channel) == it->second) Mix_HaltChannel(channel);
    Mix_FreeChunk(it->second);
    m_chunks.erase(it);
}

void MixerAudioBackend::setEffectsVolume(float volume) {
    // Kept even when the output is closed, and given to the channel of each new effect.
    m_effectsVolume = mixerVolume(volume);
    if (m_open) Mix_Volume(-1, m_effectsVolume);
}

void MixerAudioBackend::shutdown() {
    // Makes a second call harmless: the destructor calls this again after AudioEngine::end() has
    // already done so.
    if (!m_open) return;
    Mix_HaltChannel(-1);
    freeMusic();
    // Chunks are freed after their channels are halted and before the mixer closes.
    for (auto& [path, c] : m_chunks) Mix_FreeChunk(c);
    m_chunks.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_open = false;
}

}  // namespace ve
