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
constexpr const char* kClassesKey = "ve.classes";          // class name -> the class's record (below)
constexpr const char* kClassTablesKey = "ve.classtables";  // class table -> true

// Each class bound in a state has a record, a table with these fields:
//   table        the class table scripts see (the global): kept empty, so that every read
//                goes on to `flat` and every write reaches setEntry
//   own          what was put on this class itself, by the binding or by a script
//   flat         own entries over the base's flat ones: one lookup finds any inherited method,
//                for the class table and for the instances alike; kept right whenever a class
//                in the chain changes
//   ownFields, flatFields   the same for field getters (computed read-only fields)
//   base         the base's record (none for a root class)
//   subclasses   the records of the classes opened on this one
//   instances    the instances' metatable
//
// The instances of a class without fields find everything in `flat` (their metatable's
// __index), one table lookup whatever the depth. A field needs the object itself, which a
// table lookup cannot pass on; so each instance of a class with fields gets a metatable of its
// own whose __index is a small table of its own: the methods used on that object so far (filled
// from `flat` on first use, emptied of an entry whenever that entry changes in the chain),
// and on a miss the class's shared lookup (kObjectLookup) which also computes the fields.
constexpr const char* kTable = "table";
constexpr const char* kOwn = "own";
constexpr const char* kFlat = "flat";
constexpr const char* kOwnFields = "ownFields";
constexpr const char* kFlatFields = "flatFields";
constexpr const char* kBase = "base";
constexpr const char* kSubclasses = "subclasses";
constexpr const char* kInstances = "instances";
// In the instances' metatable of a class with fields: the shared metatable of the instances'
// own lookup tables, which holds (kObjectTables) a weak set of those tables.
constexpr const char* kObjectLookup = "objectLookup";
constexpr const char* kObjectTables = "objectTables";
// In an instance's own lookup table: the instance.
char kObjectSlot;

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

// Pushes the record of class `name` in this state, or nil.
void pushRecord(lua_State* L, const std::string& name) {
    pushRegistryTable(L, kClassesKey);
    if (!lua_istable(L, -1)) return;  // the nil stays
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
}

