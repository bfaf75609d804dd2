#pragma once
// The script binding helper: every engine and system class reaches Lua the same way.
//
//   A class is a global table named as the class. Each class keeps one flat table of its own
//   and its inherited methods and static functions, which the class table and the objects look
//   into: a call costs one table lookup whatever the class's depth. It is kept right when the
//   binding or a script adds, replaces or takes away an entry anywhere in the chain (the class
//   table stays empty, so every assignment to it is seen). An object is a full userdata (a Box).
//   A value holding an engine object holds one reference on it and gives it back in __gc,
//   and the same object always comes out as the same Lua value (a weak-valued cache).
//   Static functions skip a class table given as first argument, so Class.f(...) and
//   Class:f(...) both work. Points, sizes, rectangles and colours cross as tables.
//
// Functions outside classes (module tables, modules, globals) are bound with functions.h.
//
// Bound functions run on the GL thread only. They must not keep C++ objects with
// destructors alive across a Lua error (Lua unwinds with longjmp): check every argument
// first (the checks raise), then convert and call (the conversions never raise); an
// argument without a destructor may be read while it is checked.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/script/lua.h"

namespace ve::lua {

// ------------------------------------------------------------------ class descriptions

constexpr int kMaxClassDepth = 16;
constexpr int kUnregistered = INT_MAX;

// One per bound C++ type, shared by every Lua state of the process.
struct ClassInfo {
    std::string name;                                 // the script name, "Node"
    std::string metatableKey;                         // registry key of the instances' metatable in each state
    int depth = kUnregistered;                        // 0 for a root class; an unregistered class matches nothing
    const ClassInfo* ancestors[kMaxClassDepth] = {};  // ancestors[depth] == this
    std::ptrdiff_t offsets[kMaxClassDepth] = {};      // this-class pointer + offsets[k] = ancestor k pointer
    Ref* (*toRef)(void* object) = nullptr;            // the object's reference count, or null
    void* (*fromRef)(Ref* object) = nullptr;          // run-time-typed cast to this class, or null
    bool refCounted = false;

