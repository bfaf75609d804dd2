#pragma once
// Turns SDK functions taking values and callables into Lua functions taking values and Lua
// functions: exact argument count, a type check per argument, conversions both ways, and the
// Lua functions that serve as callbacks kept referenced until one of them has run. The value
// conversions are the engine's (ve::lua::Value<T>); what is the SDK's own is the argument
// set, its callbacks and its rule for texts. The functions go into the module table through
// the engine's builder (engine/script/functions.h):
//
//   ve::lua::Functions::globalTable(L, "VornSDK").function("login", LuaBinding::bound<&VornSDK::login>);
#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/script/binding.h"
#include "sdk/callback_queue.h"
#include "sdk/json_string.h"
#include "sdk/sdk_types.h"

// The SDK's types as script values.
namespace ve::lua {

// A table read by its field "type" (nil: the default record, "no account").
template <>
struct Value<VornSDK::VornAuthInfo> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx) || lua_isnil(L, idx); }
    static VornSDK::VornAuthInfo get(lua_State* L, int idx);
    static const char* expected() { return "auth table"; }
};

// Scripts hand JSON as a table (made a flat object), as ready text, or nil (empty text); they
// receive it as the value it parses to.
template <>
struct Value<JsonString> {
    static bool is(lua_State* L, int idx) { return lua_isnil(L, idx) || lua_istable(L, idx) || lua_isstring(L, idx); }
    static JsonString get(lua_State* L, int idx);
    static void push(lua_State* L, const JsonString& v);
    static const char* expected() { return "JSON"; }
};

// Where a JSON value (not text) is expected: strings are parsed (null when they do not parse).
template <>
struct Value<Json::Value> {
    static bool is(lua_State* L, int idx) { return Value<JsonString>::is(L, idx); }
    static Json::Value get(lua_State* L, int idx);
    static void push(lua_State* L, const Json::Value& v);
    static const char* expected() { return "JSON"; }
};

}  // namespace ve::lua

namespace LuaBinding {

template <class Signature>
using callback = VornSDK::callback<Signature>;

// Message handler of every callback call; NoopErrorHandler (returns nothing) until replaced.
extern lua_CFunction g_error_handler;
int NoopErrorHandler(lua_State* L);
// A null handler puts NoopErrorHandler back.
void SetErrorHandler(lua_CFunction handler);

extern const char kRefIdTableName[];      // "vornlua_refid_function_mapping"
extern const char kInt64MetatableName[];  // "vorn_int64_lua_metatable"
// The last reference id handed out, process-wide: ids from different Lua states never meet.
extern int s_lastRefId;

// Keeps the function at `index` in the reference table; its id, or -1 when it is not a function.
int lua_ref_function(lua_State* L, int index);
void lua_free_function(lua_State* L, int refId);

// JSON to Lua: 32-bit numbers as numbers, wider integers as {str = "<decimal>"} tables with the
// int64 metatable, objects and arrays as tables, null as nil.
void pushJson(lua_State* L, const Json::Value& value);
// A Lua table as a flat JSON object: keys and values as texts (booleans "true"/"false"; values
// of other kinds are left out).
Json::Value tableToFlatJson(lua_State* L, int index);

class LuaValueSetBase;

// Shared by every copy of every callback made from one set. When the last copy is gone without
// one having run (the SDK dropped them: the failure of a purchase that went through, a request
// whose ids Java let go), no callback can free the set any more: it is freed, with its Lua
// functions, at the next drain of the queue. May be destroyed on any thread.
class LuaCallbackWatch {
public:
    explicit LuaCallbackWatch(std::shared_ptr<LuaValueSetBase*> handle) : m_handle(std::move(handle)) {}
    LuaCallbackWatch(const LuaCallbackWatch&) = delete;
    LuaCallbackWatch& operator=(const LuaCallbackWatch&) = delete;
    ~LuaCallbackWatch();

private:
    std::shared_ptr<LuaValueSetBase*> m_handle;
};

// The argument set of one call. The callbacks made from it hold it; retain() counts at most to
// two, so the first callback to run frees the set and with it every Lua function it holds.
class LuaValueSetBase {
public:
    LuaValueSetBase() : m_handle(std::make_shared<LuaValueSetBase*>(this)) {}
    LuaValueSetBase(const LuaValueSetBase&) = delete;
    LuaValueSetBase& operator=(const LuaValueSetBase&) = delete;

    virtual void onDestroyValue(lua_State* L) = 0;
    // After the call: the set keeps its reference ids, not the callables (which hold the watch).
    virtual void dropCallables() {}
    virtual ~LuaValueSetBase() { *m_handle = nullptr; }

