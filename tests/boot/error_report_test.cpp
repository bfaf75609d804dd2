/*
 * Checks what happens when a script fails during boot: the notice shown, the dump uploaded and the
 * scene restarted, plus how report addresses are built. The fixture runs a loopback server that
 * collects the uploaded bodies. Each ScriptErrors test writes a PatchScene script whose Update
 * raises an error, steps frames, then looks at the captured boxes, dumps or log.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "boot/lua_error_handler.h"
#include "engine/app/application.h"
#include "platform/app_settings.h"
#include "tests/boot/boot_fixture.h"
#include "tests/support/http_server.h"

namespace vorn::test {
namespace {

class ScriptErrors : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        m_server.routes().Post("/luadump.php", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's side while the test reads from its own thread,
            // hence the lock here and the copy made in dumps().
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dumps.push_back(req.body);
            res.set_content("ok", "text/plain");
        });
        // Has to follow BootTest::SetUp, which sets the closed port. The dump address is derived
        // from this one, so uploads reach the route above.
        vorn::SetVersionServerUrl(m_server.start() + "version.php?x=1");
    }
    void TearDown() override {
        m_server.stop();  // its handlers write the members below
        // The language code is static and would otherwise carry over into the next test.
        ve::Application::setCurrentLanguageCode("");
        BootTest::TearDown();
    }
    std::vector<std::string> dumps() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dumps;
    }

    LoopbackServer m_server;
    std::mutex m_mutex;
    std::vector<std::string> m_dumps;
};

TEST_F(ScriptErrors, TheNoticeFollowsTheLanguage) {
    struct Case {
        const char* code;
        const char* title;
        const char* message;
    };
    // "de" has no text of its own and shows the English fallback; "cn" and "tw" share one text.
    const Case cases[] = {
        {"jp", "お知らせ", "予期しないエラーが発生しました。\nタイトル画面に戻ります。"},
        {"cn", "系統公告", "遊戲數據有差錯，返回到首頁"},
        {"tw", "系統公告", "遊戲數據有差錯，返回到首頁"},
        {"kr", "알림", "예상치 못한 오류가 발생하였습니다.\n초기 화면으로 돌아갑니다."},
        {"en", "Notice", "Error has occurred.\nRestarting the game."},
        {"de", "Notice", "Error has occurred.\nRestarting the game."},
    };
    script("PatchScene", "function Update() error('update failed') end");
    boot(1);
    for (const Case& c : cases) {
        ve::Application::setCurrentLanguageCode(c.code);
        // Emptied after the language changes, so entry 0 below belongs to this case and not to the
        // previous one.
        m_boxes.clear();
        frames(2);  // an Update error, then the restarted scene's first Update error
        ASSERT_FALSE(messageBoxes().empty()) << c.code;
        EXPECT_EQ(messageBoxes()[0].first, c.title) << c.code;
        EXPECT_EQ(messageBoxes()[0].second, c.message) << c.code;
    }
}

TEST_F(ScriptErrors, EachDistinctErrorIsUploadedOnceAndRestartsEveryTime) {
    script("PatchScene", "function Update() error('same failure') end");
    boot(4);
    EXPECT_GE(messageBoxes().size(), 3u) << "a notice and a restart for every error";
    auto sent = dumps();
    ASSERT_EQ(sent.size(), 1u);
    // Searching with rfind from position 0 can match only at the start, so the check below fixes
    // the order and content of all the leading fields.
    const std::string& body = sent[0];
    // Device facts come from the bridge; without a Java side they are empty, the device id "null".
    EXPECT_EQ(body.rfind("data: \napp: 68932\nos: \nmachine: \nuid: \ndeviceid: null\nerror: ", 0), 0u) << body;
    EXPECT_NE(body.find("same failure"), std::string::npos);
    EXPECT_NE(body.find("stack traceback:"), std::string::npos);
    // Repeats are still written to the log each time; only the upload is limited to one.
    EXPECT_GE(m_log.count("lua dump:\n"), 3u);

    // The running scene picks up the new source because each error restarts it. A different
    // message makes a second dump.
    script("PatchScene", "function Update() error('another failure') end");
    frames(2);
    EXPECT_EQ(dumps().size(), 2u);
}

TEST_F(ScriptErrors, ANonStringErrorObjectIsReportedAsText) {
    // The raised value is a table with no text of its own, so the report has to carry a
    // substitute.
    script("PatchScene", "function Update() error({}) end");
    boot(2);
    ASSERT_FALSE(dumps().empty());
    EXPECT_NE(dumps()[0].find("(error object is not a string)"), std::string::npos);
}

TEST(ReportUrls, DeriveFromTheVersionUrl) {
    // Everything from "version.php" on is replaced, the query included.
    EXPECT_EQ(vorn::DeriveReportUrl("http://h/a/version.php?mkt=1", "luadump.php"), "http://h/a/luadump.php");
    // The cut is made at the first "version.php", not the last.
    EXPECT_EQ(vorn::DeriveReportUrl("http://h/version.php/version.php", "logreport.php"), "http://h/logreport.php");
    // Without "version.php" the address comes back unchanged.
    EXPECT_EQ(vorn::DeriveReportUrl("http://h/other", "luadump.php"), "http://h/other");
    // The full result would be 9 + 300 + 11 = 320 characters; it is cut to 255.
    EXPECT_EQ(vorn::DeriveReportUrl("http://h/" + std::string(300, 'x') + "version.php", "luadump.php").size(), 255u);
}

}  // namespace
}  // namespace vorn::test
