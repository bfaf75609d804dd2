/*
 * Checks how the patch scene hands over to the game and back, with each mode running in a Lua
 * state of its own. A test writes its scripts, boots, and then steps frames, since a scene change
 * takes effect on a frame and not inside the call that asks for it. When the patch script's Update
 * returns one, main.lua runs in a new state with a different set of globals. eval reads whichever
 * state is installed at that moment, so the checks depend on how many frames have run.
 */
#include <gtest/gtest.h>

#include "boot/patch_scene.h"
#include "engine/app/director.h"
#include "patch/vorn_patcher.h"
#include "tests/boot/boot_fixture.h"

namespace vorn::test {
namespace {

class PatchSceneTest : public BootTest {};

// main.lua marks game mode in its state.
const char* kMain = "IN_GAME = true";

struct UpdateCase {
    const char* update;
    bool starts;
};

class UpdateResult : public BootTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateResult, OnlyAResultThatConvertsToOneStartsTheGame) {
    // The second case, for example, becomes: function Update(dt) return '1' end.
    script("PatchScene", std::string("function Update(dt) ") + GetParam().update + " end");
    script("main", kMain);
    boot(3);
    // main.lua alone sets IN_GAME, so the patch state, which never sets it, reads as nil.
    EXPECT_EQ(eval("IN_GAME"), GetParam().starts ? "true" : "nil");
}

// Lua converts the string '1' to the number 1, so it starts the game, while the boolean true has
// no number value and does not. The empty body returns nothing, and the last case raises an error
// on the call.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateResult,
                         ::testing::Values(UpdateCase{"return 1", true}, UpdateCase{"return '1'", true},
                                           UpdateCase{"return 2", false}, UpdateCase{"return 0", false},
                                           UpdateCase{"return true", false}, UpdateCase{"return nil", false},
                                           UpdateCase{"", false}, UpdateCase{"error('x')", false}),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, which rules out the script text itself. The index counts
                             // from zero, so case1 is the string '1'.
                             return "case" + std::to_string(info.index);
                         });

TEST_F(PatchSceneTest, AMissingUpdateKeepsThePatchSceneGoing) {
    script("PatchScene", "-- no Update");
    script("main", kMain);
    boot(3);
    EXPECT_EQ(eval("IN_GAME"), "nil");
    // This function is bound in patch mode only, so finding it proves that the patch state is
    // still installed.
    EXPECT_EQ(eval("type(GetPatchProgress)"), "function");
    EXPECT_GE(m_log.count("lua dump:"), 1u) << "the failed call went through the error handler";
}

TEST_F(PatchSceneTest, EachModeHasItsOwnGlobals) {
    script("PatchScene", "function Update() return PATCH_DONE and 1 or 0 end");
    script("main", kMain);
    boot(1);
    // These four belong to game mode and must be absent here; the second half of the test expects
    // them as functions.
    for (const char* g : {"PacketEncrypt", "Patcher_GetMetadata", "Patcher_GetDataVersion", "GetGLExtensions"})
        EXPECT_EQ(eval(std::string("type(") + g + ")"), "nil") << g;
    for (const char* g : {"GetPatchProgress", "SwitchToPatchScene", "Patcher_GetVersionInfo", "UnzipFilesFromResource",
                          "Patcher_InvalidatePatch", "_ErrorHandler"})
        EXPECT_EQ(eval(std::string("type(") + g + ")"), "function") << g;
    EXPECT_EQ(eval("App.CanUseRelativeSize"), "true");
    for (const char* t : {"VornFriends", "ADBrix", "VornSDK", "fiverocks"})
        EXPECT_EQ(eval(std::string("type(") + t + ")"), "table") << t;

    // Setting the flag from outside makes the next Update return 1, so the test chooses the moment
    // of the switch.
    ASSERT_EQ(exec("PATCH_DONE = true"), "");
    frames(2);
    // Stops the test if the switch failed, since the checks below would otherwise read the patch
    // state.
    ASSERT_EQ(eval("IN_GAME"), "true");
    EXPECT_EQ(eval("type(GetPatchProgress)"), "nil");
    for (const char* g :
         {"PacketEncrypt", "Patcher_GetMetadata", "Patcher_GetDataVersion", "GetGLExtensions", "SwitchToPatchScene",
          "Patcher_GetVersionInfo", "UnzipFilesFromResource", "Patcher_InvalidatePatch"})
        EXPECT_EQ(eval(std::string("type(") + g + ")"), "function") << g;
    EXPECT_EQ(eval("App.CanUseRelativeSize"), "true");
    EXPECT_NE(eval("GetGLExtensions()").find("GL_OES_framebuffer_object"), std::string::npos);
    EXPECT_EQ(eval("select(2, PacketEncrypt(5, ''))"), "");

    // Bad arguments give no values, and raise nothing.
    for (const char* call : {"Patcher_GetMetadata()", "Patcher_GetMetadata(5)", "Patcher_GetMetadata('x', {})",
                             "Patcher_GetMetadata('no-such-file.txt')", "PacketEncrypt('key', 'x')", "PacketEncrypt(5)",
                             "UnzipFilesFromResource()"})
        EXPECT_EQ(eval(std::string("select('#', ") + call + ")"), "0") << call;
}

