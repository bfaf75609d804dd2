// Without the Java side the bridge answers its defaults, silently. Each edition runs in a
// child process of this test (a process has one VM, and the bridge keeps the class and the
// singleton it found): the child makes every call of the table and prints the results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>

#include <climits>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/vorn_friends.h"
#include "bridge/vorn_friends_lua.h"
#include "jni/jni_support.h"
#include "tests/bridge/bridge_call_table.h"
#include "tests/support/child_process.h"
#include "tests/support/jvm.h"
#include "tests/support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr const char* kChildFlag = "--bridge-defaults-child";

// In the child: one line per row, "ROW<TAB>result", then the script table's view.
int RunChild(const std::string& classPath) {
    std::vector<std::string> entries;
    if (!classPath.empty()) entries.push_back(classPath);
    if (!startTestJvm(entries)) return 3;
    vorn::jni::setJavaVM(testJvm());
    const auto& rows = BridgeCalls();
    for (size_t i = 0; i < rows.size(); ++i) std::printf("%zu\t%s\n", i, rows[i].run().c_str());

    std::printf("referral\t%d\n", ADBrixGetReferralKey());
    VornFriendsCallback* none = nullptr;
    VornFriendsInit(none);  // no interface class or no constructor: nothing happens
    ADBrixInit(static_cast<ADBrixCallback*>(nullptr));

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    VornFriendsLua bridge;
    bridge.VornFriendsLuaInit(L, nullptr);
    luaL_dostring(L,
                  "local t = {} "
                  "for _, k in ipairs({'kakao', 'line', 'cn360', 'gsp', 'vorn', 'china', 'android', 'iOS'}) do "
                  "  if VornFriends[k] then t[#t + 1] = k end "
                  "end "
                  "return table.concat(t, ' ') .. ' / ' .. VornFriends.GetDeviceId() .. '|' .. "
                  "tostring(VornFriends.GetSMSAvailability())");
    std::printf("script\t%s\n", lua_tostring(L, -1));
    lua_close(L);
    std::fflush(stdout);
    return 0;
}

std::string SelfPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct Edition {
    const char* name;
    const char* classPath;  // the only entry of the child's class path; "": an empty directory
};

void PrintTo(const Edition& e, std::ostream* os) { *os << e.name; }

class MissingJavaSide : public ::testing::TestWithParam<Edition> {};

TEST_P(MissingJavaSide, EveryCallAnswersItsDefaultAndNothingIsLogged) {
    TempDir empty;
    std::string classPath = *GetParam().classPath ? GetParam().classPath : empty.path();
    ToolRun child = RunTool({SelfPath(), kChildFlag, classPath});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    std::map<std::string, std::string> results;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) results[line.substr(0, tab)] = line.substr(tab + 1);
    }
    const auto& rows = BridgeCalls();
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(results[std::to_string(i)], rows[i].fallback) << rows[i].call;
    EXPECT_EQ(results["referral"], "0");
    EXPECT_EQ(results["script"], "vorn / |false") << "edition flags of an empty package name and OS text";
    // A missing class or method is no error worth a stack trace (a sanitizer's summary may follow).
    for (const char* trace : {"Exception", "Error", "java.lang"})
        EXPECT_EQ(child.err.find(trace), std::string::npos) << child.err;
}

INSTANTIATE_TEST_SUITE_P(Editions, MissingJavaSide,
                         ::testing::Values(Edition{"NoClass", ""}, Edition{"NoInstance", VORN_BRIDGE_NULL_INSTANCE},
                                           Edition{"NoMethods", VORN_BRIDGE_NO_METHODS}),
                         [](const ::testing::TestParamInfo<Edition>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::test

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == vorn::test::kChildFlag) return vorn::test::RunChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