    bool registered() const { return depth != kUnregistered; }
    bool isA(const ClassInfo& other) const { return other.depth <= depth && ancestors[other.depth] == &other; }
    const ClassInfo* base() const { return depth > 0 && depth != kUnregistered ? ancestors[depth - 1] : nullptr; }
    void* upcast(void* p, const ClassInfo& to) const { return static_cast<char*>(p) + offsets[to.depth]; }
};

template <class T>
inline ClassInfo classInfo;

template <class T>
ClassInfo& infoOf() {
    return classInfo<std::remove_cv_t<T>>;
}

// The userdata of an object value.
struct Box {
    uint32_t magic;
    const ClassInfo* cls;
    void* ptr;  // the object as a pointer to cls's type; null once collected
    Ref* ref;   // the reference this value holds, or null
};
inline constexpr uint32_t kBoxMagic = 0x766f6278;

#define VORN_BINDING_INLINE inline __attribute__((always_inline))

// The fast check: a full userdata of our size carrying our mark. lua_touserdata answers
// null for anything but userdata, and lua_objlen answers 0 for light userdata.
VORN_BINDING_INLINE Box* toBox(lua_State* L, int idx) {
    void* p = lua_touserdata(L, idx);
    if (!p || lua_objlen(L, idx) != sizeof(Box)) return nullptr;
    Box* b = static_cast<Box*>(p);
    return b->magic == kBoxMagic ? b : nullptr;
}

// Casts across the parts of one object (a node and its touch-handler part): run-time typed.
void* crossCast(const Box* box, const ClassInfo& target);

template <class T>
VORN_BINDING_INLINE T* toObject(lua_State* L, int idx) {
    Box* b = toBox(L, idx);
    if (!b || !b->ptr) return nullptr;
    const ClassInfo& target = infoOf<T>();
    if (b->cls->isA(target)) return static_cast<T*>(b->cls->upcast(b->ptr, target));
    return static_cast<T*>(crossCast(b, target));
}

// ------------------------------------------------------------------ errors

// The "Class.function" name of the running bound function (its first upvalue).
const char* functionName(lua_State* L);
// The type a script sees: the class name for objects, Lua's type name otherwise.
const char* typeNameAt(lua_State* L, int idx);
// Raises "bad argument #n to 'fname' (expected expected, got ...)", idx counted as Lua's own
// luaL_argerror counts it: obj:m(x) with a bad x (stack index 2) is argument #1.
[[noreturn]] void argError(lua_State* L, int idx, const char* fname, const char* expected);
[[noreturn]] inline void argError(lua_State* L, int idx, const char* expected) {
    argError(L, idx, functionName(L), expected);
}
// The same error named as Lua names it, after the call site ('setUserId' for fiverocks.setUserId(...)),
// like the luaL_check functions of C modules.
[[noreturn]] void callSiteArgError(lua_State* L, int idx, const char* expected);

template <class T>
T* checkObject(lua_State* L, int idx, const char* fname) {
    if (T* p = toObject<T>(L, idx)) return p;
    argError(L, idx, fname, infoOf<T>().name.c_str());
}
template <class T>
VORN_BINDING_INLINE T* checkObject(lua_State* L, int idx) {
    if (T* p = toObject<T>(L, idx)) return p;
    argError(L, idx, infoOf<T>().name.c_str());
}

// ------------------------------------------------------------------ pushing objects

// Pushes the Lua value of an object known by its class and pointer (nil for null).
// Engine objects come out as their most derived bound class and are cached by their Ref.
void pushRefObject(lua_State* L, Ref* ref, const ClassInfo& staticClass, void* staticPtr);
// Plain objects and part values: cached by their own address.
void pushPlainObject(lua_State* L, const ClassInfo& cls, void* ptr, Ref* owner);

template <class T>
Ref* refOf(T* p) {
    if constexpr (std::is_base_of_v<Ref, T>)
        return p;
    else if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<Ref*>(p);
    else
        return nullptr;
}

template <class T>
void pushObject(lua_State* L, T* p) {
    using U = std::remove_cv_t<T>;
    U* q = const_cast<U*>(p);
    if (!q) {
        lua_pushnil(L);
    } else if constexpr (std::is_base_of_v<Ref, U>) {
        pushRefObject(L, q, infoOf<U>(), q);
    } else {
        pushPlainObject(L, infoOf<U>(), q, refOf(q));
    }
}

// ------------------------------------------------------------------ values

// Value<T>: is(L, idx) (never raises), get(L, idx) (never raises; only after is()),
// push(L, v), expected() (the type name in argument errors).
template <class T, class Enable = void>
struct Value;

template <>
struct Value<bool> {
    static bool is(lua_State* L, int idx) { return lua_isboolean(L, idx); }
    static bool get(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
    static void push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static const char* expected() { return "boolean"; }
};

template <class T>
struct Value<T, std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>>> {
    static bool is(lua_State* L, int idx) { return lua_isnumber(L, idx) != 0; }
    static T get(lua_State* L, int idx) { return static_cast<T>(lua_tointeger(L, idx)); }
    VORN_BINDING_INLINE static bool read(lua_State* L, int idx, T& out) {
        const lua_Integer v = lua_tointeger(L, idx);
        out = static_cast<T>(v);
        return v != 0 || lua_isnumber(L, idx);
    }
    static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static const char* expected() { return "number"; }
};

// Opacities and colour channels: clamped to 0..255 like the channels of colour tables.
template <>
struct Value<uint8_t> {
    static bool is(lua_State* L, int idx) { return lua_isnumber(L, idx) != 0; }
    static uint8_t get(lua_State* L, int idx);
    static void push(lua_State* L, uint8_t v) { lua_pushnumber(L, v); }
    static const char* expected() { return "number"; }
};

template <class T>
struct Value<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool is(lua_State* L, int idx) { return lua_isnumber(L, idx) != 0; }
    static T get(lua_State* L, int idx) { return static_cast<T>(lua_tonumber(L, idx)); }
    VORN_BINDING_INLINE static bool read(lua_State* L, int idx, T& out) {
        const lua_Number v = lua_tonumber(L, idx);
        out = static_cast<T>(v);
        return v != 0 || lua_isnumber(L, idx);
    }
    static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static const char* expected() { return "number"; }
};

template <>
struct Value<std::string> {
    static bool is(lua_State* L, int idx) { return lua_isstring(L, idx) != 0; }
    static std::string get(lua_State* L, int idx) {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    static void push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static const char* expected() { return "string"; }
};

template <>
struct Value<const char*> {
    static bool is(lua_State* L, int idx) { return lua_isstring(L, idx) != 0; }
    static const char* get(lua_State* L, int idx) { return lua_tostring(L, idx); }
    static void push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
    static const char* expected() { return "string"; }
};

// Fields of plain tables are read raw: no metamethod can raise half-way through a conversion.
lua_Number rawNumberField(lua_State* L, int idx, const char* key);

template <>
struct Value<Vec2> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static Vec2 get(lua_State* L, int idx) {
        return Vec2(static_cast<float>(rawNumberField(L, idx, "x")), static_cast<float>(rawNumberField(L, idx, "y")));
    }
    static void push(lua_State* L, const Vec2& v) {
        lua_createtable(L, 0, 2);
        lua_pushnumber(L, v.x);
        lua_setfield(L, -2, "x");
        lua_pushnumber(L, v.y);
        lua_setfield(L, -2, "y");
    }
    static const char* expected() { return "point table"; }
};

template <>
struct Value<Size> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static Size get(lua_State* L, int idx) {
        return Size(static_cast<float>(rawNumberField(L, idx, "width")),
                    static_cast<float>(rawNumberField(L, idx, "height")));
    }
    static void push(lua_State* L, const Size& v);
    static const char* expected() { return "size table"; }
};

