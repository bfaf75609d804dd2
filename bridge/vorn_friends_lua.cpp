#include "bridge/vorn_friends_lua.h"

#include <cstdint>
#include <string>

#include "bridge/java_call.h"
#include "bridge/platform_singleton.h"
#include "engine/script/script_engine.h"

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
    std::string x(suffix);
    return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

// Lua's conversions: a text argument that is neither a string nor a number is a null text.
const char* TextArg(lua_State* L, int i) { return lua_tostring(L, i); }
int IntArg(lua_State* L, int i) { return static_cast<int>(lua_tointeger(L, i)); }

int PushText(lua_State* L, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

int GetMarketName(lua_State* L) { return lua_pushstring(L, VornGetMarketName()), 1; }
int GetAppRevision(lua_State* L) { return lua_pushstring(L, VornGetAppRevision()), 1; }
int SetPlatformId(lua_State* L) { return VornSetPlatformId(TextArg(L, 1)), 0; }
int GetOSVersion(lua_State* L) { return PushText(L, VornGetOSVersion()); }
int GetDeviceModel(lua_State* L) { return PushText(L, VornGetDeviceModel()); }
int GetDeviceId(lua_State* L) { return PushText(L, VornGetDeviceId()); }
int GetCurrentAppVersion(lua_State* L) { return PushText(L, VornGetCurrentAppVersion()); }
int GetExternalStoragePath(lua_State* L) { return PushText(L, VornGetExternalStoragePath()); }
int PubLocalNoti(lua_State* L) { return VornPubLocalNoti(TextArg(L, 1), lua_tonumber(L, 2)), 0; }
int RemoveAllLocalNoti(lua_State*) { return VornRemoveAllLocalNoti(), 0; }
int GetTimeOfDay(lua_State* L) { return lua_pushnumber(L, VornGetTimeOfDay()), 1; }
int SelectPhoto(lua_State* L) { return VornSelectPhoto(IntArg(L, 1), IntArg(L, 2)), 0; }
int TakePhoto(lua_State* L) { return VornTakePhoto(IntArg(L, 1), IntArg(L, 2)), 0; }
int StartWebPage(lua_State* L) { return VornStartWebPage(TextArg(L, 1)), 0; }
int IsApplicationInstalled(lua_State* L) { return lua_pushboolean(L, VornIsApplicationInstalled(TextArg(L, 1))), 1; }
int LaunchAnotherApplication(lua_State* L) { return VornLaunchAnotherApplication(TextArg(L, 1)), 0; }
int OpenAppStore(lua_State* L) { return VornOpenAppStore(TextArg(L, 1), TextArg(L, 2)), 0; }
int SetAppId(lua_State* L) { return VornSetAppId(TextArg(L, 1)), 0; }
int PurchaseItem(lua_State* L) { return VornPurchaseItem(TextArg(L, 1), TextArg(L, 2)), 0; }
int PurchaseConfirm(lua_State* L) { return VornPurchaseConfirm(TextArg(L, 1)), 0; }
int GetSMSAvailability(lua_State* L) { return lua_pushboolean(L, VornGetSMSAvailability()), 1; }
int SendSMS(lua_State* L) { return VornSendSMS(TextArg(L, 1), TextArg(L, 2)), 0; }
int SendMMS(lua_State* L) {
    return lua_pushboolean(L, VornSendMMS(TextArg(L, 1), TextArg(L, 2), TextArg(L, 3), TextArg(L, 4))), 1;
}
int SendKakaoLink(lua_State* L) {
    return lua_pushboolean(L, VornSendKakaoLink(TextArg(L, 1), TextArg(L, 2), TextArg(L, 3))), 1;
}
int GetPackageName(lua_State* L) { return PushText(L, VornGetPackageName()); }
int AddImageToAlbum(lua_State* L) { return lua_pushboolean(L, VornAddImageToAlbum(TextArg(L, 1))), 1; }
int ExcludePathFromBackup(lua_State* L) { return VornExcludePathFromBackup(TextArg(L, 1)), 0; }
int GPSBeginSignIn(lua_State*) { return VornGooglePlayServicesBeginUserInitiatedSignIn(), 0; }
int GPSSetup(lua_State*) { return VornGooglePlayServicesSetup(), 0; }
int GPSAchievementsUnlock(lua_State* L) { return VornGooglePlayServicesAchievementsUnlock(TextArg(L, 1)), 0; }
int GPSDisplayAchievements(lua_State*) { return VornGooglePlayServicesDisplayAchievements(), 0; }
int GPSSignOut(lua_State*) { return VornGooglePlayServicesSignOut(), 0; }
int GPSIsSignedIn(lua_State* L) { return lua_pushboolean(L, VornGooglePlayServicesIsSingedIn()), 1; }
int GPSDisplayQuests(lua_State*) { return VornGooglePlayServicesDisplayQuests(), 0; }
int GPSProceedEvent(lua_State* L) { return VornGooglePlayServicesProceedEvent(TextArg(L, 1), IntArg(L, 2)), 0; }

const luaL_Reg kVornFriendsFunctions[] = {
    {"GetMarketName", GetMarketName},
    {"GetAppRevision", GetAppRevision},
    {"SetPlatformId", SetPlatformId},
    {"GetOSVersion", GetOSVersion},
    {"GetDeviceModel", GetDeviceModel},
    {"GetDeviceId", GetDeviceId},
    {"GetCurrentAppVersion", GetCurrentAppVersion},
    {"GetExternalStoragePath", GetExternalStoragePath},
    {"PubLocalNoti", PubLocalNoti},
    {"RemoveAllLocalNoti", RemoveAllLocalNoti},
    {"GetTimeOfDay", GetTimeOfDay},
    {"SelectPhoto", SelectPhoto},
    {"TakePhoto", TakePhoto},
    {"StartWebPage", StartWebPage},
    {"IsApplicationInstalled", IsApplicationInstalled},
    {"LaunchAnotherApplication", LaunchAnotherApplication},
    {"OpenAppStore", OpenAppStore},
    {"SetAppId", SetAppId},
    {"PurchaseItem", PurchaseItem},
    {"PurchaseConfirm", PurchaseConfirm},
    {"GetSMSAvailability", GetSMSAvailability},
    {"SendSMS", SendSMS},
    {"SendMMS", SendMMS},
    {"SendKakaoLink", SendKakaoLink},
    {"GetPackageName", GetPackageName},
    {"AddImageToAlbum", AddImageToAlbum},
    {"ExcludePathFromBackup", ExcludePathFromBackup},
    {"GooglePlayServicesBeginUserInitiatedSignIn", GPSBeginSignIn},
    {"GooglePlayServicesSetup", GPSSetup},
    {"GooglePlayServicesAchievementsUnlock", GPSAchievementsUnlock},
    {"GooglePlayServicesDisplayAchievements", GPSDisplayAchievements},
    {"GooglePlayServicesSignOut", GPSSignOut},
    {"GooglePlayServicesIsSingedIn", GPSIsSignedIn},
    {"GooglePlayServicesDisplayQuests", GPSDisplayQuests},
    {"GooglePlayServicesProceedEvent", GPSProceedEvent},
};

void SetFlag(lua_State* L, const char* name, bool value) {
    lua_pushboolean(L, value);
    lua_setfield(L, -2, name);
}

vorn::bridge::JavaSingleton& ADBrixSingleton() {
    static vorn::bridge::JavaSingleton s{"com/adbrix/ADBrix", "()Lcom/adbrix/ADBrix;"};
    return s;
}

int GetReferralKey(lua_State* L) {
    lua_pushnumber(L, ADBrixGetReferralKey());
    return 1;
}

}  // namespace

