#pragma once
// The script binding helper for functions outside classes: module tables, require-able
// modules and plain globals are filled the same way classes are (binding.h). One name per
// function; each argument converted by its C++ type through Value<T>; every function made
// here runs under the stack check in debug builds.
//
//   A global table ("VornFriends", "ADBrix", "App"), made anew and set as the global:
//     ve::lua::Functions::globalTable(L, "VornFriends", ve::lua::Arguments::kLenient)
//         .function<&VornGetDeviceId>("GetDeviceId")
//         .value("availableBackgroundTask", true);
//
//   A module for require ("fiverocks", "struct"), registered as luaL_register does
//   (package.loaded and the global of its name); its table is left on the stack:
//     extern "C" int luaopen_fiverocks(lua_State* L) {
//         ve::lua::Functions::module(L, "fiverocks", ve::lua::Arguments::kRaise)
//             .function<&FiveRocksBridge::setUserId>("setUserId");
//         return 1;
//     }
//
//   Plain globals (the patch scene's, "PacketEncrypt"):
//     ve::lua::Functions::globals(L, ve::lua::Arguments::kNoValues)
//         .function<&PacketEncrypt>("PacketEncrypt");
//
// Parameters: any type Value<T> converts; std::optional<T> for one that may be nil or absent;
// AnyValue for one of any type that the function reads itself. Results: void, one value,
// std::optional<T> (no value at all when empty), std::pair or std::tuple (one value each).
// A function whose arguments need more (a variable count, the topmost one) is written by hand
// as a lua_CFunction and added by name: .function("pack", &structPack). A typed function that
// raises a Lua error itself (luaL_argerror) may take only trivially destructible parameters.
#include <string>

#include "engine/script/binding.h"

namespace ve::lua {

// What a bad argument does, chosen per module.
enum class Arguments {
    kRaise,     // raises Lua's "bad argument #1 to 'setUserId' (string expected, got nil)"
    kNoValues,  // the function is not called and returns no values
    kLenient,   // Lua's own conversions (lenient, binding.h): a null text, 0, the value's truth
};

class Functions {
public:
    static Functions globalTable(lua_State* L, const char* name, Arguments arguments = Arguments::kRaise);
    static Functions module(lua_State* L, const char* name, Arguments arguments = Arguments::kRaise);
    static Functions globals(lua_State* L, Arguments arguments = Arguments::kRaise);

    Functions(const Functions&) = delete;
    Functions& operator=(const Functions&) = delete;
    ~Functions();  // a global table leaves the stack; a module's stays

    // A function converted from a free function (or a static member function).
    template <auto F>
    Functions& function(const char* name) {
        return function(name, wrapped<F>(m_arguments));
    }
    // A hand-written function: it sees its arguments from 1.
    Functions& function(const char* name, lua_CFunction f);
    // A field of the table, or a global: a flag, a number or a text.
    template <class T>
    Functions& value(const char* name, const T& v) {
        push(m_L, v);
        set(name);
        return *this;
    }

private:
    Functions(lua_State* L, int table, std::string prefix, Arguments arguments, bool leaveTable);
    void set(const char* name);  // pops the top value into the table or the globals

    template <auto F>
    static lua_CFunction wrapped(Arguments arguments) {
        switch (arguments) {
            case Arguments::kNoValues: return &detail::Static<F, detail::ArgumentRule::kNoValues>::call;
            case Arguments::kLenient: return &detail::Static<F, detail::ArgumentRule::kLenient>::call;
            case Arguments::kRaise: break;
        }
        return &detail::Static<F, detail::ArgumentRule::kRaise>::call;
    }

    lua_State* m_L;
    int m_table;  // the table's stack index; 0 for plain globals
    std::string m_prefix;
    Arguments m_arguments;
    bool m_leaveTable;
};

}  // namespace ve::lua