template <>
struct Value<Rect> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static Rect get(lua_State* L, int idx);
    static void push(lua_State* L, const Rect& v);
    static const char* expected() { return "rectangle table"; }
};

template <>
struct Value<Color3B> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static Color3B get(lua_State* L, int idx);
    static void push(lua_State* L, const Color3B& v);
    static const char* expected() { return "colour table"; }
};

template <>
struct Value<Color4B> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static Color4B get(lua_State* L, int idx);
    static void push(lua_State* L, const Color4B& v);
    static const char* expected() { return "colour table"; }
};

// {src=, dst=}: GL blend factors; a missing field keeps the default's.
template <>
struct Value<BlendFunc> {
    static bool is(lua_State* L, int idx) { return lua_istable(L, idx); }
    static BlendFunc get(lua_State* L, int idx);
    static void push(lua_State* L, const BlendFunc& v);
    static const char* expected() { return "blend table"; }
};

template <class T>
struct Value<T*, std::enable_if_t<std::is_class_v<T>>> {
    static bool is(lua_State* L, int idx) { return toObject<std::remove_cv_t<T>>(L, idx) != nullptr; }
    static T* get(lua_State* L, int idx) { return toObject<std::remove_cv_t<T>>(L, idx); }
    VORN_BINDING_INLINE static bool read(lua_State* L, int idx, T*& out) { return (out = get(L, idx)) != nullptr; }
    static void push(lua_State* L, T* v) { pushObject(L, v); }
    static const char* expected() { return infoOf<T>().name.c_str(); }
};

// Lists of objects go out as arrays.
template <class T>
struct Value<std::vector<T*>> {
    static void push(lua_State* L, const std::vector<T*>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            pushObject(L, v[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
};

// An argument that may be nil or absent (then nullopt); a nullopt result is pushed as nil.
template <class T>
struct Value<std::optional<T>> {
    static bool is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Value<T>::is(L, idx); }
    static std::optional<T> get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return Value<T>::get(L, idx);
    }
    static void push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Value<T>::push(L, *v);
        else
            lua_pushnil(L);
    }
    static const char* expected() { return Value<T>::expected(); }
};

template <class T>
using ValueOf = Value<std::decay_t<const T>>;

// Lua's own conversions, which never fail: a value of another type gives what lua_tostring,
// lua_tointeger and lua_tonumber give for it (a null text, 0), and booleans are read by
// their truth as lua_toboolean does.
template <class T>
std::decay_t<T> lenient(lua_State* L, int idx) {
    if constexpr (std::is_same_v<std::decay_t<T>, bool>)
        return lua_toboolean(L, idx) != 0;
    else
        return ValueOf<T>::is(L, idx) ? ValueOf<T>::get(L, idx) : std::decay_t<T>{};
}

// An argument of any type, or none, that the function reads itself.
struct AnyValue {
    lua_State* L;
    int index;
    int type() const { return lua_type(L, index); }
    template <class T>
    bool is() const {
        return ValueOf<T>::is(L, index);
    }
    // Lua's own conversion (lenient above).
    template <class T>
    std::decay_t<T> get() const {
        return lenient<T>(L, index);
    }
};

template <>
struct Value<AnyValue> {
    static bool is(lua_State*, int) { return true; }
    static AnyValue get(lua_State* L, int idx) { return AnyValue{L, idx}; }
    static const char* expected() { return "value"; }
};

