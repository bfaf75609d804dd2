// The user settings store: its file, its values, and what a killed process leaves behind.
#include "engine/files/user_settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/files/file_utils.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

using ve::FileUtils;
using ve::UserSettings;
using vorn::test::TempDir;

namespace {

// Both stores are process-wide singletons, so a test that left one standing would hand its values
// and folder to the next. SetUp therefore points FileUtils at this test's own folder before
// settings() can create the store.
class UserSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { FileUtils::getInstance()->setWritablePath(m_dir.path()); }
    void TearDown() override {
        // The hook is static and would outlast the test. The settings go before FileUtils, the
        // reverse of the order they came up in, and m_dir is a member, so the folder still exists
        // while both shut down.
        FileUtils::setAtomicWriteHook(nullptr);
        UserSettings::destroyInstance();
        FileUtils::destroyInstance();
    }
    UserSettings* settings() { return UserSettings::getInstance(); }
    // As the next run of the game finds them.
    UserSettings* reopened() {
        // Dropping the instance discards the values in memory, so what the new one returns has
        // come from the file.
        UserSettings::destroyInstance();
        return UserSettings::getInstance();
    }
    std::string file() const { return vorn::test::readText(m_dir.path() + "UserSettings.txt"); }

    TempDir m_dir;
};

// The explicit length matters: built from the literal alone, the string would stop at the embedded
// nul. Tab, line break and backslash have a meaning in the file format itself, so they must be
// escaped and restored both in a value and in a key.
const std::string kAwkward = std::string("tab\there, line\nbreak, back\\slash, \r, nul \0 del \x7f, caf\xc3\xa9", 49);

TEST_F(UserSettingsTest, ValuesSurviveTheNextRunWithTheirTypes) {
    settings()->setBool("music", true);
    settings()->setBool("sound", false);
    // This is -(2^53 + 1), which a double cannot hold: passed through one, it would come back
    // ending in 992.
    settings()->setInteger("best", -9007199254740993LL);
    settings()->setNumber("volume", 0.1);
    settings()->setString("name", kAwkward);
    settings()->setString(kAwkward, "an awkward key");
    settings()->setString("empty", "");
    ASSERT_TRUE(settings()->flush());

    UserSettings* next = reopened();
    EXPECT_EQ(next->getBool("music"), true);
    EXPECT_EQ(next->getBool("sound", true), false);
    EXPECT_EQ(next->getInteger("best"), -9007199254740993LL) << "all 64 bits";
    EXPECT_EQ(next->getNumber("volume"), 0.1) << "every bit of the double";
    EXPECT_EQ(next->getString("name"), kAwkward);
    EXPECT_EQ(next->getString(kAwkward), "an awkward key");
    EXPECT_TRUE(next->hasKey("empty"));
    EXPECT_EQ(next->getString("empty", "x"), "");
}

TEST_F(UserSettingsTest, TheFileIsOneEscapedLinePerKeyInKeyOrder) {
    UserSettings::Entries entries;
    // The type letter picks which of the four value fields is written. Keys go in unsorted, and
    // the expected text has them in byte order, "a\tb" ahead of "best".
    entries["volume"] = {'n', false, 0, 0.75, ""};
    entries["best"] = {'i', false, 12, 0, ""};
    entries["music"] = {'b', true, 0, 0, ""};
    entries["a\tb"] = {'s', false, 0, 0, "x\\y\nz\x01"};
    EXPECT_EQ(UserSettings::encode(entries),
              "# vorn user settings 1\n"
              "s\ta\\tb\tx\\\\y\\nz\\x01\n"
              "i\tbest\t12\n"
              "b\tmusic\t1\n"
              "n\tvolume\t0.75\n");
}