TEST_F(PatchSceneTest, VersionInfoGivesNoValueBeforeTheServerAnswered) {
    script("PatchScene", "function Update() return 0 end");
    boot(1);
    // select with '#' counts the returned values, which tells no value (0) from a single nil (1).
    EXPECT_EQ(eval("select('#', Patcher_GetVersionInfo())"), "0");
    EXPECT_EQ(eval("select('#', GetPatchProgress())"), "2");
}

TEST_F(PatchSceneTest, UnzipFilesFromResourceTakesNumbersAsNamesAndIgnoresOtherTypes) {
    m_package.write("123--4", "packaged");
    m_package.write("456--2", "also packaged");
    script("PatchScene", "function Update() return 0 end");
    boot(1);
    // Lets the patch thread finish before the calls below work on the patch folder.
    VornPatcher::GetInstance()->WaitForPatchThread();
    EXPECT_EQ(eval("select('#', UnzipFilesFromResource({}))"), "0");
    // The number 456 is taken as the name '456' and finds the packaged file 456--2, so one file is
    // copied.
    EXPECT_EQ(eval("UnzipFilesFromResource(456)"), "1");
    EXPECT_EQ(readText(m_writable.path() + "patch/456--2"), "also packaged");
    // The number 1 counts as true in a Lua condition, so a plain truth test on the argument would
    // wrongly match 123--4 here.
    EXPECT_EQ(eval("UnzipFilesFromResource(12, 1)"), "0") << "only the boolean true asks for a prefix match";
    EXPECT_EQ(eval("UnzipFilesFromResource(12, true)"), "1");
    EXPECT_EQ(readText(m_writable.path() + "patch/123--4"), "packaged");
    // Depends on the prefix call above, which already copied 123--4 into the patch folder.
    EXPECT_EQ(eval("UnzipFilesFromResource('123')"), "0") << "already a patched copy";
}

// Kept outside Lua so that the count outlives the state whose closing it observes.
int g_collected = 0;
int CountCollected(lua_State*) {
    ++g_collected;
    return 0;
}
void OpenSentinel(lua_State* L) {
    lua_pushcfunction(L, &CountCollected);
    lua_setglobal(L, "SENTINEL_COLLECTED");
}

TEST_F(PatchSceneTest, SwitchingBackReleasesTheGameState) {
    // The flag is static so that repeating the test in one process does not register the binding
    // twice. Registration comes before boot so that the states made from then on have the function
    // main.lua's finalizer calls.
    static bool added = false;
    if (!added) ve::ScriptEngine::addBindings(&OpenSentinel);
    added = true;
    g_collected = 0;
    script("PatchScene", "function Update() return START and 1 or 0 end");
    // Lua 5.1 runs __gc for userdata but not for tables, hence newproxy. The global KEEP holds the
    // proxy, so an ordinary collection cannot take it and the counter moves only when the whole
    // state is closed.
    script("main",
           "local p = newproxy(true) getmetatable(p).__gc = function() SENTINEL_COLLECTED() end KEEP = p "
           "function Update() return 0 end");
    boot(1);
    ASSERT_EQ(exec("START = true"), "");
    frames(1);
    ASSERT_EQ(eval("type(KEEP)"), "userdata");
    ve::ScriptEngine* gameEngine = engine();
    // The call runs inside the game state, so closing that state at once would destroy it under
    // the running script.
    ASSERT_EQ(exec("SwitchToPatchScene()"), "");
    EXPECT_EQ(engine(), gameEngine) << "released only when the new engine is installed";
    EXPECT_EQ(g_collected, 0);
    frames(1);  // the new patch scene enters: a fresh patch-mode state
    EXPECT_EQ(g_collected, 1);
    EXPECT_EQ(eval("type(GetPatchProgress)"), "function");
    EXPECT_EQ(eval("type(KEEP)"), "nil");
}

TEST_F(PatchSceneTest, AFailingPatchScriptLeavesNoEngineAndRetriesOnANewScene) {
    script("PatchScene", "error('broken patch script')");
    boot(1);
    EXPECT_EQ(engine(), nullptr);
    // One box for each failed run of the script: the first here, and a second after the next frame
    // because the script is still broken.
    EXPECT_EQ(messageBoxes().size(), 1u);
    frames(1);  // the restart asked for by the error handler
    EXPECT_EQ(messageBoxes().size(), 2u) << "the new scene ran the script again";
}

}  // namespace
}  // namespace vorn::test
