#include "engine/script/binding.h"

#include <algorithm>
#include <cstring>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/base/log.h"

namespace ve::lua {

namespace {

// Registry keys, per Lua state.
constexpr const char* kObjectsKey = "ve.objects";          // light userdata -> object value (weak values)
constexpr const char* kClassesKey = "ve.classes";          // class name -> class table
constexpr const char* kClassTablesKey = "ve.classtables";  // class table -> true
constexpr const char* kFieldsKey = "ve.fields";            // class name -> table of field getters

// Process-wide: the bound classes that count references, and the best bound class
// found for each dynamic type (forgotten whenever a class is added).
struct Classes {
    std::vector<const ClassInfo*> refCounted;
    std::unordered_map<std::type_index, const ClassInfo*> byDynamicType;
};
Classes& classes() {
    static Classes c;
    return c;
}

const ClassInfo* dynamicClassOf(Ref* r) {
    Classes& c = classes();
    std::type_index type(typeid(*r));
    auto it = c.byDynamicType.find(type);
    if (it != c.byDynamicType.end()) return it->second;
    const ClassInfo* best = nullptr;
    for (const ClassInfo* info : c.refCounted)
        if (info->fromRef && (!best || info->depth > best->depth) && info->fromRef(r)) best = info;
    c.byDynamicType.emplace(type, best);
    return best;
}

void pushRegistryTable(lua_State* L, const char* key) { lua_getfield(L, LUA_REGISTRYINDEX, key); }

void ensureRegistryTable(lua_State* L, const char* key, const char* mode) {
    pushRegistryTable(L, key);
    bool present = lua_istable(L, -1);
    lua_pop(L, 1);
    if (present) return;
    lua_newtable(L);
    if (mode) {
        lua_createtable(L, 0, 1);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// Pushes the class table of `name` in this state, or nil.
void pushClassTable(lua_State* L, const std::string& name) {
    pushRegistryTable(L, kClassesKey);
    if (!lua_istable(L, -1)) return;  // the nil stays
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
}

void pushFieldsTable(lua_State* L, const std::string& name) {
    pushRegistryTable(L, kFieldsKey);
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
}

int gcBox(lua_State* L) {
    Box* b = toBox(L, 1);
    if (b && b->ref) {
        Ref* r = b->ref;
        b->ref = nullptr;
        b->ptr = nullptr;
        r->release();
    }
    return 0;
}

int tostringBox(lua_State* L) {
    Box* b = toBox(L, 1);
    if (!b) return 0;
    lua_pushfstring(L, "%s: %p", b->cls->name.c_str(), b->ptr);
    return 1;
}

// __index of classes with fields: a field getter first, then the class chain.
int indexWithFields(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    return 1;
}

lua_CFunction boxedFunction(lua_State* L) {
    return *static_cast<lua_CFunction*>(lua_touserdata(L, lua_upvalueindex(2)));
}

#ifdef VORN_SCRIPT_STACK_CHECKS
constexpr bool kStackChecks = true;
#else
constexpr bool kStackChecks = false;
#endif

// A bound function leaves its arguments and pushes exactly the results it returns.
int checkedCall(lua_State* L, lua_CFunction f) {
    int before = lua_gettop(L);
    int n = f(L);
    int after = lua_gettop(L);
    if (n < 0 || after != before + n)
        return luaL_error(L, "stack check failed in '%s': %d values pushed for %d results", functionName(L),
                          after - before, n);
    return n;
}

int checkedTrampoline(lua_State* L) { return checkedCall(L, boxedFunction(L)); }

// Static functions skip a class table given as first argument (the Class:f(...) form).
int staticTrampoline(lua_State* L) {
    if (lua_type(L, 1) == LUA_TTABLE) {
        pushRegistryTable(L, kClassTablesKey);
        lua_pushvalue(L, 1);
        lua_rawget(L, -2);
        bool isClass = lua_toboolean(L, -1) != 0;
        lua_pop(L, 2);
        if (isClass) lua_remove(L, 1);
    }
    return kStackChecks ? checkedCall(L, boxedFunction(L)) : boxedFunction(L)(L);
}

// Upvalue 1 is the "Class.function" name; methods in release builds are called directly.
void pushBoundFunction(lua_State* L, const std::string& qualifiedName, lua_CFunction f, detail::Kind kind) {
    lua_pushlstring(L, qualifiedName.data(), qualifiedName.size());
    if (kind == detail::Kind::kMethod && !kStackChecks) {
        lua_pushcclosure(L, f, 1);
        return;
    }
    *static_cast<lua_CFunction*>(lua_newuserdata(L, sizeof(lua_CFunction))) = f;
    lua_pushcclosure(L, kind == detail::Kind::kStatic ? staticTrampoline : checkedTrampoline, 2);
}

// Stack: [cache]. Replaces it with a new value for the object and caches it under key.
void pushNewBox(lua_State* L, const ClassInfo& cls, void* ptr, Ref* ref, const void* key) {
    const ClassInfo* c = &cls;
    while (c) {
        luaL_getmetatable(L, c->metatableKey.c_str());
        if (lua_istable(L, -1)) break;
        lua_pop(L, 1);
        c = c->base();
    }
    if (!c) {  // the class is not bound in this state
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    Box* b = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    *b = Box{kBoxMagic, c, c == &cls ? ptr : cls.upcast(ptr, *c), ref};
    if (ref) ref->retain();
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Stack: [cache]. Leaves the cached value of key when it is one of cls's family, else nothing
// (and answers null).
Box* pushCached(lua_State* L, const void* key, const ClassInfo& family) {
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, -2);
    Box* b = toBox(L, -1);
    if (b && b->ptr && b->cls->ancestors[0] == family.ancestors[0]) return b;
    lua_pop(L, 1);
    return nullptr;
}

// A more derived class became known for a cached value: the value keeps its identity.
void refine(lua_State* L, Box* b, const ClassInfo& cls, void* ptr) {
    if (cls.depth == kUnregistered || cls.depth <= b->cls->depth || !cls.isA(*b->cls)) return;
    luaL_getmetatable(L, cls.metatableKey.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_setmetatable(L, -2);
    b->cls = &cls;
    b->ptr = ptr;
}

}  // namespace

void* crossCast(const Box* box, const ClassInfo& target) {
    if (!target.fromRef) return nullptr;
    Ref* r = box->ref ? box->ref : (box->cls->toRef ? box->cls->toRef(box->ptr) : nullptr);
    return r ? target.fromRef(r) : nullptr;
}

const char* functionName(lua_State* L) {
    const char* n = lua_tostring(L, lua_upvalueindex(1));
    return n ? n : "?";
}

const char* typeNameAt(lua_State* L, int idx) {
    if (Box* b = toBox(L, idx)) return b->cls->name.c_str();
    return luaL_typename(L, idx);
}

namespace {
// The argument's number as Lua's own luaL_argerror counts it: a function called as a method,
// obj:m(x), does not count its object, so a bad x is argument #1 (and a bad object is "bad
// self"). Static functions have already dropped the class table of Class:f(...).
int scriptArgumentNumber(lua_State* L, int idx) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "nf", &ar)) return idx;
    const bool isStatic = lua_tocfunction(L, -1) == staticTrampoline;
    lua_pop(L, 1);
    const bool calledAsMethod = ar.namewhat && std::strcmp(ar.namewhat, "method") == 0;
    return calledAsMethod && !isStatic ? idx - 1 : idx;
}
}  // namespace

void argError(lua_State* L, int idx, const char* fname, const char* expected) {
    if (!expected || !*expected) expected = "bound object";  // a class nobody bound
    const int number = scriptArgumentNumber(L, idx);
    if (number == 0)
        luaL_error(L, "calling '%s' on bad self (%s expected, got %s)", fname, expected, typeNameAt(L, idx));
    luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", number, fname, expected, typeNameAt(L, idx));
    std::abort();  // not reached: luaL_error does not return
}

void callSiteArgError(lua_State* L, int idx, const char* expected) {
    luaL_argerror(L, idx, lua_pushfstring(L, "%s expected, got %s", expected, typeNameAt(L, idx)));
    std::abort();  // not reached
}

lua_Number rawNumberField(lua_State* L, int idx, const char* key) {
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    lua_pushstring(L, key);
    lua_rawget(L, idx);
    lua_Number v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

namespace {
void setNumberField(lua_State* L, const char* key, lua_Number v) {
    lua_pushnumber(L, v);
    lua_setfield(L, -2, key);
}
uint8_t colourChannel(lua_State* L, int idx, const char* key, lua_Number fallback) {
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    lua_pushstring(L, key);
    lua_rawget(L, idx);
    lua_Number v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
    lua_pop(L, 1);
    return static_cast<uint8_t>(std::clamp<lua_Number>(v, 0, 255));
}
unsigned blendFactor(lua_State* L, int idx, const char* key, unsigned fallback) {
    lua_pushstring(L, key);
    lua_rawget(L, idx);
    unsigned v = lua_isnumber(L, -1) ? static_cast<unsigned>(lua_tointeger(L, -1)) : fallback;
    lua_pop(L, 1);
    return v;
}
}  // namespace

uint8_t Value<uint8_t>::get(lua_State* L, int idx) {
    return static_cast<uint8_t>(std::clamp<lua_Number>(lua_tonumber(L, idx), 0, 255));
}

BlendFunc Value<BlendFunc>::get(lua_State* L, int idx) {
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    BlendFunc f;
    f.src = blendFactor(L, idx, "src", f.src);
    f.dst = blendFactor(L, idx, "dst", f.dst);
    return f;
}

void Value<BlendFunc>::push(lua_State* L, const BlendFunc& v) {
    lua_createtable(L, 0, 2);
    setNumberField(L, "src", v.src);
    setNumberField(L, "dst", v.dst);
}

void Value<Size>::push(lua_State* L, const Size& v) {
    lua_createtable(L, 0, 2);
    setNumberField(L, "width", v.width);
    setNumberField(L, "height", v.height);
}

Rect Value<Rect>::get(lua_State* L, int idx) {
    return Rect(static_cast<float>(rawNumberField(L, idx, "x")), static_cast<float>(rawNumberField(L, idx, "y")),
                static_cast<float>(rawNumberField(L, idx, "width")),
                static_cast<float>(rawNumberField(L, idx, "height")));
}

void Value<Rect>::push(lua_State* L, const Rect& v) {
    lua_createtable(L, 0, 4);
    setNumberField(L, "x", v.origin.x);
    setNumberField(L, "y", v.origin.y);
    setNumberField(L, "width", v.size.width);
    setNumberField(L, "height", v.size.height);
}

Color3B Value<Color3B>::get(lua_State* L, int idx) {
    return Color3B(colourChannel(L, idx, "r", 0), colourChannel(L, idx, "g", 0), colourChannel(L, idx, "b", 0));
}

void Value<Color3B>::push(lua_State* L, const Color3B& v) {
    lua_createtable(L, 0, 3);
    setNumberField(L, "r", v.r);
    setNumberField(L, "g", v.g);
    setNumberField(L, "b", v.b);
}

Color4B Value<Color4B>::get(lua_State* L, int idx) {
    return Color4B(colourChannel(L, idx, "r", 0), colourChannel(L, idx, "g", 0), colourChannel(L, idx, "b", 0),
                   colourChannel(L, idx, "a", 255));
}

void Value<Color4B>::push(lua_State* L, const Color4B& v) {
    lua_createtable(L, 0, 4);
    setNumberField(L, "r", v.r);
    setNumberField(L, "g", v.g);
    setNumberField(L, "b", v.b);
    setNumberField(L, "a", v.a);
}

void pushRefObject(lua_State* L, Ref* ref, const ClassInfo& staticClass, void* staticPtr) {
    pushRegistryTable(L, kObjectsKey);
    if (!lua_istable(L, -1)) {  // no class was ever opened in this state
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = dynamicClassOf(ref);
    void* ptr = nullptr;
    if (cls && (cls->isA(staticClass) || !staticClass.registered())) {
        ptr = cls->fromRef(ref);
    } else {
        cls = &staticClass;
        ptr = staticPtr;
    }
    if (Box* b = pushCached(L, ref, *cls)) {
        refine(L, b, *cls, ptr);
        lua_remove(L, -2);
        return;
    }
    pushNewBox(L, *cls, ptr, ref, ref);
}

void pushPlainObject(lua_State* L, const ClassInfo& cls, void* ptr, Ref* owner) {
    pushRegistryTable(L, kObjectsKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    if (Box* b = pushCached(L, ptr, cls)) {
        refine(L, b, cls, ptr);
        lua_remove(L, -2);
        return;
    }
    pushNewBox(L, cls, ptr, owner, ptr);
}

namespace detail {

void describeClass(ClassInfo& info, const char* name, const ClassInfo* base, std::ptrdiff_t offsetToBase) {
    info.name = name;
    info.metatableKey = std::string("ve.class.") + name;
    if (base && !base->registered()) {
        log("script binding: class %s is bound before its base", name);
        base = nullptr;
    }
    int depth = base ? base->depth + 1 : 0;
    if (depth >= kMaxClassDepth) {
        log("script binding: class %s is nested too deep", name);
        std::abort();
    }
    for (int k = 0; k < depth; ++k) {
        info.ancestors[k] = base->ancestors[k];
        info.offsets[k] = offsetToBase + base->offsets[k];
    }
    info.ancestors[depth] = &info;
    info.offsets[depth] = 0;
    info.depth = depth;
    if (info.refCounted) classes().refCounted.push_back(&info);
    classes().byDynamicType.clear();
}

void openClass(lua_State* L, const ClassInfo& info) {
    ensureRegistryTable(L, kObjectsKey, "v");
    ensureRegistryTable(L, kClassesKey, nullptr);
    ensureRegistryTable(L, kClassTablesKey, nullptr);
    ensureRegistryTable(L, kFieldsKey, nullptr);

    pushClassTable(L, info.name);
    bool opened = lua_istable(L, -1);
    lua_pop(L, 1);
    if (opened) return;

    // The class table, inheriting from the base's.
    lua_newtable(L);
    int classTable = lua_gettop(L);
    const ClassInfo* base = info.base();
    if (base) {
        lua_createtable(L, 0, 1);
        pushClassTable(L, base->name);
        if (!lua_istable(L, -1))
            log("script binding: class %s is opened before its base %s", info.name.c_str(), base->name.c_str());
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, classTable);
    }
    pushRegistryTable(L, kClassesKey);
    lua_pushvalue(L, classTable);
    lua_setfield(L, -2, info.name.c_str());
    lua_pop(L, 1);
    pushRegistryTable(L, kClassTablesKey);
    lua_pushvalue(L, classTable);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushvalue(L, classTable);
    lua_setglobal(L, info.name.c_str());

    // The instances' metatable.
    luaL_newmetatable(L, info.metatableKey.c_str());
    lua_pushcfunction(L, gcBox);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, tostringBox);
    lua_setfield(L, -2, "__tostring");
    bool baseHasFields = false;
    if (base) {
        pushFieldsTable(L, base->name);
        baseHasFields = lua_istable(L, -1);
        lua_pop(L, 1);
    }
    if (baseHasFields) {
        lua_pop(L, 2);
        addField(L, info, nullptr, nullptr);  // inherits the base's fields
        return;
    }
    lua_pushvalue(L, classTable);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 2);
}

void pushFunction(lua_State* L, const std::string& qualifiedName, lua_CFunction f) {
    pushBoundFunction(L, qualifiedName, f, Kind::kMethod);
}

void addFunction(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction f, Kind kind) {
    pushClassTable(L, info.name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    pushBoundFunction(L, info.name + "." + name, f, kind);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// name null: only make sure the class looks up fields (its own and its bases').
void addField(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction getter) {
    pushFieldsTable(L, info.name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        int fields = lua_gettop(L);
        if (const ClassInfo* base = info.base()) {
            pushFieldsTable(L, base->name);
            if (lua_istable(L, -1)) {
                lua_createtable(L, 0, 1);
                lua_insert(L, -2);
                lua_setfield(L, -2, "__index");
                lua_setmetatable(L, fields);
            } else {
                lua_pop(L, 1);
            }
        }
        pushRegistryTable(L, kFieldsKey);
        lua_pushvalue(L, fields);
        lua_setfield(L, -2, info.name.c_str());
        lua_pop(L, 1);
        // The instances now look up fields first, then the class chain.
        luaL_getmetatable(L, info.metatableKey.c_str());
        lua_pushvalue(L, fields);
        pushClassTable(L, info.name);
        lua_pushcclosure(L, indexWithFields, 2);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
    if (name) {
        pushBoundFunction(L, info.name + "." + name, getter, Kind::kMethod);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

void setGlobalNumber(lua_State* L, const char* name, lua_Number value) {
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
}

}  // namespace detail

}  // namespace ve::lua