template <class T>
void push(lua_State* L, const T& v) {
    ValueOf<T>::push(L, v);
}
inline void push(lua_State* L, const char* s) { Value<const char*>::push(L, s); }

// Checked reads for hand-written functions (they raise the argument error).
template <class T>
std::decay_t<T> check(lua_State* L, int idx) {
    if (!ValueOf<T>::is(L, idx)) argError(L, idx, ValueOf<T>::expected());
    return ValueOf<T>::get(L, idx);
}
// An optional argument: absent or nil gives the default.
template <class T>
std::decay_t<T> optional(lua_State* L, int idx, const T& fallback) {
    if (lua_isnoneornil(L, idx)) return fallback;
    return check<T>(L, idx);
}
// Numbers without a second look at the common case.
inline lua_Number checkNumber(lua_State* L, int idx) {
    lua_Number v = lua_tonumber(L, idx);
    if (v == 0 && !lua_isnumber(L, idx)) argError(L, idx, "number");
    return v;
}
// A size as two numbers (width, height) from `idx` on, or as one {width=, height=} table at `idx`.
inline Size checkSizeArguments(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TTABLE) return ValueOf<Size>::get(L, idx);
    const lua_Number width = checkNumber(L, idx);
    const lua_Number height = checkNumber(L, idx + 1);
    return Size(static_cast<float>(width), static_cast<float>(height));
}

// ------------------------------------------------------------------ generated wrappers

