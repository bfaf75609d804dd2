#pragma once
#include <set>
#include <string>

#include "engine/script/lua.h"

// The message handler of every protected call into the scripts: turns the error into text
// with the traceback, reports it once per distinct message, shows the player a notice and
// restarts the scripts from the patch scene.
int LuaErrorHandler(lua_State* L);
// The error text on top of the stack (popped).
void ReportScriptError(lua_State* L);
// The restart a script error starts: a new patch scene replaces the running one at the next
// frame (a recent answer of the version server is used again). A runner watching the package
// holds it after an error and calls it on the next save.
void RestartScripts();

// The notice for a device language code ("jp", "cn", "tw", "kr"; anything else: English).
struct ScriptErrorNotice {
    const char* message;
    const char* title;
};
ScriptErrorNotice NoticeForLanguage(const std::string& code);

// The dump report body for one error text.
std::string BuildScriptErrorReport(const std::string& error);

// Error texts already uploaded in this process (it only grows).
const std::set<std::string>& SentDumps();
