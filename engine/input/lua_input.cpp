// Lua face of touch objects, so scripts can hand touches to widgets' touch phases.
#include "engine/input/touch.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openInputBindings(lua_State* L) {
    Class<Touch>(L, "Touch")
        .staticFunction<&Touch::create>("create")
        .method<&Touch::getId>("getId")
        .method<&Touch::getLocation>("getLocation")
        .method<&Touch::getPreviousLocation>("getPreviousLocation")
        .method<&Touch::getLocationInView>("getLocationInView")
        .method<&Touch::getPreviousLocationInView>("getPreviousLocationInView");
}

}  // namespace ve::lua