    void retain() {
        if (m_refCount < 2) ++m_refCount;
    }
    void release(lua_State* L) {
        if (--m_refCount > 0) return;
        onDestroyValue(L);
        delete this;
    }
    // Frees the set whatever its count (its callbacks are all gone).
    void dispose(lua_State* L) {
        onDestroyValue(L);
        delete this;
    }
    int refCount() const { return m_refCount; }
    // Callables outlive the set (the SDK keeps them); they reach it through this handle, which
    // is empty once the set is gone.
    const std::shared_ptr<LuaValueSetBase*>& handle() const { return m_handle; }
    // The one watch of the set's callbacks, made with the first.
    std::shared_ptr<LuaCallbackWatch> watch() {
        std::shared_ptr<LuaCallbackWatch> w = m_watch.lock();
        if (!w) {
            w = std::make_shared<LuaCallbackWatch>(m_handle);
            m_watch = w;
        }
        return w;
    }

private:
    int m_refCount = 0;
    std::shared_ptr<LuaValueSetBase*> m_handle;
    std::weak_ptr<LuaCallbackWatch> m_watch;
};

template <class T>
struct LuaValue {
    T value;
    const T& get() const { return value; }
};
template <>
struct LuaValue<const char*> {
    std::string value;
    const char* get() const { return value.c_str(); }
};
template <class... A>
struct LuaValue<callback<void(A...)>> {
    callback<void(A...)> value;
    int refId = -1;
    const callback<void(A...)>& get() const { return value; }
};

template <class T>
struct LuaTypeDescriptor;

template <class R, class... A>
struct LuaCaller;

// Calls the function kept under `id` in the draining state with converted arguments, under
// g_error_handler. Nothing for id -1 or an id this state does not hold; the stack is left as found.
template <class... A>
struct LuaCaller<void, A...> {
    static void Call(lua_State* L, int id, const A&... args) {
        if (!L || id == -1) return;
        int top = lua_gettop(L);
        if (!lua_checkstack(L, static_cast<int>(sizeof...(A)) + 4)) return;
        int handler = PrepareForCall(L, id);
        if (handler) {
            (LuaTypeDescriptor<std::decay_t<A>>::Push(L, args), ...);
            DoCall(L, static_cast<int>(sizeof...(A)), handler);
        }
        lua_settop(L, top);
    }

private:
    // Leaves the handler and the function on the stack; the handler's index, 0 without a table.
    static int PrepareForCall(lua_State* L, int id) {
        lua_getfield(L, LUA_REGISTRYINDEX, kRefIdTableName);
        if (!lua_istable(L, -1)) return 0;
        lua_rawgeti(L, -1, id);
        lua_pushcfunction(L, g_error_handler);
        lua_replace(L, -3);
        return lua_gettop(L) - 1;
    }
    static void DoCall(lua_State* L, int argc, int handler) {
        if (lua_isfunction(L, -(argc + 1))) lua_pcall(L, argc, 1, handler);
    }
};

// Value types -----------------------------------------------------------------------------
// The conversions are the engine's script values (ve::lua::Value<T>, engine/script/binding.h);
// the SDK's own types add theirs (below, in namespace ve::lua). The SDK's rule for texts is its
// own: nil is accepted and arrives as the empty text.

template <class T>
struct LuaTypeDescriptor {
    using Script = ve::lua::ValueOf<T>;
    static bool CheckType(lua_State* L, int i) { return Script::is(L, i); }
    static LuaValue<T> Pop(lua_State* L, int i, LuaValueSetBase*) { return {Script::get(L, i)}; }
    static void Push(lua_State* L, const T& v) { Script::push(L, v); }
    static T getDefaultValue() { return T(); }
};

// Strings or numbers, or nil; anything but a string or number arrives as the empty text.
template <>
struct LuaTypeDescriptor<std::string> {
    static bool CheckType(lua_State* L, int i) { return lua_isnil(L, i) || ve::lua::Value<std::string>::is(L, i); }
    static LuaValue<std::string> Pop(lua_State* L, int i, LuaValueSetBase*) {
        return {ve::lua::lenient<std::string>(L, i)};
    }
    static void Push(lua_State* L, const std::string& v) { ve::lua::push(L, v); }
    static std::string getDefaultValue() { return std::string(); }
};

template <>
struct LuaTypeDescriptor<const char*> {
    static bool CheckType(lua_State* L, int i) { return LuaTypeDescriptor<std::string>::CheckType(L, i); }
    static LuaValue<const char*> Pop(lua_State* L, int i, LuaValueSetBase* set) {
        return {LuaTypeDescriptor<std::string>::Pop(L, i, set).value};
    }
    static void Push(lua_State* L, const char* v) { ve::lua::push(L, v ? v : ""); }
    static std::string getDefaultValue() { return std::string(); }
};

// Callbacks: a Lua function or nil (which does nothing when called). The callable holds the
// reference id and the set; after running the Lua function it releases the set once. Once the
// set is gone the callable does nothing.
template <class... A>
struct LuaTypeDescriptor<callback<void(A...)>> {
    using Callback = callback<void(A...)>;
    static bool CheckType(lua_State* L, int i) { return lua_isnil(L, i) || lua_isfunction(L, i); }
    static LuaValue<Callback> Pop(lua_State* L, int i, LuaValueSetBase* set) {
        int id = lua_ref_function(L, i);
        set->retain();
        std::shared_ptr<LuaValueSetBase*> handle = set->handle();
        Callback fn = [id, handle, watch = set->watch()](A... args) {
            lua_State* state = VornSDK::g_lua_state;
            if (!state || !*handle) return;
            LuaCaller<void, std::decay_t<A>...>::Call(state, id, args...);
            if (*handle) (*handle)->release(state);
        };
        return {std::move(fn), id};
    }
    static Callback getDefaultValue() {
        return [](A...) {};
    }
};

// A callback that stays referenced for the life of the state and may run any number of times.
template <class Callback>
struct PersistentCallback;
template <class... A>
struct PersistentCallback<callback<void(A...)>> {
    static callback<void(A...)> from(lua_State* L, int index) {
        int id = lua_ref_function(L, index);
        return [id](A... args) { LuaCaller<void, std::decay_t<A>...>::Call(VornSDK::g_lua_state, id, args...); };
    }
};
template <class Callback>
Callback persistentCallback(lua_State* L, int index) {
    return PersistentCallback<Callback>::from(L, index);
}

// Argument sets and calls ------------------------------------------------------------------

template <class T>
struct IsCallback : std::false_type {};
template <class... A>
struct IsCallback<callback<void(A...)>> : std::true_type {};

template <class... T>
class LuaValueSet : public LuaValueSetBase {
public:
    LuaValueSet() : values{LuaValue<T>{LuaTypeDescriptor<T>::getDefaultValue()}...} {}

