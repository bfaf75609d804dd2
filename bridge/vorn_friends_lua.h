#pragma once
#include <lua.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "bridge/vorn_friends.h"

namespace ve {
class ScriptEngine;
}

// The platform bridge for scripts: builds the "VornFriends" table in a Lua state and calls
// its script callbacks when the bridge's results arrive (on the GL thread). A state owned by
// a script engine is used only while that engine lives: later results are dropped.
class VornFriendsLua : public VornFriendsCallback {
public:
    void VornFriendsLuaInit(lua_State* L, lua_CFunction handler);
    // The state the callbacks run in; null before the first table or once its engine is gone.
    lua_State* ScriptState();

    void OnSelectPhotoResult(bool ok) override;
    void OnSendSMSResult(bool ok) override;
    void OnSendMMSResult(bool ok) override;
    void OnImageAddedToAlbum(bool ok) override;
    void OnGooglePlayServicesSignedIn(bool signedIn, const char* text) override;
    virtual void OnPurchaseItemResult(bool ok, const char* text);
    virtual void OnPurchaseItemResultGoogleApple(bool ok, const char* a, const char* b);
    virtual void OnProductList(const char* text);

    // Calls the function below its nargs arguments with the message handler.
    int pcall(lua_State* L, int nargs, int nresults);

protected:
    lua_State* m_L = nullptr;
    lua_CFunction m_errorHandler = nullptr;

private:
    // Set when m_L belongs to a script engine; expires with it.
    std::weak_ptr<ve::ScriptEngine* const> m_engine;
    bool m_stateOfAnEngine = false;

    struct Arg {
        enum Kind { Bool, Text } kind;
        bool b;
        const char* text;
    };
    void CallScript(const char* name, std::initializer_list<Arg> args);
};

// The analytics bridge has no results for scripts; it only holds the state for its table.
class ADBrixCallback {
public:
    virtual ~ADBrixCallback() = default;
};

class ADBrixLua : public ADBrixCallback {
public:
    void ADBrixLuaInit(lua_State* L, lua_CFunction handler);

protected:
    lua_State* m_L = nullptr;
    lua_CFunction m_errorHandler = nullptr;
};

void ADBrixInit(ADBrixCallback* cb);
bool ADBrixInit();
int32_t ADBrixGetReferralKey();

// Edition flags of the "VornFriends" table, from the package name and the OS version text.
struct EditionFlags {
    bool kakao, line, cn360, gsp, vorn, china, android, iOS;
};
EditionFlags ComputeEditionFlags(const std::string& packageName, const std::string& osVersion);