EditionFlags ComputeEditionFlags(const std::string& pkg, const std::string& os) {
    EditionFlags f{};
    f.kakao = EndsWith(pkg, "4kakao");
    f.line = EndsWith(pkg, "XKLNMARBLE");
    f.cn360 = EndsWith(pkg, "360");
    f.gsp = EndsWith(pkg, "gsp");
    f.vorn = !(f.kakao || f.line || f.cn360 || f.gsp);
    f.china = pkg.find("4china") != std::string::npos;
    f.android = os.rfind("Android", 0) == 0;
    f.iOS = os.rfind("iOS", 0) == 0;
    return f;
}

void VornFriendsLua::VornFriendsLuaInit(lua_State* L, lua_CFunction handler) {
    m_L = L;
    m_errorHandler = handler;
    ve::ScriptEngine* engine = ve::ScriptEngine::fromState(L);
    m_stateOfAnEngine = engine != nullptr;
    m_engine = engine ? engine->lifetime() : std::weak_ptr<ve::ScriptEngine* const>();
    lua_newtable(L);
    for (const luaL_Reg& r : kVornFriendsFunctions) {
        lua_pushcfunction(L, r.func);
        lua_setfield(L, -2, r.name);
    }
    const std::string packageName = VornGetPackageName();
    EditionFlags f = ComputeEditionFlags(packageName, VornGetOSVersion());
    SetFlag(L, "kakao", f.kakao);
    SetFlag(L, "line", f.line);
    SetFlag(L, "cn360", f.cn360);
    SetFlag(L, "gsp", f.gsp);
    SetFlag(L, "vorn", f.vorn);
    SetFlag(L, "china", f.china);
    SetFlag(L, "android", f.android);
    SetFlag(L, "iOS", f.iOS);
    SetFlag(L, "availableBackgroundTask", true);
    lua_setglobal(L, "VornFriends");
}

int VornFriendsLua::pcall(lua_State* L, int nargs, int nresults) {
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

lua_State* VornFriendsLua::ScriptState() {
    // After the engine was released (a failed script start, say) its state is closed.
    if (m_stateOfAnEngine && m_engine.expired()) m_L = nullptr;
    return m_L;
}

void VornFriendsLua::CallScript(const char* name, std::initializer_list<Arg> args) {
    lua_State* L = ScriptState();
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
    lua_settop(L, top);
}

void VornFriendsLua::OnSelectPhotoResult(bool ok) { CallScript("OnSelectPhotoResult", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnSendSMSResult(bool ok) { CallScript("OnSendSMSResult", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnSendMMSResult(bool ok) { CallScript("OnSendMMSResult", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnImageAddedToAlbum(bool ok) { CallScript("OnImageAddedToAlbum", {{Arg::Bool, ok, nullptr}}); }
void VornFriendsLua::OnGooglePlayServicesSignedIn(bool ok, const char* text) {
    CallScript("OnGooglePlayServicesSignedIn", {{Arg::Bool, ok, nullptr}, {Arg::Text, false, text}});
}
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

int32_t ADBrixGetReferralKey() {
    int64_t key = vorn::bridge::CallJava<int64_t>(ADBrixSingleton(), "getReferralKey");
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key) & 0xffffffffu));
}

void ADBrixLua::ADBrixLuaInit(lua_State* L, lua_CFunction handler) {
    m_L = L;
    m_errorHandler = handler;
    lua_newtable(L);
    lua_pushcfunction(L, GetReferralKey);
    lua_setfield(L, -2, "GetReferralKey");
    lua_setglobal(L, "ADBrix");
}
