/*
 * Connects the platform bridge to Lua in both directions. Set-up publishes the C++ functions and a
 * set of edition flags in the global table VornFriends, with the flags worked out once from the
 * package name and OS text. In the other direction, each On... method passes its values to
 * CallScript, which looks up a function of the same name in that table and runs it under the
 * stored error handler. Set-up must come first, because it stores the Lua state these calls use. A
 * smaller ADBrix part follows the same pattern with its own Java singleton.
 */
#include "bridge/vorn_friends_lua.h"

#include <cstdint>
#include <string>

#include "bridge/java_call.h"
#include "bridge/platform_singleton.h"
#include "engine/script/functions.h"
#include "engine/script/script_engine.h"

namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(const std::string& s, const char* suffix) {
    std::string x(suffix);
    return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

vorn::bridge::JavaSingleton& ADBrixSingleton() {
    static vorn::bridge::JavaSingleton s{"com/adbrix/ADBrix", "()Lcom/adbrix/ADBrix;"};
    return s;
}

}  // namespace

// Four flags come from the end of the package name: "com.example.game4kakao" sets kakao and leaves
// vorn false. The comparison is case-sensitive.
EditionFlags ComputeEditionFlags(const std::string& pkg, const std::string& os) {
    EditionFlags f{};
    f.kakao = EndsWith(pkg, "4kakao");
    f.line = EndsWith(pkg, "XKLNMARBLE");
    f.cn360 = EndsWith(pkg, "360");
    f.gsp = EndsWith(pkg, "gsp");
    // The fallback edition: true exactly when none of the four suffixes matched, which includes an
    // empty package name.
    f.vorn = !(f.kakao || f.line || f.cn360 || f.gsp);
    // Searched anywhere in the name and independent of the suffixes, so china can be true together
    // with any edition.
    f.china = pkg.find("4china") != std::string::npos;
    // rfind with position 0 can match only at the start, making this a prefix test that does not
    // scan the whole text.
    f.android = os.rfind("Android", 0) == 0;
    f.iOS = os.rfind("iOS", 0) == 0;
    return f;
}

void VornFriendsLua::VornFriendsLuaInit(lua_State* L, lua_CFunction handler) {
    m_L = L;
    m_errorHandler = handler;
    ve::ScriptEngine* engine = ve::ScriptEngine::fromState(L);
    m_stateOfAnEngine = engine != nullptr;
    // Only a weak reference is kept, so this object notices the engine's end without prolonging
    // its life.
    m_engine = engine ? engine->lifetime() : std::weak_ptr<ve::ScriptEngine* const>();
    const std::string packageName = VornGetPackageName();
    // The flags are copied into the table as plain values, so they stay as they are now until
    // set-up runs again.
    EditionFlags f = ComputeEditionFlags(packageName, VornGetOSVersion());
    // Lua's conversions: a text that is neither a string nor a number arrives as a null text
    // (a null Java string), a number that is not convertible as 0.
    ve::lua::Functions::globalTable(L, "VornFriends", ve::lua::Arguments::kLenient)
        .function<&VornGetMarketName>("GetMarketName")
        .function<&VornGetAppRevision>("GetAppRevision")
        .function<&VornSetPlatformId>("SetPlatformId")
        .function<&VornGetOSVersion>("GetOSVersion")
        .function<&VornGetDeviceModel>("GetDeviceModel")
        .function<&VornGetDeviceId>("GetDeviceId")
        .function<&VornGetCurrentAppVersion>("GetCurrentAppVersion")
        .function<&VornGetExternalStoragePath>("GetExternalStoragePath")
        .function<&VornPubLocalNoti>("PubLocalNoti")
        .function<&VornRemoveAllLocalNoti>("RemoveAllLocalNoti")
        .function<&VornGetTimeOfDay>("GetTimeOfDay")
        .function<&VornSelectPhoto>("SelectPhoto")
        .function<&VornTakePhoto>("TakePhoto")
        .function<&VornStartWebPage>("StartWebPage")
        .function<&VornIsApplicationInstalled>("IsApplicationInstalled")
        .function<&VornLaunchAnotherApplication>("LaunchAnotherApplication")
        .function<&VornOpenAppStore>("OpenAppStore")
        .function<&VornSetAppId>("SetAppId")
        .function<&VornPurchaseItem>("PurchaseItem")
        .function<&VornPurchaseConfirm>("PurchaseConfirm")
        .function<&VornGetSMSAvailability>("GetSMSAvailability")
        .function<&VornSendSMS>("SendSMS")
        .function<&VornSendMMS>("SendMMS")
        .function<&VornSendKakaoLink>("SendKakaoLink")
        .function<&VornGetPackageName>("GetPackageName")
        .function<&VornAddImageToAlbum>("AddImageToAlbum")
        .function<&VornExcludePathFromBackup>("ExcludePathFromBackup")
        .function<&VornGooglePlayServicesBeginUserInitiatedSignIn>("GooglePlayServicesBeginUserInitiatedSignIn")
        .function<&VornGooglePlayServicesSetup>("GooglePlayServicesSetup")
        .function<&VornGooglePlayServicesAchievementsUnlock>("GooglePlayServicesAchievementsUnlock")
        .function<&VornGooglePlayServicesDisplayAchievements>("GooglePlayServicesDisplayAchievements")
        .function<&VornGooglePlayServicesSignOut>("GooglePlayServicesSignOut")
        .function<&VornGooglePlayServicesIsSingedIn>("GooglePlayServicesIsSingedIn")
        .function<&VornGooglePlayServicesDisplayQuests>("GooglePlayServicesDisplayQuests")
        .function<&VornGooglePlayServicesProceedEvent>("GooglePlayServicesProceedEvent")
        .value("kakao", f.kakao)
        .value("line", f.line)
        .value("cn360", f.cn360)
        .value("gsp", f.gsp)
        .value("vorn", f.vorn)
        .value("china", f.china)
        .value("android", f.android)
        .value("iOS", f.iOS)
        .value("availableBackgroundTask", true);
}

