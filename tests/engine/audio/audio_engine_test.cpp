/*
 * Drives the AudioEngine singleton with a backend that records requests instead of playing them,
 * then reads those requests back. A name passes through the path resolver, if one is set: a
 * patched answer is used as the path it gives, and otherwise the name is looked up through
 * FileUtils under the package path. The result reaches the backend as a request carrying the name,
 * the path and flags such as patched and exists. The engine and FileUtils are shared by the whole
 * process, so the fixture ends the engine before and after each test and sets the package path
 * before a name is resolved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/recording_audio_backend.h"
#include "engine/files/file_utils.h"
#include "tests/support/temp_dir.h"

using ve::AudioEngine;
using ve::AudioRequest;
using ve::FileUtils;
using ve::RecordingAudioBackend;

namespace {

// Answers like the patcher's resolver: a fixed table of names.
class TableResolver : public ve::AudioPathResolver {
public:
    // The result is written as {patched, path}, so {true, m_patched} means a patched copy at that
    // path.
    struct Entry {
        std::string name;
        ve::AudioResolvedPath result;
    };
    explicit TableResolver(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    // The first matching entry wins. A name not in the table comes back as itself and unpatched,
    // which sends it on to the package like a name with no resolver.
    ve::AudioResolvedPath resolve(const std::string& name) override {
        for (const auto& e : m_entries)
            if (e.name == name) return e.result;
        return {false, name};
    }

private:
    std::vector<Entry> m_entries;
};

// redirectBgm is a plain function and cannot capture anything, so its answer comes from here. Set
// it before the callback can run.
std::string g_callbackTarget;
// True means that out holds the path to use. For other names it returns false and leaves out
// alone, so the normal lookup goes on.
bool redirectBgm(const std::string& name, std::string& out) {
    if (name != "sound/bgm.ogg") return false;
    out = g_callbackTarget;
    return true;
}

class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops whatever state the singleton may still hold, such as volumes, a resolver or a
        // backend.
        AudioEngine::end();
        m_dir.write("pkg/sound/bgm.ogg", "music");
        m_dir.write("pkg/sound/hit--5.wav", "package copy");
        // The patched copy lies outside pkg, so its path can never equal one built from m_pkg.
        m_patched = m_dir.write("writable/patch/sound/hit--7.wav", "patched copy");
        ASSERT_TRUE(FileUtils::getInstance()->setPackagePath(m_dir.path() + "pkg"));
        // Read back instead of reusing the string passed in: the tests append names straight to
        // it, which needs the trailing slash that the argument lacks.
        m_pkg = FileUtils::getInstance()->getPackagePath();
        m_backend = std::make_shared<RecordingAudioBackend>();
        audio()->setBackend(m_backend);
        // setBackend itself sends the two current volumes to the new backend. They are cleared so
        // that a test's list starts with its own requests.
        m_backend->clearRequests();
    }
    void TearDown() override {
        AudioEngine::end();
        FileUtils::destroyInstance();
    }
    AudioEngine* audio() { return AudioEngine::getInstance(); }
    // Calling back() on an empty list is undefined, so with no request yet this returns a blank
    // one and the comparison fails in the ordinary way.
    AudioRequest last() const {
        auto r = m_backend->requests();
        return r.empty() ? AudioRequest{} : r.back();
    }

    vorn::test::TempDir m_dir;
    std::string m_patched;
    std::string m_pkg;
    std::shared_ptr<RecordingAudioBackend> m_backend;
};

TEST_F(Audio, WithoutResolverNamesGoThroughFileUtils) {
    audio()->playBackgroundMusic("sound/bgm.ogg", true);
    AudioRequest r = last();
    EXPECT_EQ(r.op, "playMusic");
    // The request keeps the name as the game asked for it beside the path it resolved to.
    EXPECT_EQ(r.name, "sound/bgm.ogg");
    EXPECT_EQ(r.path, m_pkg + "sound/bgm.ogg");
    EXPECT_FALSE(r.patched);
    EXPECT_TRUE(r.exists);
    EXPECT_TRUE(r.loop);

    // The full-path callback is part of that road.
    g_callbackTarget = m_patched;
    FileUtils::getInstance()->setFullPathCallback(&redirectBgm);
    audio()->preloadBackgroundMusic("sound/bgm.ogg");
    EXPECT_EQ(last().path, m_patched);
    FileUtils::getInstance()->setFullPathCallback(nullptr);

    // A missing file is still requested, with the path it would have in the package and exists set
    // to false.
    audio()->playEffect("sound/none.wav");
    EXPECT_EQ(last().path, m_pkg + "sound/none.wav");
    EXPECT_FALSE(last().exists);
}

TEST_F(Audio, ResolverDecidesThePath) {
    audio()->setPathResolver(std::make_shared<TableResolver>(std::vector<TableResolver::Entry>{
        {"sound/hit.wav", {true, m_patched}},            // a patched copy
        {"sound/old.wav", {false, "sound/hit--5.wav"}},  // the package's versioned copy
        {"sound/bgm.ogg", {false, ""}},                  // no opinion: the name itself
    }));
    // The last case is not in the table. The resolver hands the name back, so it ends up under the
    // package path, where no such file exists.
    struct Case {
        const char* name;
        std::string path;
        bool patched;
        bool exists;
    } cases[] = {
        {"sound/hit.wav", m_patched, true, true},
        {"sound/old.wav", m_pkg + "sound/hit--5.wav", false, true},
        {"sound/bgm.ogg", m_pkg + "sound/bgm.ogg", false, true},
        {"sound/unknown.wav", m_pkg + "sound/unknown.wav", false, false},
    };
    for (const Case& c : cases) {
        unsigned id = audio()->playEffect(c.name);
        AudioRequest r = last();
        EXPECT_EQ(r.op, "playEffect");
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.path, c.path) << c.name;
        EXPECT_EQ(r.patched, c.patched) << c.name;
        EXPECT_EQ(r.exists, c.exists) << c.name;
        // The id returned to the caller is the one recorded in the request.
        EXPECT_EQ(r.id, id);
    }
}

TEST_F(Audio, ReplacingTheResolverReleasesTheOldOne) {
    auto first = std::make_shared<TableResolver>(std::vector<TableResolver::Entry>{{"a.wav", {true, "/first/a.wav"}}});
    // The weak pointer watches without owning. Together with the std::move below it leaves the
    // engine as the only owner, so expired() shows whether the engine let go.
    std::weak_ptr<TableResolver> firstAlive = first;
    audio()->setPathResolver(std::move(first));
    EXPECT_EQ(audio()->resolvePath("a.wav").path, "/first/a.wav");

    audio()->setPathResolver(
        std::make_shared<TableResolver>(std::vector<TableResolver::Entry>{{"a.wav", {true, "/second/a.wav"}}}));
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_EQ(audio()->resolvePath("a.wav").path, "/second/a.wav");

    // A null resolver puts names back on the FileUtils road, so a.wav gets a package path although
    // the file does not exist.
    audio()->setPathResolver(nullptr);
    EXPECT_EQ(audio()->resolvePath("a.wav").path, m_pkg + "a.wav");
    EXPECT_FALSE(audio()->resolvePath("a.wav").patched);
}

TEST_F(Audio, MusicStateFollowsTheRequests) {
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->resumeBackgroundMusic();  // nothing loaded: nothing to resume
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->playBackgroundMusic("sound/bgm.ogg");
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    audio()->pauseBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->resumeBackgroundMusic();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    audio()->stopBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
    audio()->rewindBackgroundMusic();  // still loaded: plays from the start
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    // Releasing the track is what makes the resume after it do nothing, unlike the rewind after
    // the plain stop above.
    audio()->stopBackgroundMusic(true);
    audio()->resumeBackgroundMusic();
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());

    // The engine passes on even the resumes that had nothing to resume, so they are in the list;
    // asking whether music plays adds no request.
    std::vector<std::string> ops;
    for (const auto& r : m_backend->requests()) ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"resumeMusic", "playMusic", "pauseMusic", "resumeMusic", "stopMusic",
                                             "rewindMusic", "stopMusic", "resumeMusic"}));
}

TEST_F(Audio, EffectsGetDistinctIdsAndStop) {
    unsigned a = audio()->playEffect("sound/hit--5.wav");
    unsigned b = audio()->playEffect("sound/hit--5.wav", true);
    unsigned c = audio()->playEffect("sound/bgm.ogg");
    EXPECT_NE(a, 0u);
    // A set drops duplicates, so a size of 3 means that no two ids are equal.
    EXPECT_EQ(std::set<unsigned>({a, b, c}).size(), 3u);
    // The recording backend has no playing time, so even effects that do not loop stay active
    // until stopped.
    EXPECT_EQ(m_backend->activeEffects(), std::set<unsigned>({a, b, c}));
    audio()->stopEffect(b);
    EXPECT_EQ(m_backend->activeEffects(), std::set<unsigned>({a, c}));
    // Leaves a resumed and c still paused, so the stop below has to clear effects in both states.
    audio()->pauseAllEffects();
    audio()->resumeEffect(a);
    audio()->stopAllEffects();
    EXPECT_TRUE(m_backend->activeEffects().empty());
    audio()->preloadEffect("sound/hit--5.wav");
    audio()->unloadEffect("sound/hit--5.wav");
    EXPECT_EQ(last().op, "unloadEffect");
    EXPECT_EQ(last().path, m_pkg + "sound/hit--5.wav");
}

TEST_F(Audio, VolumesAreClampedAndANewBackendStartsAtThem) {
    struct Case {
        float set;
        // Values are held to 0 through 1: -1 becomes 0, 7 becomes 1 and 0.25 passes unchanged. The
        // request, not just the getter, must carry the held value.
        float got;
    } cases[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {7.0f, 1.0f}};
    for (const Case& c : cases) {
        audio()->setBackgroundMusicVolume(c.set);
        EXPECT_FLOAT_EQ(last().volume, c.got);
        audio()->setEffectsVolume(c.set);
        EXPECT_FLOAT_EQ(last().volume, c.got);
        EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), c.got);
        EXPECT_FLOAT_EQ(audio()->getEffectsVolume(), c.got);
    }
    audio()->setBackgroundMusicVolume(0.5f);
    // This backend's list is not cleared, so it holds exactly what setBackend sent: the music
    // volume first, then the effects volume.
    auto fresh = std::make_shared<RecordingAudioBackend>();
    audio()->setBackend(fresh);
    auto r = fresh->requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].op, "setMusicVolume");
    EXPECT_FLOAT_EQ(r[0].volume, 0.5f);
    EXPECT_EQ(r[1].op, "setEffectsVolume");
}

TEST_F(Audio, EndShutsDownAndStartsAfresh) {
    audio()->setPathResolver(std::make_shared<TableResolver>(std::vector<TableResolver::Entry>{}));
    audio()->setBackgroundMusicVolume(0.1f);
    audio()->playBackgroundMusic("sound/bgm.ogg");
    // The fixture holds its own pointer to the backend, so the requests can still be read after
    // the engine has dropped it.
    AudioEngine::end();
    EXPECT_EQ(last().op, "shutdown");
    EXPECT_FALSE(m_backend->isMusicPlaying());

    // getInstance builds a new engine here: no resolver, full volume, and a recording backend of
    // its own instead of the fixture's.
    EXPECT_EQ(audio()->getPathResolver(), nullptr);
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 1.0f);
    EXPECT_NE(audio()->getBackend(), m_backend);
    EXPECT_NE(dynamic_cast<RecordingAudioBackend*>(audio()->getBackend().get()), nullptr);
    AudioEngine::end();
    AudioEngine::end();  // twice is harmless
}

TEST_F(Audio, RequestLinesForTheRunnersLog) {
    audio()->setPathResolver(
        std::make_shared<TableResolver>(std::vector<TableResolver::Entry>{{"sound/hit.wav", {true, m_patched}}}));
    unsigned id = audio()->playEffect("sound/hit.wav");
    // describe() prints the fields that matter to the operation: a play shows its path, flags and
    // id, a stop only its release flag, and a volume two decimals, so 0.5 reads 0.50.
    EXPECT_EQ(last().describe(), "playEffect name=sound/hit.wav path=" + m_patched +
                                     " patched=1 exists=1 loop=0 id=" + std::to_string(id));
    audio()->stopBackgroundMusic(true);
    EXPECT_EQ(last().describe(), "stopMusic release=1");
    audio()->setEffectsVolume(0.5f);
    EXPECT_EQ(last().describe(), "setEffectsVolume volume=0.50");
}

}  // namespace
