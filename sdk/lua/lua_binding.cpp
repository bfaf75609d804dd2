/*
 * Keeps Lua functions alive under integer ids in a registry table, and converts JSON and account
 * records between Lua values and C++ ones. A function passed as a callback gets its id here; the
 * callable that the header builds carries the id into the SDK and later uses it to find the
 * function again. Tables coming from scripts are flattened to text members, while JSON going to
 * scripts keeps its nesting. The conversions work directly on the Lua stack, so each path through
 * them removes its own temporaries.
 */
#include "sdk/lua/lua_binding.h"

#include "sdk/platform_dependencies.h"
#include "sdk/sdk_util.h"

namespace LuaBinding {

const char kRefIdTableName[] = "vornlua_refid_function_mapping";
const char kInt64MetatableName[] = "vorn_int64_lua_metatable";
int s_lastRefId = 0;

// Returning no result makes a failed lua_pcall leave nil as its error value, which LuaCaller then
// drops with lua_settop, so an error in a callback ends silently.
int NoopErrorHandler(lua_State*) { return 0; }

LuaCallbackWatch::~LuaCallbackWatch() {
    // Only the handle is copied here (any thread); the set is looked at on the game thread.
    std::shared_ptr<LuaValueSetBase*> handle = std::move(m_handle);
    VornSDK::pushCallback([handle] {
        // Whether the set still lives is asked when the queue runs: a callback that ran has
        // released it and emptied the handle. If none ran, the count is still 1 after the call's
        // own release, and only dispose frees the set.
        if (*handle && VornSDK::g_lua_state) (*handle)->dispose(VornSDK::g_lua_state);
    });
}

lua_CFunction g_error_handler = NoopErrorHandler;

void SetErrorHandler(lua_CFunction handler) { g_error_handler = handler ? handler : NoopErrorHandler; }

int lua_ref_function(lua_State* L, int index) {
    if (!lua_isfunction(L, index)) return -1;
    // The getfield below pushes a value, which would shift a relative index. With three values on
    // the stack, -1 becomes 3 - 1 + 1 = 3.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    lua_getfield(L, LUA_REGISTRYINDEX, kRefIdTableName);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return -1;
    }
    // Ids start at 1 and are not handed out again after lua_free_function, so a late call with a
    // freed id finds nil and is skipped.
    int id = ++s_lastRefId;
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, id);
    lua_pop(L, 1);
    return id;
}

void lua_free_function(lua_State* L, int refId) {
    lua_getfield(L, LUA_REGISTRYINDEX, kRefIdTableName);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_rawseti(L, -2, refId);
    }
    lua_pop(L, 1);
}

namespace {

int int64ToString(lua_State* L) {
    lua_getfield(L, 1, "str");
    return 1;
}

void pushInt64(lua_State* L, const std::string& decimal) {
    lua_createtable(L, 0, 1);
    lua_pushlstring(L, decimal.data(), decimal.size());
    lua_setfield(L, -2, "str");
    // Creates the metatable on first use in a state; later calls push the existing one, so
    // lua_setmetatable has it on top either way.
    if (luaL_newmetatable(L, kInt64MetatableName)) {
        lua_pushcfunction(L, int64ToString);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
}

// Text of a string or number key or value; false for anything else.
bool flatText(lua_State* L, int index, std::string& out) {
    int type = lua_type(L, index);
    if (type == LUA_TBOOLEAN) {
        out = lua_toboolean(L, index) ? "true" : "false";
        return true;
    }
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
    // A copy: lua_tolstring turns a number into a string in place, which would upset lua_next.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    out.assign(text, length);
    lua_pop(L, 1);
    return true;
}

}  // namespace

void pushJson(lua_State* L, const Json::Value& value) {
    // Three slots cover a table, a key and the value being built. A nested value that gets no room
    // of its own becomes nil in the slot its parent reserved.
    if (!lua_checkstack(L, 3)) {
        lua_pushnil(L);
        return;
    }
    switch (value.type()) {
        case Json::intValue:
            // The stored type does not settle the width: 4294967295 passes isUInt and goes out as
            // a number, while 4294967296 becomes {str = "4294967296"}.
            if (value.isInt() || value.isUInt())
                lua_pushnumber(L, value.asDouble());
            else
                pushInt64(L, std::to_string(value.asInt64()));
            break;
        case Json::uintValue:
            if (value.isUInt())
                lua_pushnumber(L, value.asDouble());
            else
                pushInt64(L, std::to_string(value.asUInt64()));
            break;
        case Json::realValue: lua_pushnumber(L, value.asDouble()); break;
        case Json::booleanValue: lua_pushboolean(L, value.asBool()); break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            lua_pushlstring(L, begin ? begin : "", static_cast<size_t>(end - begin));
            break;
        }
        case Json::arrayValue:
            lua_createtable(L, static_cast<int>(value.size()), 0);
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                pushJson(L, value[i]);
                // Element 0 lands at Lua index 1. A null element leaves a hole, so [1,null,3]
                // fills only indexes 1 and 3.
                lua_rawseti(L, -2, static_cast<int>(i) + 1);
            }
            break;
        case Json::objectValue:
            lua_createtable(L, 0, static_cast<int>(value.size()));
            for (auto it = value.begin(); it != value.end(); ++it) {
                std::string name = it.name();
                lua_pushlstring(L, name.data(), name.size());
                pushJson(L, *it);
                lua_rawset(L, -3);
            }
            break;
        case Json::nullValue:
        default: lua_pushnil(L); break;
    }
}