int VornFriendsLua::pcall(lua_State* L, int nargs, int nresults) {
    // With top 7 and 2 arguments the function is at 5. The handler is inserted there and moves the
    // function to 6; after the call, removing index 5 leaves just the results or the error value.
    int base = lua_gettop(L) - nargs;  // the function's index
    if (m_errorHandler) {
        lua_pushcfunction(L, m_errorHandler);
        lua_insert(L, base);
        int status = lua_pcall(L, nargs, nresults, base);
        lua_remove(L, base);
        return status;
    }
    return lua_pcall(L, nargs, nresults, 0);
}

// Once cleared, the state stays null until the next set-up. A state without an engine is not
// tracked, so its owner must keep it open.
lua_State* VornFriendsLua::ScriptState() {
    // After the engine was released (a failed script start, say) its state is closed.
    if (m_stateOfAnEngine && m_engine.expired()) m_L = nullptr;
    return m_L;
}

void VornFriendsLua::CallScript(const char* name, std::initializer_list<Arg> args) {
    lua_State* L = ScriptState();
    // Table, function, handler and arguments need three slots plus the arguments; with 3 arguments
    // 7 are requested and 6 used.
    if (!L || !lua_checkstack(L, static_cast<int>(args.size()) + 4)) return;
    int top = lua_gettop(L);
    lua_getglobal(L, "VornFriends");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        if (lua_isfunction(L, -1)) {
            for (const Arg& a : args) {
                if (a.kind == Arg::Bool)
                    lua_pushboolean(L, a.b);
                else if (a.text && *a.text)
                    lua_pushstring(L, a.text);
                else
                    lua_pushnil(L);  // null and empty texts arrive as nil
            }
            pcall(L, static_cast<int>(args.size()), 0);
        }
    }
    // Restores the caller's stack on every path, including a missing table or function and an
    // error value left by pcall, whose status is ignored.
    lua_settop(L, top);
}

void VornFriendsLua::OnSelectPhotoResult(bool ok) { CallScript("OnSelectPhotoResult", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnSendSMSResult(bool ok) { CallScript("OnSendSMSResult", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnSendMMSResult(bool ok) { CallScript("OnSendMMSResult", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnImageAddedToAlbum(bool ok) { CallScript("OnImageAddedToAlbum", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnGooglePlayServicesSignedIn(bool ok, const char* text) {
    CallScript("OnGooglePlayServicesSignedIn", {{Arg::Bool, ok, nullptr}, {Arg::Text, false, text}});
}
// This and the three methods after it are not declared in VornFriendsCallback, so they are called
// on this class itself.
void VornFriendsLua::OnPurchaseItemResult(bool ok, const char* text) {
    CallScript("OnPurchaseItemResult", {{Arg::Bool, ok, nullptr}, {Arg::Text, false, text}});
}
void VornFriendsLua::OnPurchaseItemResultGoogleApple(bool ok, const char* a, const char* b) {
    CallScript("OnPurchaseItemResultGoogleApple",
               {{Arg::Bool, ok, nullptr}, {Arg::Text, false, a}, {Arg::Text, false, b}});
}
void VornFriendsLua::OnProductList(const char* text) { CallScript("OnProductList", {{Arg::Text, false, text}}); }

void ADBrixInit(ADBrixCallback* cb) { vorn::bridge::CreateCallbackCarrier("com/adbrix/ADBrixInterfaceForCpp", cb); }

bool ADBrixInit() { return true; }

// Keeps the low 32 bits of Java's long: 4294967301 becomes 5, and 4294967295 becomes -1.
int32_t ADBrixGetReferralKey() {
    int64_t key = vorn::bridge::CallJava<int64_t>(ADBrixSingleton(), "getReferralKey");
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key) & 0xffffffffu));
}

// Publishes the key function in its own global table, ADBrix. The Java call happens when a script
// calls GetReferralKey, not during set-up.
void ADBrixLua::ADBrixLuaInit(lua_State* L, lua_CFunction handler) {
    m_L = L;
    m_errorHandler = handler;
    ve::lua::Functions::globalTable(L, "ADBrix").function<&ADBrixGetReferralKey>("GetReferralKey");
}
