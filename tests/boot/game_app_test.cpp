/*
 * Calls the app object's lifecycle entry points directly and checks what reaches the Lua scripts,
 * the settings file, the director, the texture cache and the audio engine. A test that needs
 * scripts writes PatchScene first and then boots, because the callbacks are looked up as globals
 * of the running script state. Script effects are read back with eval, engine effects through the
 * singletons, and audio through a recording backend that SetUp creates anew for each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "boot/game_app.h"
#include "engine/app/director.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/recording_audio_backend.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"
#include "tests/boot/boot_fixture.h"

namespace vorn::test {
namespace {

class GameAppLifecycle : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        // Installed before the test body runs, so requests made during boot() are recorded too.
        m_backend = std::make_shared<ve::RecordingAudioBackend>();
        ve::AudioEngine::getInstance()->setBackend(m_backend);
    }
    // Keeps the order of the requests, so back() names the latest one. The list must not be empty
    // when back() is taken.
    std::vector<std::string> audioOps() const {
        std::vector<std::string> ops;
        for (const auto& r : m_backend->requests()) ops.push_back(r.op);
        return ops;
    }
    std::shared_ptr<ve::RecordingAudioBackend> m_backend;
};

TEST_F(GameAppLifecycle, TextsReachTheScriptsUnchanged) {
    script("PatchScene",
           "function Update() return 0 end "
           "function applicationDidReceiveRemoteNotification(t) NOTE = t end "
           "function applicationDidActivate(t) ACT = t end "
           "function applicationDidRegisterForRemoteNotificationsWithDeviceToken(t) TOKEN = t end");
    boot(1);
    // Quotes, a newline, a backslash and Lua's long-bracket and comment marks would break or alter
    // the text if it were pasted into Lua source. Equality below shows that it arrives as a plain
    // string value.
    const char* tricky = "say \"hi\"\nto 'all' \\ ]] --[[";
    m_app->applicationDidReceiveRemoteNotification(tricky);
    m_app->applicationDidActivate(nullptr);
    m_app->applicationDidRegisterForRemoteNotificationsWithDeviceToken("tok\"en");
    EXPECT_EQ(eval("NOTE"), tricky);
    EXPECT_EQ(eval("ACT"), "") << "a null text arrives as the empty string";
    EXPECT_EQ(eval("TOKEN"), "tok\"en");
    EXPECT_EQ(m_log.count("received remote notification"), 1u);
    EXPECT_EQ(m_log.count("app activated"), 1u);
}

TEST_F(GameAppLifecycle, AMissingLifecycleFunctionIsAScriptErrorAndTheOperationGoesOn) {
    script("PatchScene", "function Update() return 0 end");
    boot(1);
    m_app->applicationWillEnterForeground();
    EXPECT_EQ(messageBoxes().size(), 1u) << "the error went through the handler";
    EXPECT_EQ(m_log.count("lua dump:\nattempt to call global 'applicationWillEnterForeground' (a nil value)"), 1u)
        << "the dump names the missing global";
    EXPECT_EQ(audioOps().back(), "resumeMusic") << "the remaining steps still ran";
}

// A game in the background may be ended without notice: the settings its scripts made are
// on disk by then, the ones made in its background function included.
TEST_F(GameAppLifecycle, GoingToTheBackgroundFlushesTheUserSettings) {
    script("PatchScene",
           "function Update() return 0 end "
           "UserSettings:setIntegerForKey('best', 41) "
           "function applicationDidEnterBackground() UserSettings:setStringForKey('left', 'at 41') end");
    boot(1);
    // The first key was set while the script loaded, the second is set inside this call. The flush
    // therefore has to follow the script callback, or the second line would be absent from the
    // file.
    m_app->applicationDidEnterBackground();
    const std::string file = vorn::test::readText(m_writable.path() + "UserSettings.txt");
    // A line holds a type letter, the key and the value, separated by tabs.
    EXPECT_NE(file.find("i\tbest\t41\n"), std::string::npos) << file;
    EXPECT_NE(file.find("s\tleft\tat 41\n"), std::string::npos) << file;
}

TEST_F(GameAppLifecycle, BackgroundWithoutScriptsStillPausesAndReleases) {
    ve::Director* d = ve::Director::getInstance();
    ASSERT_EQ(ve::ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
    // A texture only the cache holds is released in the background.
    auto* img = ve::Image::create();
    // 4 x 4 pixels at 4 bytes each make 64 bytes.
    std::vector<uint8_t> px(4 * 4 * 4, 255);
    ASSERT_TRUE(img->initWithRawData(px.data(), px.size(), 4, 4, ve::Image::Layout::kRGBA8888, true));
    ve::TextureCache::getInstance()->addUIImage(img, "unused");
    ASSERT_NE(ve::TextureCache::getInstance()->textureForKey("unused"), nullptr);

    m_app->applicationDidEnterBackground();
    EXPECT_TRUE(d->isPaused());
    EXPECT_FALSE(d->isAnimating());
    EXPECT_EQ(ve::TextureCache::getInstance()->textureForKey("unused"), nullptr);
    EXPECT_EQ(audioOps().back(), "pauseMusic");
    EXPECT_EQ(m_log.count("enter background"), 1u);

    m_app->applicationWillEnterForeground();
    EXPECT_FALSE(d->isPaused());
    EXPECT_TRUE(d->isAnimating());
    EXPECT_EQ(audioOps().back(), "resumeMusic");
    EXPECT_TRUE(messageBoxes().empty()) << "no scripts: no script calls";
}

}  // namespace
}  // namespace vorn::test
