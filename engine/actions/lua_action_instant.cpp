// Lua face of the instant actions.
#include "engine/actions/action_instant.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openInstantActionBindings(lua_State* L) {
    Class<ActionInstant, FiniteTimeAction>(L, "ActionInstant");

    Class<Show, ActionInstant>(L, "Show")
        .staticFunction<&Show::create>("create")
        .method<&Show::setDisabled>("setDisabled")
        .method<&Show::isDisabled>("isDisabled");

    Class<Hide, ActionInstant>(L, "Hide").staticFunction<&Hide::create>("create");
}

}  // namespace ve::lua