namespace detail {

// How a bound function treats its arguments. Class functions raise an argument error named
// after the class ("Node.setPosition"); module functions choose (Arguments, functions.h).
enum class ArgumentRule { kClass, kRaise, kNoValues, kLenient };

template <ArgumentRule rule, class T>
void checkArg(lua_State* L, int idx) {
    if (ValueOf<T>::is(L, idx)) return;
    if constexpr (rule == ArgumentRule::kClass)
        argError(L, idx, ValueOf<T>::expected());
    else
        callSiteArgError(L, idx, ValueOf<T>::expected());
}

template <ArgumentRule rule, class T>
std::decay_t<T> readArg(lua_State* L, int idx) {
    if constexpr (rule == ArgumentRule::kLenient)
        return lenient<T>(L, idx);
    else
        return ValueOf<T>::get(L, idx);
}

// Arguments without a destructor are read while they are checked (an argument error then
// has nothing to unwind), in one step where the Value has a read(L, idx, out) for it; the
// others are read once every check has passed.
template <class T>
constexpr bool kReadEarly = std::is_trivially_destructible_v<std::decay_t<T>>;
struct NotReadYet {};
template <class T>
using EarlyArg = std::conditional_t<kReadEarly<T>, std::decay_t<T>, NotReadYet>;

template <class V, class T>
VORN_BINDING_INLINE auto readValue(lua_State* L, int idx, T& out, int) -> decltype(V::read(L, idx, out)) {
    return V::read(L, idx, out);
}
template <class V, class T>
VORN_BINDING_INLINE bool readValue(lua_State* L, int idx, T& out, long) {
    if (!V::is(L, idx)) return false;
    out = V::get(L, idx);
    return true;
}

template <ArgumentRule rule, class T>
VORN_BINDING_INLINE EarlyArg<T> checkEarly(lua_State* L, int idx) {
    if constexpr (kReadEarly<T>) {
        std::decay_t<T> v{};
        if (!readValue<ValueOf<T>>(L, idx, v, 0)) checkArg<rule, T>(L, idx);  // raises
        return v;
    } else {
        checkArg<rule, T>(L, idx);
        return {};
    }
}

template <class T>
VORN_BINDING_INLINE std::decay_t<T> takeArg(lua_State* L, int idx, const EarlyArg<T>& early) {
    if constexpr (kReadEarly<T>)
        return early;
    else
        return ValueOf<T>::get(L, idx);
}

// Results: one value; an optional gives no value when empty; a pair or tuple gives its members.
template <class T>
int pushResults(lua_State* L, const T& v) {
    push(L, v);
    return 1;
}
template <class T>
int pushResults(lua_State* L, const std::optional<T>& v) {
    if (!v) return 0;
    push(L, *v);
    return 1;
}
template <class... T>
int pushResults(lua_State* L, const std::tuple<T...>& v) {
    std::apply([L](const auto&... member) { (push(L, member), ...); }, v);
    return static_cast<int>(sizeof...(T));
}
template <class A, class B>
int pushResults(lua_State* L, const std::pair<A, B>& v) {
    push(L, v.first);
    push(L, v.second);
    return 2;
}

// Checks every argument (may raise, or give up with no values), then converts and calls
// (never raises), then pushes the results.
template <ArgumentRule rule, class R, class... A>
struct Invoke {
    template <class Fn, size_t... I>
    static int run(lua_State* L, int first, Fn&& fn, std::index_sequence<I...>) {
        if constexpr (rule == ArgumentRule::kClass || rule == ArgumentRule::kRaise) {
            // Braces: the checks run in argument order.
            const std::tuple<EarlyArg<A>...> early{checkEarly<rule, A>(L, first + static_cast<int>(I))...};
            (void)early;
            if constexpr (std::is_void_v<R>) {
                fn(takeArg<A>(L, first + static_cast<int>(I), std::get<I>(early))...);
                return 0;
            } else {
                return pushResults(L, fn(takeArg<A>(L, first + static_cast<int>(I), std::get<I>(early))...));
            }
        }
        if constexpr (rule == ArgumentRule::kNoValues) {
            if (!(ValueOf<A>::is(L, first + static_cast<int>(I)) && ...)) return 0;
        }
        if constexpr (std::is_void_v<R>) {
            fn(readArg<rule, A>(L, first + static_cast<int>(I))...);
            return 0;
        } else {
            return pushResults(L, fn(readArg<rule, A>(L, first + static_cast<int>(I))...));
        }
    }
};

// Methods check their object as the class they are bound to (T), then call through its
// base (C) if the function was declared there: inherited and interface methods need no casts.
template <auto F, class T, class Sig = decltype(F)>
struct Method;

template <auto F, class T, class R, class C, class... A>
struct Method<F, T, R (C::*)(A...)> {
    static_assert(std::is_base_of_v<C, T>, "a method of the class or of one of its bases");
    static int call(lua_State* L) {
        C* self = checkObject<T>(L, 1);
        return Invoke<ArgumentRule::kClass, R, A...>::run(
            L, 2, [self](auto&&... a) -> decltype(auto) { return (self->*F)(std::forward<decltype(a)>(a)...); },
            std::index_sequence_for<A...>{});
    }
};

template <auto F, class T, class R, class C, class... A>
struct Method<F, T, R (C::*)(A...) const> {
    static_assert(std::is_base_of_v<C, T>, "a method of the class or of one of its bases");
    static int call(lua_State* L) {
        const C* self = checkObject<T>(L, 1);
        return Invoke<ArgumentRule::kClass, R, A...>::run(
            L, 2, [self](auto&&... a) -> decltype(auto) { return (self->*F)(std::forward<decltype(a)>(a)...); },
            std::index_sequence_for<A...>{});
    }
};

// A free function whose first parameter is the object acts as a method.
template <auto F, class T, class R, class S, class... A>
struct Method<F, T, R (*)(S*, A...)> {
    static_assert(std::is_base_of_v<std::remove_cv_t<S>, T>, "the first parameter takes the class");
    static int call(lua_State* L) {
        S* self = checkObject<T>(L, 1);
        return Invoke<ArgumentRule::kClass, R, A...>::run(
            L, 2, [self](auto&&... a) -> decltype(auto) { return F(self, std::forward<decltype(a)>(a)...); },
            std::index_sequence_for<A...>{});
    }
};

template <auto F, ArgumentRule rule = ArgumentRule::kClass, class Sig = decltype(F)>
struct Static;

template <auto F, ArgumentRule rule, class R, class... A>
struct Static<F, rule, R (*)(A...)> {
    static int call(lua_State* L) {
        return Invoke<rule, R, A...>::run(
            L, 1, [](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); },
            std::index_sequence_for<A...>{});
    }
};

template <class D, class B>
std::ptrdiff_t baseOffset() {
    // Non-virtual bases only: the cast is address arithmetic, nothing is read.
    D* d = reinterpret_cast<D*>(uintptr_t{0x10000});
    return reinterpret_cast<char*>(static_cast<B*>(d)) - reinterpret_cast<char*>(d);
}

template <class T>
Ref* toRefOf(void* p) {
    return refOf(static_cast<T*>(p));
}
template <class T>
void* fromRefTo(Ref* r) {
    return dynamic_cast<T*>(r);
}

void describeClass(ClassInfo& info, const char* name, const ClassInfo* base, std::ptrdiff_t baseOffset);