    void popAll(lua_State* L) { popAll(L, std::index_sequence_for<T...>()); }

    void onDestroyValue(lua_State* L) override { freeCallbacks(L, std::index_sequence_for<T...>()); }
    void dropCallables() override { dropCallables(std::index_sequence_for<T...>()); }

    std::tuple<LuaValue<T>...> values;

private:
    template <size_t... I>
    void popAll(lua_State* L, std::index_sequence<I...>) {
        ((std::get<I>(values) = LuaTypeDescriptor<T>::Pop(L, static_cast<int>(I) + 1, this)), ...);
    }
    template <size_t... I>
    void dropCallables(std::index_sequence<I...>) {
        (dropCallable<T>(std::get<I>(values)), ...);
    }
    template <class V>
    static void dropCallable(LuaValue<V>& value) {
        if constexpr (IsCallback<V>::value) value.value = V();
    }
    template <size_t... I>
    void freeCallbacks(lua_State* L, std::index_sequence<I...>) {
        (freeCallback<T>(L, std::get<I>(values)), ...);
    }
    template <class V>
    static void freeCallback(lua_State* L, LuaValue<V>& value) {
        if constexpr (IsCallback<V>::value) {
            if (L && value.refId != -1) lua_free_function(L, value.refId);
            value.refId = -1;
        }
    }
};

// The exact count, then each type in order, stopping at the first that does not fit.
template <class... T>
bool checkArgs(lua_State* L) {
    if (!L) return false;
    int count = lua_gettop(L);
    int expected = static_cast<int>(sizeof...(T));
    if (count != expected) {
        std::printf("Binding function has wrong number of arguments: %d, was expecting %d\n", count, expected);
        std::fflush(stdout);
        return false;
    }
    int index = 0;
    return (LuaTypeDescriptor<T>::CheckType(L, ++index) && ...);
}

template <class R, class... T>
struct CFunctionCaller {
    template <class Fn>
    static int Call(lua_State* L, Fn fn, LuaValueSet<T...>* set) {
        return call(L, fn, set, std::index_sequence_for<T...>());
    }

private:
    template <class Fn, size_t... I>
    static int call(lua_State* L, Fn fn, LuaValueSet<T...>* set, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            fn(std::get<I>(set->values).get()...);
            set->dropCallables();
            set->release(L);
            return 0;
        } else {
            R result = fn(std::get<I>(set->values).get()...);
            set->dropCallables();
            set->release(L);
            LuaTypeDescriptor<std::decay_t<R>>::Push(L, result);
            return 1;
        }
    }
};

template <class Signature>
struct LuaBinder;

template <class R, class... A>
struct LuaBinder<R (*)(A...)> {
    static int run(lua_State* L, R (*fn)(A...)) {
        if constexpr (sizeof...(A) == 0) {
            // No arguments: no set and no checks; extra arguments are ignored.
            if constexpr (std::is_void_v<R>) {
                fn();
                return 0;
            } else {
                LuaTypeDescriptor<std::decay_t<R>>::Push(L, fn());
                return 1;
            }
        } else {
            auto* set = new LuaValueSet<std::decay_t<A>...>();
            set->retain();
            if (!checkArgs<std::decay_t<A>...>(L)) {
                set->release(L);
                return 0;
            }
            set->popAll(L);
            return CFunctionCaller<R, std::decay_t<A>...>::Call(L, fn, set);
        }
    }
};

template <auto Fn>
struct LuaBindingBuilder {
    static int BindingFunc(lua_State* L) { return LuaBinder<decltype(Fn)>::run(L, Fn); }
};

// The lua_CFunction for an SDK function.
template <auto Fn>
inline constexpr lua_CFunction bound = &LuaBindingBuilder<Fn>::BindingFunc;

}  // namespace LuaBinding
