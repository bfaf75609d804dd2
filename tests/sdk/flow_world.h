#pragma once
// SDK flows end to end: a script calls VornSDK, the SDK calls the desktop Java layer through
// JNI, Java posts to a vorn-devserver of the scenario's own, and the answers come back through
// NativeSupport.CallNative and the callback queue to the script, which writes what it sees to the
// event log with note(...). Every scenario starts from nothing: a new server (accounts from
// uid 10001 on), a new writable directory and preference store, a new Lua state.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

namespace vorn::test {

class SdkFlow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:  // scenario tables drive the fixture from outside
    static constexpr const char* kClientKey = "flow-client-key-3e1d";

    // Before start(): a device-profile key for this scenario (a -Dvorn.KEY system property).
    void profile(const char* key, const std::string& value);
    // The script starts the SDK (initSDK, then setTestMode). Production mode leaves test mode off
    // (60-hour push tokens, no debug lines) with the Java side pointed at the same server.
    enum class Mode { kTest, kProduction };
    void start(Mode mode = Mode::kTest);
    // Runs a chunk of the script, then drains the queue until `notes` more entries are logged.
    void lua(const std::string& chunk, size_t notes = 0);
    // Drains until the log has `count` entries; false after 10 s.
    bool waitNotes(size_t count);
    // A tostring() of a Lua expression.
    std::string eval(const std::string& expression);
    void note(const std::string& text) { log.push_back(text); }

    // Script steps most scenarios share; each logs one line.
    void loginAsGuest();  // "login ok UID"

    // Requests the server's API logged for an endpoint ("addtoken", "friend/get", "logout").
    size_t serverCalls(const std::string& endpoint) const;
    // Notes "server ENDPOINT: N".
    void noteServer(const std::string& endpoint);
    // Waits (bounded) until the endpoint has been called `count` times.
    bool waitForServer(const std::string& endpoint, size_t count);
    // Replaces the server's faults (the JSON of POST /_faults).
    void faults(const std::string& json);

    // Waits (bounded) for an SDK log line holding `text`, then notes "log: TEXT".
    void noteLogged(const std::string& text);
    // What Java does when it has a new push token: Vorn.addPushToken().
    void newPushToken();

    // The desktop preference store's value (as the SDK reads it, line breaks as "\n"); "<none>"
    // when absent.
    std::string preference(const char* key) const;
    // Puts a value into the store before the script runs, as an earlier run left it.
    void storePreference(const char* key, const std::string& value);
    void removePreference(const char* key);

    Log log;
    TempDir dir;
    DevServer server;
    std::string api;  // "http://127.0.0.1:PORT/api"
    lua_State* L = nullptr;

private:
    void settle();
    std::vector<std::string> m_properties;
};

using FlowScenario = Scenario<SdkFlow>;

// The tables' test (flow_world.cpp): runs the scenario, compares the log. Each table file
// instantiates it with its scenarios and scenarioName.
class FlowTable : public SdkFlow, public ::testing::WithParamInterface<FlowScenario> {};
std::string scenarioName(const ::testing::TestParamInfo<FlowScenario>& info);

}  // namespace vorn::test
