/*
 * A call that changes sound takes one path: calls with a source ask FileUtils about the file, then
 * m_mutex is taken, record() appends an entry, the method fills in the entry's other fields and
 * updates the music flags or the effect set. The entry and the state change under one lock, so no
 * reader sees half a request. Readers get copies, and two reads in a row may have a request land
 * between them.
 */
#include "engine/audio/recording_audio_backend.h"

#include <cstdio>

#include "engine/files/file_utils.h"

namespace ve {

// The name group appears when either string is set, and the op text picks the other fields, so a
// new op with a flag or volume needs a branch here. An id of 0 is left out: stopEffect(0) reads
// just "stopEffect".
std::string AudioRequest::describe() const {
    std::string line = op;
    if (!name.empty() || !path.empty()) {
        line += " name=" + name + " path=" + path;
        line += patched ? " patched=1" : " patched=0";
        line += exists ? " exists=1" : " exists=0";
    }
    if (op == "playMusic" || op == "playEffect") line += loop ? " loop=1" : " loop=0";
    if (op == "stopMusic") line += releaseData ? " release=1" : " release=0";
    if (id) line += " id=" + std::to_string(id);
    if (op == "setMusicVolume" || op == "setEffectsVolume") {
        char buf[32];
        // snprintf cuts what does not fit, so a huge volume loses digits instead of overrunning
        // buf. 0.5 gives " volume=0.50".
        std::snprintf(buf, sizeof buf, " volume=%.2f", volume);
        line += buf;
    }
    return line;
}

// Returns a copy, because a reference would be read after the lock is gone, while another thread
// may be appending.
std::vector<AudioRequest> RecordingAudioBackend::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Drops only the entries; the music flags, the active effects and the id counter carry on.
void RecordingAudioBackend::clearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

std::set<unsigned> RecordingAudioBackend::activeEffects() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activeEffects;
}

// Callers hold m_mutex.
AudioRequest& RecordingAudioBackend::record(const std::string& op) {
    // The returned reference points into the vector, and a later push_back may move the elements,
    // so callers must finish with it before they let go of m_mutex.
    m_requests.push_back(AudioRequest{});
    m_requests.back().op = op;
    return m_requests.back();
}

// found is passed in because the caller already holds the lock here, and the file lookup must come
// before it.
AudioRequest& RecordingAudioBackend::record(const std::string& op, const AudioSource& source, bool found) {
    AudioRequest& r = record(op);
    r.name = source.name;
    r.path = source.path;
    r.patched = source.patched;
    r.exists = found;
    return r;
}

namespace {
// Asked before the backend's lock is taken: FileUtils may call the patcher's callback.
bool exists(const AudioSource& source) { return FileUtils::getInstance()->isFileExist(source.path); }
}  // namespace

void RecordingAudioBackend::preloadMusic(const AudioSource& source) {
    bool found = exists(source);
    std::lock_guard<std::mutex> lock(m_mutex);
    record("preloadMusic", source, found);
    // Set even when the file was not found; only the entry's exists flag tells the difference.
    // playMusic does the same.
    m_musicLoaded = true;
}

void RecordingAudioBackend::playMusic(const AudioSource& source, bool loop) {
    bool found = exists(source);
    std::lock_guard<std::mutex> lock(m_mutex);
    record("playMusic", source, found).loop = loop;
    m_musicLoaded = true;
    m_musicPlaying = true;
}

void RecordingAudioBackend::stopMusic(bool releaseData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("stopMusic").releaseData = releaseData;
    m_musicPlaying = false;
    // Without releaseData the music stays loaded, so a later resumeMusic or rewindMusic sets it
    // playing again; with it, both are recorded but change nothing.
    if (releaseData) m_musicLoaded = false;
}

void RecordingAudioBackend::pauseMusic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("pauseMusic");
    m_musicPlaying = false;
}

void RecordingAudioBackend::resumeMusic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("resumeMusic");
    if (m_musicLoaded) m_musicPlaying = true;
}

void RecordingAudioBackend::rewindMusic() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("rewindMusic");
    if (m_musicLoaded) m_musicPlaying = true;
}

bool RecordingAudioBackend::isMusicPlaying() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_musicPlaying;
}

void RecordingAudioBackend::setMusicVolume(float volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("setMusicVolume").volume = volume;
}

unsigned RecordingAudioBackend::playEffect(const AudioSource& source, bool loop) {
    bool found = exists(source);
    std::lock_guard<std::mutex> lock(m_mutex);
    AudioRequest& r = record("playEffect", source, found);
    r.loop = loop;
    // Ids run 1, 2, 3 and a stopped effect's id is not handed out again until the counter wraps,
    // so a late stopEffect does not hit a newer effect.
    r.id = m_nextEffectId++;
    if (m_nextEffectId == 0) m_nextEffectId = 1;  // 0 means nothing played
    m_activeEffects.insert(r.id);
    return r.id;
}

void RecordingAudioBackend::stopEffect(unsigned id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("stopEffect").id = id;
    // Erasing an unknown or already stopped id does nothing, but the request is still recorded.
    m_activeEffects.erase(id);
}

// A paused effect stays in m_activeEffects, so only the recorded entry shows the pause.
void RecordingAudioBackend::pauseEffect(unsigned id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("pauseEffect").id = id;
}

void RecordingAudioBackend::resumeEffect(unsigned id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("resumeEffect").id = id;
}

void RecordingAudioBackend::pauseAllEffects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("pauseAllEffects");
}

void RecordingAudioBackend::resumeAllEffects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("resumeAllEffects");
}

void RecordingAudioBackend::stopAllEffects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("stopAllEffects");
    m_activeEffects.clear();
}

void RecordingAudioBackend::preloadEffect(const AudioSource& source) {
    bool found = exists(source);
    std::lock_guard<std::mutex> lock(m_mutex);
    record("preloadEffect", source, found);
}

// Leaves m_activeEffects alone: ids are not tied to their source there, so an unloaded effect
// stays listed until it is stopped.
void RecordingAudioBackend::unloadEffect(const AudioSource& source) {
    bool found = exists(source);
    std::lock_guard<std::mutex> lock(m_mutex);
    record("unloadEffect", source, found);
}

void RecordingAudioBackend::setEffectsVolume(float volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("setEffectsVolume").volume = volume;
}

// The recorded entries and the id counter survive, so requests() can still be read afterwards.
void RecordingAudioBackend::shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    record("shutdown");
    m_musicPlaying = false;
    m_musicLoaded = false;
    m_activeEffects.clear();
}

}  // namespace ve
