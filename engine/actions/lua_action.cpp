// Lua face of the action bases; the concrete actions add their factories beside their classes.
#include "engine/actions/action.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

void openActionBindings(lua_State* L) {
    Class<Action>(L, "Action")
        .method<&Action::getTag>("getTag")
        .method<&Action::setTag>("setTag")
        .method<&Action::getTarget>("getTarget")
        .method<&Action::getOriginalTarget>("getOriginalTarget")
        .method<&Action::isDone>("isDone")
        .method<&Action::copy>("copy");

    Class<FiniteTimeAction, Action>(L, "FiniteTimeAction")
        .method<&FiniteTimeAction::getDuration>("getDuration")
        .method<&FiniteTimeAction::setDuration>("setDuration")
        .method<&FiniteTimeAction::reverse>("reverse");
}

}  // namespace ve::lua
