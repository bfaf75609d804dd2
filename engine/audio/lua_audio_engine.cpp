// Lua face of the audio engine: a class of static functions (AudioEngine.f(...) or
// AudioEngine:f(...)), each reaching the engine of the moment.
#include "engine/audio/audio_engine.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

namespace {

// Wraps a method M of the engine as a function for Lua. It is given getInstance itself and not a
// pointer obtained from it, so a script still reaches a live engine after AudioEngine::end() has
// destroyed an earlier one.
template <auto M>
constexpr auto onAudio = &OnInstance<&AudioEngine::getInstance, M>::function;

// playBackgroundMusic(name [, loop = false])
int playBackgroundMusic(lua_State* L) {
    const char* name = check<const char*>(L, 1);
    // Written by hand because a pointer to a member function carries no default arguments; a
    // wrapper made from the pointer alone could not know that loop may be left out.
    bool loop = optional(L, 2, false);
    AudioEngine::getInstance()->playBackgroundMusic(name, loop);
    return 0;
}

// stopBackgroundMusic([releaseData = false])
int stopBackgroundMusic(lua_State* L) {
    // The only argument is the optional flag, so it sits at index 1, where the play functions have
    // the name.
    AudioEngine::getInstance()->stopBackgroundMusic(optional(L, 1, false));
    return 0;
}

// playEffect(name [, loop = false]) -> the effect's id, 0 when nothing plays
int playEffect(lua_State* L) {
    const char* name = check<const char*>(L, 1);
    bool loop = optional(L, 2, false);
    // Lua gets the id as a number; with the usual double lua_Number, a 32-bit id is held exactly
    // and comes back unchanged in stopEffect, pauseEffect or resumeEffect.
    lua_pushnumber(L, AudioEngine::getInstance()->playEffect(name, loop));
    return 1;
}

}  // namespace

// Registers the class under the name scripts use. The three functions with optional arguments are
// passed as plain Lua functions, the others through onAudio. Replacing the resolver or the backend
// and ending the engine are not offered to scripts.
void openAudioBindings(lua_State* L) {
    Class<AudioEngine>(L, "AudioEngine")
        .staticFunction<onAudio<&AudioEngine::preloadBackgroundMusic>>("preloadBackgroundMusic")
        .staticFunction("playBackgroundMusic", playBackgroundMusic)
        .staticFunction("stopBackgroundMusic", stopBackgroundMusic)
        .staticFunction<onAudio<&AudioEngine::pauseBackgroundMusic>>("pauseBackgroundMusic")
        .staticFunction<onAudio<&AudioEngine::resumeBackgroundMusic>>("resumeBackgroundMusic")
        .staticFunction<onAudio<&AudioEngine::rewindBackgroundMusic>>("rewindBackgroundMusic")
        .staticFunction<onAudio<&AudioEngine::isBackgroundMusicPlaying>>("isBackgroundMusicPlaying")
        .staticFunction<onAudio<&AudioEngine::getBackgroundMusicVolume>>("getBackgroundMusicVolume")
        .staticFunction<onAudio<&AudioEngine::setBackgroundMusicVolume>>("setBackgroundMusicVolume")
        .staticFunction<onAudio<&AudioEngine::getEffectsVolume>>("getEffectsVolume")
        .staticFunction<onAudio<&AudioEngine::setEffectsVolume>>("setEffectsVolume")
        .staticFunction("playEffect", playEffect)
        .staticFunction<onAudio<&AudioEngine::stopEffect>>("stopEffect")
        .staticFunction<onAudio<&AudioEngine::pauseEffect>>("pauseEffect")
        .staticFunction<onAudio<&AudioEngine::resumeEffect>>("resumeEffect")
        .staticFunction<onAudio<&AudioEngine::pauseAllEffects>>("pauseAllEffects")
        .staticFunction<onAudio<&AudioEngine::resumeAllEffects>>("resumeAllEffects")
        .staticFunction<onAudio<&AudioEngine::stopAllEffects>>("stopAllEffects")
        .staticFunction<onAudio<&AudioEngine::preloadEffect>>("preloadEffect")
        .staticFunction<onAudio<&AudioEngine::unloadEffect>>("unloadEffect");
}

}  // namespace ve::lua
