// Lua face of the ease actions.
#include "engine/actions/action_ease.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"

namespace ve::lua {

// Each type names its base as the second template argument, so getInnerAction is listed once on
// ActionEase and the rate accessors once on EaseRateAction, leaving EaseIn and EaseOut with just
// their factories.
void openEaseActionBindings(lua_State* L) {
    Class<ActionEase, ActionInterval>(L, "ActionEase").method<&ActionEase::getInnerAction>("getInnerAction");

    Class<EaseRateAction, ActionEase>(L, "EaseRateAction")
        .method<&EaseRateAction::getRate>("getRate")
        .method<&EaseRateAction::setRate>("setRate");

    Class<EaseIn, EaseRateAction>(L, "EaseIn").staticFunction<&EaseIn::create>("create");
    Class<EaseOut, EaseRateAction>(L, "EaseOut").staticFunction<&EaseOut::create>("create");
}

}  // namespace ve::lua
