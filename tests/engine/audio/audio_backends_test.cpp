// The desktop's two backends beside the recording one: the log of every request, and SDL2_mixer
// playing for real into SDL's disk driver (a file of raw samples the test reads back).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/logging_audio_backend.h"
#include "engine/audio/mixer_audio_backend.h"
#include "engine/audio/recording_audio_backend.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_fixture.h"

using ve::AudioSource;

namespace {

// The name is what follows the last slash, so "/p/sounds/music.ogg" gives "music.ogg". Without a
// slash rfind returns npos, and npos + 1 wraps to 0, which keeps the whole string.
AudioSource source(const std::string& path) {
    AudioSource s;
    s.name = path.substr(path.rfind('/') + 1);
    s.path = path;
    return s;
}

TEST(LoggingAudioBackend, EveryRequestIsOneLineAndReachesTheBackendItWraps) {
    auto recording = std::make_shared<ve::RecordingAudioBackend>();
    ve::LoggingAudioBackend logging(recording);
    vorn::test::LogCapture log;
    // The newline inside the effect's name is deliberate: written raw, it would split one request
    // over two log lines.
    const AudioSource music = source("/p/sounds/music.ogg"), click = source("/p/click\n.wav");
    logging.preloadMusic(music);
    logging.playMusic(music, true);
    logging.playMusic(music, false);
    logging.pauseMusic();
    logging.resumeMusic();
    logging.rewindMusic();
    logging.setMusicVolume(0.25f);
    logging.stopMusic(false);
    logging.stopMusic(true);
    // Only the first play's id is kept; the pause, resume and stop below must log that same
    // number.
    const unsigned id = logging.playEffect(click, false);
    logging.playEffect(click, true);
    logging.pauseEffect(id);
    logging.resumeEffect(id);
    logging.stopEffect(id);
    logging.pauseAllEffects();
    logging.resumeAllEffects();
    logging.stopAllEffects();
    logging.preloadEffect(click);
    logging.unloadEffect(click);
    logging.setEffectsVolume(0.5f);
    logging.shutdown();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "audio: music preload /p/sounds/music.ogg",
                               "audio: music play /p/sounds/music.ogg loop",
                               "audio: music play /p/sounds/music.ogg",
                               "audio: music pause",
                               "audio: music resume",
                               "audio: music rewind",
                               "audio: music volume 0.25",
                               "audio: music stop",
                               "audio: music stop release",
                               "audio: effect /p/click\\x0a.wav",  // a name's control bytes never reach the log
                               "audio: effect /p/click\\x0a.wav loop",
                               "audio: effect pause 1",
                               "audio: effect resume 1",
                               "audio: effect stop 1",
                               "audio: effects pause",
                               "audio: effects resume",
                               "audio: effects stop",
                               "audio: effect preload /p/click\\x0a.wav",
                               "audio: effect unload /p/click\\x0a.wav",
                               "audio: effects volume 0.50",
                               "audio: shutdown",
                           }));
    EXPECT_EQ(id, 1u) << "the wrapped backend's id";
    // As many requests as log lines, so the wrapper neither swallowed a call nor sent one twice.
    EXPECT_EQ(recording->requests().size(), 21u);
}

// The loudest sample SDL's disk driver wrote.
int loudest(const std::string& path) { return vorn::test::loudestSample(vorn::test::readText(path)); }

class MixerAudioBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads both variables when audio is opened, so they must be set before open(). The
        // final 1 replaces a value already in the environment.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_output.c_str(), 1);
        std::string error;
        m_mixer = ve::MixerAudioBackend::open(&error);
        ASSERT_TRUE(m_mixer) << error;
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp failed, and then there may be no mixer. The tests
        // have already shut it down themselves to read the output, so shutdown must accept a
        // second call.
        if (m_mixer) m_mixer->shutdown();
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // The mixer plays in real time on SDL's own thread, so the test has to wait while samples are
    // written.
    static void play(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    vorn::test::TempDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const std::string m_output = m_dir.path() + "output.raw";
    std::shared_ptr<ve::MixerAudioBackend> m_mixer;
};

