/*
 * Wraps another audio backend and logs the requests that pass through it. A method first writes
 * its line and then forwards the same arguments, so anything the inner backend logs while handling
 * a request comes after the request itself. The inner backend is called without a check and must
 * not be null.
 */
#include "engine/audio/logging_audio_backend.h"

#include <cstdio>

#include "engine/base/log.h"
#include "engine/base/printable_name.h"

namespace ve {

namespace {
void line(const std::string& what) { logText("audio: " + what); }

std::string path(const AudioSource& source) { return printableName(source.path); }

// Two decimals, rounded: 0.256 gives "0.26". snprintf cuts the text to the buffer, and a volume
// from 0 to 1 needs five bytes with its terminator.
std::string volume(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
}  // namespace

void LoggingAudioBackend::preloadMusic(const AudioSource& source) {
    line("music preload " + path(source));
    m_inner->preloadMusic(source);
}

void LoggingAudioBackend::playMusic(const AudioSource& source, bool loop) {
    line("music play " + path(source) + (loop ? " loop" : ""));
    m_inner->playMusic(source, loop);
}

void LoggingAudioBackend::stopMusic(bool releaseData) {
    line(releaseData ? "music stop release" : "music stop");
    m_inner->stopMusic(releaseData);
}

void LoggingAudioBackend::pauseMusic() {
    line("music pause");
    m_inner->pauseMusic();
}

void LoggingAudioBackend::resumeMusic() {
    line("music resume");
    m_inner->resumeMusic();
}

void LoggingAudioBackend::rewindMusic() {
    line("music rewind");
    m_inner->rewindMusic();
}

// The parameter is called v because one called volume would hide the helper used in the next line.
void LoggingAudioBackend::setMusicVolume(float v) {
    line("music volume " + volume(v));
    m_inner->setMusicVolume(v);
}

// The line is written before the outcome is known, so it appears even when the inner backend
// returns 0, and it does not carry the id.
unsigned LoggingAudioBackend::playEffect(const AudioSource& source, bool loop) {
    line("effect " + path(source) + (loop ? " loop" : ""));
    return m_inner->playEffect(source, loop);
}

// The id is logged as given, whether or not it still names a playing effect.
void LoggingAudioBackend::stopEffect(unsigned id) {
    line("effect stop " + std::to_string(id));
    m_inner->stopEffect(id);
}

void LoggingAudioBackend::pauseEffect(unsigned id) {
    line("effect pause " + std::to_string(id));
    m_inner->pauseEffect(id);
}

void LoggingAudioBackend::resumeEffect(unsigned id) {
    line("effect resume " + std::to_string(id));
    m_inner->resumeEffect(id);
}

void LoggingAudioBackend::pauseAllEffects() {
    line("effects pause");
    m_inner->pauseAllEffects();
}

void LoggingAudioBackend::resumeAllEffects() {
    line("effects resume");
    m_inner->resumeAllEffects();
}

void LoggingAudioBackend::stopAllEffects() {
    line("effects stop");
    m_inner->stopAllEffects();
}

void LoggingAudioBackend::preloadEffect(const AudioSource& source) {
    line("effect preload " + path(source));
    m_inner->preloadEffect(source);
}

void LoggingAudioBackend::unloadEffect(const AudioSource& source) {
    line("effect unload " + path(source));
    m_inner->unloadEffect(source);
}

void LoggingAudioBackend::setEffectsVolume(float v) {
    line("effects volume " + volume(v));
    m_inner->setEffectsVolume(v);
}

void LoggingAudioBackend::shutdown() {
    line("shutdown");
    m_inner->shutdown();
}

}  // namespace ve