// Pushes t[key] without metamethods; t and key are absolute indices.
void pushRawField(lua_State* L, int t, int key) {
    lua_pushvalue(L, key);
    lua_rawget(L, t);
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

// __index of the instances of classes with fields: upvalue 1 is the class's flat entries,
// upvalue 2 its flat field getters. Methods first: they are what is looked up most.
int indexWithFields(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (!lua_isfunction(L, -1)) return 1;  // nil: neither
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// __index of an instance's own lookup table (argument 1): a method from the class's flat
// entries (upvalue 1) is kept there for the next call; a field (upvalue 2) is computed from
// the instance every time.
int indexObjectTable(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (!lua_isfunction(L, -1)) return 1;
    lua_pushlightuserdata(L, &kObjectSlot);
    lua_rawget(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

// Takes key out of the own lookup tables of the record's instances (they take it up again
// from `flat` when it is next used).
void forgetInObjectTables(lua_State* L, int record, int key) {
    lua_getfield(L, record, kInstances);
    lua_getfield(L, -1, kObjectLookup);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, kObjectTables);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);
            lua_pushvalue(L, key);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

// flat[key] (or flatFields) of the record and of every subclass that has no entry of its own
// for the key: the own entry, else the base's flat one. record and key are absolute indices.
void refresh(lua_State* L, int record, int key, const char* own, const char* flat) {
    luaL_checkstack(L, 8, "class chain too deep");
    lua_getfield(L, record, flat);
    lua_pushvalue(L, key);
    lua_getfield(L, record, own);
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getfield(L, record, kBase);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, flat);
            lua_remove(L, -2);
            pushRawField(L, lua_gettop(L), key);
            lua_remove(L, -2);
        }
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (flat == kFlat) forgetInObjectTables(L, record, key);
    lua_getfield(L, record, kSubclasses);
    const int subclasses = lua_gettop(L);
    for (int i = 1, n = static_cast<int>(lua_objlen(L, subclasses)); i <= n; ++i) {
        lua_rawgeti(L, subclasses, i);
        const int sub = lua_gettop(L);
        lua_getfield(L, sub, own);
        pushRawField(L, lua_gettop(L), key);
        const bool overrides = !lua_isnil(L, -1);
        lua_pop(L, 2);
        if (!overrides) refresh(L, sub, key, own, flat);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// The instances of the record's class, and of its subclasses, look up fields too.
void useFieldLookup(lua_State* L, int record) {
    luaL_checkstack(L, 8, "class chain too deep");
    lua_getfield(L, record, kInstances);
    lua_getfield(L, -1, "__index");
    const bool already = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!already) {
        // Instances made before the class had fields keep the shared metatable: a lookup
        // function serves them; the later ones get lookup tables of their own.
        lua_getfield(L, record, kFlat);
        lua_getfield(L, record, kFlatFields);
        lua_pushcclosure(L, indexWithFields, 2);
        lua_setfield(L, -2, "__index");
        lua_createtable(L, 0, 2);
        lua_getfield(L, record, kFlat);
        lua_getfield(L, record, kFlatFields);
        lua_pushcclosure(L, indexObjectTable, 2);
        lua_setfield(L, -2, "__index");
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_setfield(L, -2, kObjectTables);
        lua_setfield(L, -2, kObjectLookup);
    }
    lua_pop(L, 1);
    lua_getfield(L, record, kSubclasses);
    for (int i = 1, n = static_cast<int>(lua_objlen(L, -1)); i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        useFieldLookup(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Puts value (nil: takes away) under key on the class itself; every flat table that shows it
// follows. record, key and value are absolute indices.
void setEntry(lua_State* L, int record, int key, int value, bool field) {
    const char* own = field ? kOwnFields : kOwn;
    lua_getfield(L, record, own);
    lua_pushvalue(L, key);
    lua_pushvalue(L, value);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    refresh(L, record, key, own, field ? kFlatFields : kFlat);
    if (field && !lua_isnil(L, value)) useFieldLookup(L, record);
}

// __newindex of a class table (kept empty, so every assignment comes here): the script's
// entry becomes the class's own. Upvalue 1 is the class's record.
int setClassEntry(lua_State* L) {
    setEntry(L, lua_upvalueindex(1), 2, 3, false);
    return 0;
}

// A new table with the entries of the table at t (or an empty one when t is not a table).
void pushCopy(lua_State* L, int t) {
    lua_newtable(L);
    if (!lua_istable(L, t)) return;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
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

// Gives the value on top of the stack the instances' metatable on top of it (popped): the
// class's own, or for a class with fields one of the value's own (see the records above).
void setInstanceMetatable(lua_State* L) {
    lua_getfield(L, -1, kObjectLookup);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_setmetatable(L, -2);
        return;
    }
    const int objectLookup = lua_gettop(L);
    const int classMeta = objectLookup - 1, value = objectLookup - 2;
    lua_createtable(L, 0, 3);
    lua_getfield(L, classMeta, "__gc");
    lua_setfield(L, -2, "__gc");
    lua_getfield(L, classMeta, "__tostring");
    lua_setfield(L, -2, "__tostring");
    lua_createtable(L, 0, 4);
    lua_pushlightuserdata(L, &kObjectSlot);
    lua_pushvalue(L, value);
    lua_rawset(L, -3);
    lua_pushvalue(L, objectLookup);
    lua_setmetatable(L, -2);
    lua_getfield(L, objectLookup, kObjectTables);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, value);
    lua_settop(L, value);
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
    setInstanceMetatable(L);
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
    b->cls = &cls;
    b->ptr = ptr;
    setInstanceMetatable(L);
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

    pushRecord(L, info.name);
    const bool opened = lua_istable(L, -1);
    lua_pop(L, 1);
    if (opened) return;

    const int top = lua_gettop(L);
    const ClassInfo* base = info.base();
    if (base) {
        pushRecord(L, base->name);
        if (!lua_istable(L, -1))
            log("script binding: class %s is opened before its base %s", info.name.c_str(), base->name.c_str());
    } else {
        lua_pushnil(L);
    }
    const int baseRecord = top + 1;
    const bool inherits = lua_istable(L, baseRecord);

    lua_newtable(L);
    const int record = lua_gettop(L);
    lua_newtable(L);
    lua_setfield(L, record, kOwn);
    lua_newtable(L);
    lua_setfield(L, record, kOwnFields);
    lua_newtable(L);
    lua_setfield(L, record, kSubclasses);
    for (const char* flat : {kFlat, kFlatFields}) {
        if (inherits)
            lua_getfield(L, baseRecord, flat);
        else
            lua_pushnil(L);
        pushCopy(L, lua_gettop(L));
        lua_setfield(L, record, flat);
        lua_pop(L, 1);
    }
    bool baseHasFields = false;
    if (inherits) {
        lua_pushvalue(L, baseRecord);
        lua_setfield(L, record, kBase);
        lua_getfield(L, baseRecord, kSubclasses);
        lua_pushvalue(L, record);
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
        lua_pop(L, 1);
        lua_getfield(L, baseRecord, kInstances);
        lua_getfield(L, -1, "__index");
        baseHasFields = lua_isfunction(L, -1);
        lua_pop(L, 2);
    }
    pushRegistryTable(L, kClassesKey);
    lua_pushvalue(L, record);
    lua_setfield(L, -2, info.name.c_str());
    lua_pop(L, 1);

    // The class table: reads go to the flat entries, writes through setEntry.
    lua_newtable(L);
    const int classTable = lua_gettop(L);
    lua_createtable(L, 0, 2);
    lua_getfield(L, record, kFlat);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, record);
    lua_pushcclosure(L, setClassEntry, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, classTable);
    lua_pushvalue(L, classTable);
    lua_setfield(L, record, kTable);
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
    lua_getfield(L, record, kFlat);
    lua_setfield(L, -2, "__index");
    lua_setfield(L, record, kInstances);
    if (baseHasFields) useFieldLookup(L, record);
    lua_settop(L, top);
}

void pushFunction(lua_State* L, const std::string& qualifiedName, lua_CFunction f) {
    pushBoundFunction(L, qualifiedName, f, Kind::kMethod);
}

namespace {
void addEntry(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction f, Kind kind, bool field) {
    pushRecord(L, info.name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int record = lua_gettop(L);
    lua_pushstring(L, name);
    pushBoundFunction(L, info.name + "." + name, f, kind);
    setEntry(L, record, record + 1, record + 2, field);
    lua_settop(L, record - 1);
}
}  // namespace

void addFunction(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction f, Kind kind) {
    addEntry(L, info, name, f, kind, false);
}

void addField(lua_State* L, const ClassInfo& info, const char* name, lua_CFunction getter) {
    addEntry(L, info, name, getter, Kind::kMethod, true);
}

void setGlobalNumber(lua_State* L, const char* name, lua_Number value) {
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
}

}  // namespace detail

}  // namespace ve::lua
