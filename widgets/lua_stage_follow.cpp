// Lua face of StageFollow.
#include "engine/nodes/node.h"
#include "engine/script/binding.h"
#include "widgets/stage_follow.h"
#include "widgets/widget_bindings.h"

namespace {

using namespace ve::lua;

// actionWithTarget(node, offset [, followVisibility = false])
int actionWithTarget(lua_State* L) {
    ve::Node* node = checkObject<ve::Node>(L, 1);
    const ve::Vec2 offset = check<ve::Vec2>(L, 2);
    // A missing third argument reads as false, so a script may call this with the node and offset
    // alone.
    const bool followVisibility = optional(L, 3, false);
    pushObject(L, StageFollow::actionWithTarget(node, offset, followVisibility));
    return 1;
}

}  // namespace

// The factory goes through the wrapper above because of its optional argument; the getters take
// none and bind straight to the member functions.
void openStageFollowBindings(lua_State* L) {
    Class<StageFollow, ve::Action>(L, "StageFollow")
        .staticFunction("actionWithTarget", actionWithTarget)
        .method<&StageFollow::getFollowedNode>("getFollowedNode")
        .method<&StageFollow::getOffset>("getOffset")
        .method<&StageFollow::getFollowVisibility>("getFollowVisibility");
}