Json::Value tableToFlatJson(lua_State* L, int index) {
    Json::Value object(Json::objectValue);
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index) || !lua_checkstack(L, 3)) return object;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        std::string key;
        std::string text;
        // {a = 1, b = true, c = {}} gives {"a":"1","b":"true"}. The keys 1 and "1" become the same
        // member, and whichever lua_next visits last wins.
        if (flatText(L, -2, key) && flatText(L, -1, text)) object[key] = text;
        lua_pop(L, 1);
    }
    return object;
}

}  // namespace LuaBinding

namespace ve::lua {

VornSDK::VornAuthInfo Value<VornSDK::VornAuthInfo>::get(lua_State* L, int i) {
    using namespace VornSDK;
    VornAuthInfo auth;
    if (!lua_istable(L, i)) return auth;
    if (i < 0 && i > LUA_REGISTRYINDEX) i = lua_gettop(L) + i + 1;  // the reads below push
    lua_getfield(L, i, "type");
    int type = lua_isnil(L, -1) ? NONE : static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    auto field = [L, i](const char* name) {
        lua_getfield(L, i, name);
        std::string text = lenient<std::string>(L, -1);
        lua_pop(L, 1);
        return text;
    };
    // Only VORNFRIENDS reads the credential fields; an unknown type leaves the default record,
    // just as a nil argument does.
    switch (type) {
        case GUEST:
        case KAKAO:
        case FACEBOOK: auth.type = static_cast<VornAuthType>(type); break;
        case VORNFRIENDS:
            auth.type = VORNFRIENDS;
            auth.email = field("email");
            auth.passwd = field("passwd");
            auth.nickname = field("nickname");
            break;
        default: break;
    }
    return auth;
}

JsonString Value<JsonString>::get(lua_State* L, int i) {
    if (lua_istable(L, i)) return JsonString(VornSDK::styled(LuaBinding::tableToFlatJson(L, i)));
    return JsonString(lenient<std::string>(L, i));
}

void Value<JsonString>::push(lua_State* L, const JsonString& v) {
    Json::Value value;
    // Exactly one value is pushed even when parsing fails, because LuaCaller passes a fixed
    // argument count to lua_pcall.
    if (!VornSDK::parseJson(v.json, value)) {
        VornSDK::PlatformDependencies::debugLog("Lua Push Failed: JSON Parse error: %s", v.json.c_str());
        lua_pushnil(L);
        return;
    }
    LuaBinding::pushJson(L, value);
}

Json::Value Value<Json::Value>::get(lua_State* L, int i) {
    if (lua_istable(L, i)) return LuaBinding::tableToFlatJson(L, i);
    Json::Value value;
    if (lua_isstring(L, i) && !VornSDK::parseJson(lua_tostring(L, i), value)) value = Json::Value();
    return value;
}

void Value<Json::Value>::push(lua_State* L, const Json::Value& v) { LuaBinding::pushJson(L, v); }

}  // namespace ve::lua