enum class Kind { kMethod, kStatic };
// Pushes a function called directly (no class table skipped): upvalue 1 is its name for
// messages; in debug builds it runs under the stack check.
void pushFunction(lua_State* L, const std::string& qualifiedName, lua_CFunction f);
// Per state: the class table (global), the instances' metatable, the base chain.
void openClass(lua_State* L, const ClassInfo& info);
void addFunction(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction f, Kind kind);
void addField(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction getter);
void setGlobalNumber(lua_State* L, const char* name, lua_Number value);

template <class T, class P>
int pushPart(lua_State* L) {
    T* self = checkObject<T>(L, 1);
    P* part;
    if constexpr (std::is_base_of_v<P, T>)
        part = self;
    else
        part = dynamic_cast<P*>(self);
    pushObject(L, part);
    return 1;
}

}  // namespace detail

// Calls on a process singleton that can be destroyed and made again (the texture cache, the
// audio engine): the call goes to the instance of the moment, so a value a script kept from
// an earlier instance never reaches a freed object. `Instance` is the singleton's accessor.
//   .method<&OnInstance<&TextureCache::getInstance, &TextureCache::addImage>::method>("addImage")
//   .staticFunction<&OnInstance<&AudioEngine::getInstance, &AudioEngine::pauseAllEffects>::function>(...)
template <auto Instance, auto M, class Sig = decltype(M)>
struct OnInstance;

template <auto Instance, auto M, class R, class C, class... A>
struct OnInstance<Instance, M, R (C::*)(A...)> {
    // Bound as a method: the object argument is checked by the binding, then not used.
    static R method(C*, A... a) { return (Instance()->*M)(a...); }
    static R function(A... a) { return (Instance()->*M)(a...); }
};

template <auto Instance, auto M, class R, class C, class... A>
struct OnInstance<Instance, M, R (C::*)(A...) const> {
    static R method(C*, A... a) { return (Instance()->*M)(a...); }
    static R function(A... a) { return (Instance()->*M)(a...); }
};

// Registers a class in one Lua state; base classes first. For example:
//   Class<Scene, Node>(L, "Scene").staticFunction<&Scene::create>("create");
template <class T, class Base = void>
class Class {
public:
    Class(lua_State* L, const char* name) : m_L(L) {
        ClassInfo& info = infoOf<T>();
        if (!info.registered()) {
            info.refCounted = std::is_base_of_v<Ref, T>;
            info.toRef = &detail::toRefOf<T>;
            if constexpr (std::is_polymorphic_v<T>) info.fromRef = &detail::fromRefTo<T>;
            if constexpr (std::is_void_v<Base>) {
                detail::describeClass(info, name, nullptr, 0);
            } else {
                static_assert(std::is_base_of_v<Base, T>, "a bound class derives from its bound base");
                detail::describeClass(info, name, &infoOf<Base>(), detail::baseOffset<T, Base>());
            }
        }
        detail::openClass(L, info);
    }

    // A method converted from a member function (or a free function taking the object first).
    template <auto F>
    Class& method(const char* name) {
        return method(name, &detail::Method<F, T>::call);
    }
    // A hand-written method: argument 1 is the object.
    Class& method(const char* name, lua_CFunction f) {
        detail::addFunction(m_L, infoOf<T>(), name, f, detail::Kind::kMethod);
        return *this;
    }
    // A static function or factory converted from a free function.
    template <auto F>
    Class& staticFunction(const char* name) {
        return staticFunction(name, &detail::Static<F>::call);
    }
    // A hand-written static function: it sees its arguments from 1, the class table removed.
    Class& staticFunction(const char* name, lua_CFunction f) {
        detail::addFunction(m_L, infoOf<T>(), name, f, detail::Kind::kStatic);
        return *this;
    }
    // A read-only field computed by getter(object).
    Class& field(const char* name, lua_CFunction getter) {
        detail::addField(m_L, infoOf<T>(), name, getter);
        return *this;
    }
    // A read-only field giving another part of the same object (a node's handler part)
    // as a value of the part's bound class.
    template <class P>
    Class& part(const char* name) {
        return field(name, &detail::pushPart<T, P>);
    }
    // A script constant: a global number.
    Class& constant(const char* name, lua_Number value) {
        detail::setGlobalNumber(m_L, name, value);
        return *this;
    }

private:
    lua_State* m_L;
};

}  // namespace ve::lua