TEST_F(UserSettingsTest, UnreadableLinesAreSkippedAndTheRestKept) {
    struct Case {
        const char* line;
        bool kept;
    };
    // Here kept means not counted as skipped; the comment line counts as kept though it holds no
    // setting. Refused are, among others, an integer beyond 64 bits, a backslash with nothing
    // after it, an unknown escape and a \x with a single hex digit, while an empty text after the
    // second tab is valid.
    const Case cases[] = {
        {"b\tok\t1", true},      {"i\tok\t-3", true},         {"n\tok\t1e3", true},
        {"s\tok\tplain", true},  {"s\tok\t", true},           {"# a comment", true},
        {"b\tbad\t2", false},    {"i\tbad\t1.5", false},      {"i\tbad\t99999999999999999999", false},
        {"n\tbad\tlots", false}, {"s\tbad\tend\\", false},    {"s\tbad\t\\q", false},
        {"s\tbad\t\\x4", false}, {"x\tbad\t1", false},        {"bb\tbad\t1", false},
        {"s no tabs", false},    {"s\tmissing value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int skipped = -1;
        UserSettings::Entries entries = UserSettings::decode(std::string(c.line) + "\nb\tafter\t1\n", &skipped);
        EXPECT_EQ(skipped, c.kept ? 0 : 1);
        EXPECT_EQ(entries.count("after"), 1u) << "the lines after it are read";
    }

    m_dir.write("UserSettings.txt", "b\tmusic\t1\ngarbage\ni\tbest\t7");  // no final line break
    // The capture must be in place before the first settings() call, which creates the store. Two
    // lookups follow but the message is expected once, so a lookup must not parse the file again.
    vorn::test::LogCapture log;
    EXPECT_EQ(settings()->getInteger("best"), 7);
    EXPECT_TRUE(settings()->getBool("music"));
    EXPECT_EQ(log.count("user settings: 1 unreadable lines of " + m_dir.path() + "UserSettings.txt skipped"), 1u);
}

TEST_F(UserSettingsTest, FallbacksForMissingKeysAndOtherTypes) {
    settings()->setBool("flag", true);
    settings()->setInteger("count", 7);
    settings()->setNumber("ratio", -2.75);
    // A 64-bit integer ends near 9.2e18, and converting a larger double to one is undefined in
    // C++, so the getter has to test the range before it casts.
    settings()->setNumber("huge", 1e300);
    settings()->setString("seven", "7");
    UserSettings* s = settings();
    EXPECT_EQ(s->getBool("missing", true), true);
    EXPECT_EQ(s->getBool("count", true), true) << "an integer is no boolean";
    EXPECT_EQ(s->getInteger("missing", 5), 5);
    EXPECT_EQ(s->getInteger("ratio", 5), -2) << "a number is truncated toward zero";
    EXPECT_EQ(s->getInteger("huge", 5), 5) << "beyond any integer";
    EXPECT_EQ(s->getInteger("seven", 5), 5) << "a text is no number";
    EXPECT_EQ(s->getInteger("flag", 5), 5);
    EXPECT_EQ(s->getNumber("count", 1), 7.0) << "an integer reads as a number";
    EXPECT_EQ(s->getString("count", "none"), "none");
    s->removeKey("count");
    EXPECT_FALSE(s->hasKey("count"));
    s->setString("flag", "now a text");
    // The earlier value was true, so false here means the old boolean is gone and the fallback was
    // used.
    EXPECT_EQ(s->getBool("flag", false), false) << "a set replaces the type too";
}

TEST_F(UserSettingsTest, FlushWritesOnlyChangesAndKeepsThemOnFailure) {
    EXPECT_TRUE(settings()->flush()) << "nothing to write";
    EXPECT_EQ(m_dir.tree(), std::vector<std::string>{});

    // A writable directory that is not there yet: the write fails and the change stays.
    UserSettings::destroyInstance();
    FileUtils::getInstance()->setWritablePath(m_dir.path() + "later");
    settings()->setInteger("best", 2);
    // A failed flush must leave the change pending. Otherwise the second flush would find nothing
    // to write, return true and leave "best" out of the file.
    EXPECT_FALSE(settings()->flush());
    ASSERT_TRUE(FileUtils::createDirectories(m_dir.path() + "later"));
    EXPECT_TRUE(settings()->flush());
    EXPECT_EQ(reopened()->getInteger("best"), 2);

    UserSettings::destroyInstance();
    FileUtils::getInstance()->setWritablePath("");
    vorn::test::LogCapture log;
    settings()->setBool("kept", true);
    EXPECT_FALSE(settings()->flush());
    EXPECT_EQ(log.count("user settings: no writable directory, nothing is kept"), 1u);
}

// Another process writes and ends; this one reads what it left.
TEST_F(UserSettingsTest, ASecondProcessReadsWhatTheFirstFlushed) {
    ::testing::FLAGS_gtest_death_test_style = "fast";  // fork only: the child writes into this test's folder
    // After the fork the child's memory is its own, so its values can reach the parent through the
    // file alone. std::exit does not destroy the fixture object, so the folder stays for the
    // parent, and a failed flush shows as exit code 1.
    EXPECT_EXIT(
        {
            UserSettings::getInstance()->setString("player", "ada");
            UserSettings::getInstance()->setInteger("level", 3);
            std::exit(UserSettings::getInstance()->flush() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(settings()->getString("player"), "ada");
    EXPECT_EQ(settings()->getInteger("level"), 3);
}

// A kill at any step of a flush leaves the previous settings or the new ones, whole; a
// temporary file the kill left behind is cleared by the next run.
TEST_F(UserSettingsTest, AKillMidFlushLeavesTheOldOrTheNewSettingsWhole) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    settings()->setInteger("level", 1);
    settings()->setString("player", "old");
    ASSERT_TRUE(settings()->flush());
    const std::string before = file();

    struct Case {
        FileUtils::AtomicWriteStep step;
        const char* name;
        bool newSettings;
    };
    // Static, so the hook lambda can read it without a capture. The parent sets it before the fork
    // and the child inherits the value.
    static FileUtils::AtomicWriteStep s_killAt;
    const Case cases[] = {
        {FileUtils::AtomicWriteStep::kWritten, "after writing the temporary file", false},
        {FileUtils::AtomicWriteStep::kSynced, "after syncing it", false},
        {FileUtils::AtomicWriteStep::kRenamed, "after renaming it into place", true},
    };
    // The rename case has to stay last: it replaces the file, while the two before it expect the
    // old contents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_killAt = c.step;
        EXPECT_EXIT(
            {
                FileUtils::setAtomicWriteHook([](FileUtils::AtomicWriteStep step) {
                    // SIGKILL cannot be caught, so no destructor or exit handler gets to tidy up.
                    // If the step is never reported, the child reaches exit(0) and the signal
                    // check fails.
                    if (step == s_killAt) std::raise(SIGKILL);
                });
                UserSettings* s = UserSettings::getInstance();
                s->setInteger("level", 2);
                s->setString("player", std::string(100000, 'n'));  // more than one write's worth
                s->flush();
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        // The parent still holds its own earlier instance, so it must reopen to see the file. This
        // also has to precede the folder listing below, because clearing the leftover temporary
        // file is the next run's work.
        UserSettings* next = reopened();
        EXPECT_EQ(next->getInteger("level"), c.newSettings ? 2 : 1);
        EXPECT_EQ(next->getString("player").size(), c.newSettings ? 100000u : 3u);
        EXPECT_EQ(m_dir.tree(), std::vector<std::string>{"UserSettings.txt"}) << "no temporary file is left";
        if (c.newSettings) continue;
        EXPECT_EQ(file(), before);
    }
}

}  // namespace
