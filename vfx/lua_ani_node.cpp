// Lua face of AniNode and SetPropsAction.
#include "engine/script/binding.h"
#include "vfx/ani_node.h"
#include "vfx/set_props_action.h"
#include "vfx/vfx_bindings.h"

namespace {

using namespace ve::lua;

// new() / new_local(): an empty node; the value holds it like any other node.
AniNode* newAniNode() { return AniNode::create(); }

// delete(): takes the node out of the tree and drops its actions; the node itself goes when
// nothing holds it any more.
void deleteAniNode(AniNode* node) {
    node->clearActions();
    node->removeFromParent(true);
}

AniNode* initAniNodeFromFile(AniNode* node, const std::string& path) { return node->initAniNodeFromFile(path); }

}  // namespace

void openAniNodeBindings(lua_State* L) {
    Class<AniNode, ve::Node>(L, "AniNode")
        .staticFunction<&newAniNode>("new")
        .staticFunction<&newAniNode>("new_local")
        .method<&deleteAniNode>("delete")
        .staticFunction<&AniNode::aniNodeFromFile>("aniNodeFromFile")
        .method<&initAniNodeFromFile>("initAniNodeFromFile")
        .method<&AniNode::step>("step");

    Class<SetPropsAction, ve::ActionInstant>(L, "SetPropsAction").staticFunction<&SetPropsAction::action>("action");
}
