// Lua face of the instant actions.
#include <memory>

#include "engine/actions/action_instant.h"
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/script_engine.h"

namespace ve::lua {

namespace {

// create(fn): fn() when the action runs; createWithNode(fn): fn(node). The function is held
// by the action (and its copies) and let go when the last of them goes.
template <bool kWithNode>
int createCallFunction(lua_State* L) {
    if (!lua_isfunction(L, 1)) argError(L, 1, "function");
    auto handler = std::make_shared<ScriptHandler>(ScriptHandler::fromStack(L, 1));
    pushObject(L, CallFunction::create([handler](Node* target) {
                   if constexpr (kWithNode)
                       handler->call(0, target);
                   else
                       handler->call(0);
               }));
    return 1;
}

}  // namespace

void openInstantActionBindings(lua_State* L) {
    Class<ActionInstant, FiniteTimeAction>(L, "ActionInstant");

    Class<Show, ActionInstant>(L, "Show")
        .staticFunction<&Show::create>("create")
        .method<&Show::setDisabled>("setDisabled")
        .method<&Show::isDisabled>("isDisabled");

    Class<Hide, ActionInstant>(L, "Hide").staticFunction<&Hide::create>("create");

    Class<CallFunction, ActionInstant>(L, "CallFunction")
        .staticFunction("create", createCallFunction<false>)
        .staticFunction("createWithNode", createCallFunction<true>);
}

}  // namespace ve::lua
