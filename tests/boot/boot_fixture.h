#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boot/game_app.h"
#include "engine/script/script_engine.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace vorn::test {

// The patch scene on a real GL context with a content package made by the test. The
// version server points at a closed loopback port unless a test sets it, so the patch
// thread fails fast with "download error".
class BootTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a script into the package (name without ".lua").
    void script(const std::string& name, const std::string& source);
    // PatchScene::Start(false), then n frames.
    void boot(int frames = 1);
    void frames(int n);
    ve::ScriptEngine* engine() const;
    // Evaluates an expression in the installed engine, as text ("nil" for nil, "<no engine>").
    std::string eval(const std::string& expression);
    // Runs statements in the installed engine; the error text or "".
    std::string exec(const std::string& statements);
    std::vector<std::pair<std::string, std::string>> messageBoxes() const { return m_boxes; }

    std::unique_ptr<GameApp> m_app;
    TempDir m_package;
    TempDir m_writable;
    LogCapture m_log;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

}  // namespace vorn::test