TEST_F(MixerAudioBackendTest, AnEffectsSamplesReachTheOutputAtItsVolume) {
    const AudioSource tone = source(m_dir.write("tone.wav", vorn::test::toneWav(16000, 440)));
    m_mixer->setEffectsVolume(0.5f);
    const unsigned first = m_mixer->playEffect(tone, false);
    const unsigned second = m_mixer->playEffect(tone, false);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, first) << "each play its own id";
    play(300);
    // The mixer is closed before the file is read, so that no samples are still on their way to
    // it.
    m_mixer->shutdown();
    // Two plays of 16000 at half volume, mixed: about 16000, never the 32000 of full volume.
    const int peak = loudest(m_output);
    // The bounds tell the cases apart: one play alone would peak near 8000, and two at full volume
    // near 32000.
    EXPECT_GT(peak, 12000);
    EXPECT_LT(peak, 20000);
}

TEST_F(MixerAudioBackendTest, SilenceWhenNothingPlaysAndNoIdForAMissingOrBrokenFile) {
    vorn::test::LogCapture log;
    // A missing file and one that exists but cannot be decoded both give id 0, and only the log
    // line tells them apart.
    EXPECT_EQ(m_mixer->playEffect(source(m_dir.path() + "none.wav"), false), 0u);
    EXPECT_EQ(m_mixer->playEffect(source(m_dir.write("bad.wav", "RIFF but not a sound")), false), 0u);
    EXPECT_EQ(log.count("audio: no sound file " + m_dir.path() + "none.wav"), 1u);
    EXPECT_EQ(log.count("audio: cannot decode " + m_dir.path() + "bad.wav"), 1u);
    play(200);
    m_mixer->shutdown();
    // The wait above gives the driver time to write, and with no effect started every sample must
    // be zero.
    EXPECT_EQ(loudest(m_output), 0);
}

TEST_F(MixerAudioBackendTest, TheMusicPlaysPausesResumesAndStopsAsAPlayerDoes) {
    const AudioSource loop = source(m_dir.write("loop.wav", vorn::test::toneWav(8000, 440)));
    EXPECT_FALSE(m_mixer->isMusicPlaying());
    m_mixer->playMusic(loop, true);
    EXPECT_TRUE(m_mixer->isMusicPlaying());
    // Paused counts as not playing, although the track stays loaded and can resume.
    m_mixer->pauseMusic();
    EXPECT_FALSE(m_mixer->isMusicPlaying());
    m_mixer->resumeMusic();
    EXPECT_TRUE(m_mixer->isMusicPlaying());
    // The tone lasts about 100 ms, so after 250 ms only a looping track can still be playing.
    play(250);
    EXPECT_TRUE(m_mixer->isMusicPlaying()) << "looped past its tenth of a second";
    // With false the track stays loaded, so the rewind below starts it again; with true it is let
    // go and the same rewind does nothing.
    m_mixer->stopMusic(false);
    EXPECT_FALSE(m_mixer->isMusicPlaying());
    m_mixer->rewindMusic();
    EXPECT_TRUE(m_mixer->isMusicPlaying()) << "a loaded track plays again from its start";
    m_mixer->stopMusic(true);
    m_mixer->rewindMusic();
    EXPECT_FALSE(m_mixer->isMusicPlaying()) << "released: nothing to rewind";
    m_mixer->shutdown();
    // The tone peaks at 8000 and the bound leaves some room below it.
    EXPECT_GT(loudest(m_output), 6000);
}

TEST_F(MixerAudioBackendTest, TheDemosOggVorbisMusicDecodes) {
    // VORN_BINARY_DIR is a string literal from the build, joined to the path by the compiler. The
    // demo package must be in the build tree for this test to pass.
    const std::string ogg = VORN_BINARY_DIR "/share/demo-package/sounds/music--1.ogg";
    m_mixer->playMusic(source(ogg), true);
    EXPECT_TRUE(m_mixer->isMusicPlaying()) << ogg;
    play(300);
    m_mixer->shutdown();
    // A low bound, because a real recording has no known peak; it only shows that decoded sound
    // came out.
    EXPECT_GT(loudest(m_output), 1000);
}

}  // namespace
