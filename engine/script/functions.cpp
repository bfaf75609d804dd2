/*
 * Fills Lua tables or the globals with C functions and plain values through chained calls. A
 * factory picks the target and records its stack index, 0 standing for the globals; function() and
 * value() then store their entries there through set(). The index is absolute, so the stack slots
 * up to the table must stay in place while the object lives.
 */
#include "engine/script/functions.h"

#include <utility>

namespace ve::lua {

Functions::Functions(lua_State* L, int table, std::string prefix, Arguments arguments, bool leaveTable)
    : m_L(L), m_table(table), m_prefix(std::move(prefix)), m_arguments(arguments), m_leaveTable(leaveTable) {}

Functions Functions::globalTable(lua_State* L, const char* name, Arguments arguments) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, name);
    return Functions(L, lua_gettop(L), std::string(name) + ".", arguments, false);
}

// As luaL_register(L, name, ...): the table already loaded under the name, else the global
// of that name (made when missing), recorded as loaded.
Functions Functions::module(lua_State* L, const char* name, Arguments arguments) {
    luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 1);
    lua_getfield(L, -1, name);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        if (luaL_findtable(L, LUA_GLOBALSINDEX, name, 0) != nullptr)
            luaL_error(L, "name conflict for module '%s'", name);
        lua_pushvalue(L, -1);
        // -3 is _LOADED here: the copy is on top and the table itself under it.
        lua_setfield(L, -3, name);
    }
    lua_remove(L, -2);
    return Functions(L, lua_gettop(L), std::string(name) + ".", arguments, true);
}

Functions Functions::globals(lua_State* L, Arguments arguments) { return Functions(L, 0, "", arguments, false); }

Functions::~Functions() {
    // Removed by index instead of popped, so values pushed above the table survive.
    if (m_table && !m_leaveTable) lua_remove(m_L, m_table);
}

Functions& Functions::function(const char* name, lua_CFunction f) {
    detail::pushFunction(m_L, m_prefix + name, f);
    set(name);
    return *this;
}

void Functions::set(const char* name) {
    if (m_table)
        lua_setfield(m_L, m_table, name);
    else
        lua_setglobal(m_L, name);
}

}  // namespace ve::lua
