#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openEngineBindings(lua_State* L) {
    openNodeBindings(L);
    openActionBindings(L);
    openDirectorBindings(L);
    openFileUtilsBindings(L);
}

}  // namespace ve::lua
