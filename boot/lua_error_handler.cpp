/*
 * Handles an error raised by the scripts from its text to the restart. LuaErrorHandler turns the
 * error into text and hands it to ReportScriptError, which takes it off the stack, uploads a
 * report if that text is new, logs it, shows the notice and asks for a new patch scene. The set of
 * sent texts belongs to the process and not to a script engine, so it outlasts the restarts.
 */
#include "boot/lua_error_handler.h"

#include <cstdio>

#include "boot/patch_scene.h"
#include "bridge/vorn_friends.h"
#include "bridge/vorn_friends_lua.h"
#include "engine/app/application.h"
#include "engine/app/host_api.h"
#include "engine/base/log.h"
#include "engine/script/script_engine.h"
#include "patch/report_upload.h"
#include "patch/vorn_patcher.h"
#include "platform/app_settings.h"
#include "vorn/build_settings.h"

namespace {

std::set<std::string>& sentDumps() {
    static std::set<std::string> s;
    return s;
}

// One formatted line of the report, cut at 1023 bytes like the server expects.
std::string Line(const char* format, const std::string& value) {
    // The label and the line break count towards the limit too; snprintf uses the last byte for
    // the terminating zero.
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, value.c_str());
    return buf;
}

}  // namespace

const std::set<std::string>& SentDumps() { return sentDumps(); }

ScriptErrorNotice NoticeForLanguage(const std::string& code) {
    if (code == "jp") return {"予期しないエラーが発生しました。\nタイトル画面に戻ります。", "お知らせ"};
    if (code == "cn" || code == "tw") return {"遊戲數據有差錯，返回到首頁", "系統公告"};
    if (code == "kr") return {"예상치 못한 오류가 발생하였습니다.\n초기 화면으로 돌아갑니다.", "알림"};
    return {"Error has occurred.\nRestarting the game.", "Notice"};
}

std::string BuildScriptErrorReport(const std::string& error) {
    std::string deviceId = VornGetDeviceId();
    std::string report;
    report += Line("data: %s\n", VornPatcher::GetInstance()->GetDataVersion());
    report += Line("app: %s\n", vorn::settings::kAppRevision);
    report += Line("os: %s\n", VornGetOSVersion());
    report += Line("machine: %s\n", VornGetDeviceModel());
    report += Line("uid: %s\n", VornGetPlatformId());
    report += Line("deviceid: %s\n", deviceId.empty() ? std::string("null") : deviceId);
    // Appended without Line, so a long traceback is not cut.
    report += "error: ";
    report += error;
    return report;
}

void ReportScriptError(lua_State* L) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied before the pop, after which Lua may free the text; the explicit length keeps embedded
    // zero bytes.
    std::string error(text ? text : "", text ? length : 0);
    lua_pop(L, 1);
    // The LINE edition sends no dumps; the notice and the restart happen all the same.
    if (!sentDumps().count(error) && !ComputeEditionFlags(VornGetPackageName(), std::string()).line) {
        PostReport(vorn::DeriveReportUrl(vorn::GetVersionServerUrl(), "luadump.php"), BuildScriptErrorReport(error));
        // Recorded without looking at the outcome of the post, so the same text is not sent again.
        sentDumps().insert(error);
    }
    ve::logText("lua dump:\n" + error);
    ve::hostNoteScriptError(error);
    ScriptErrorNotice notice = NoticeForLanguage(ve::Application::languageCode());
    ve::messageBox(notice.message, notice.title);
    if (!ve::hostHoldsScriptRestart()) RestartScripts();
}

void RestartScripts() {
    // A game failing as it starts comes straight back here: its restarts do not ask the version
    // server again and again.
    VornPatcher::GetInstance()->ReuseRecentVersionAnswer();
    // The failing script is still on the call stack here; its engine is replaced later, when the
    // new scene enters.
    PatchScene::Start(true);
}

int LuaErrorHandler(lua_State* L) {
    ve::ScriptEngine::errorToText(L);
    if (lua_isstring(L, -1))
        ReportScriptError(L);
    else
        lua_pop(L, 1);
    // Either branch has taken the error off the stack, so the protected call's caller gets nil as
    // its error value.
    return 0;
}
