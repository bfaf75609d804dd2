// Lua face of Node and Scene.
#include <memory>

#include "engine/actions/action.h"
#include "engine/nodes/node.h"
#include "engine/nodes/scene.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/script_engine.h"

namespace ve::lua {

namespace {

// The per-frame script handler is a timer of the node: the node's cleanup removes it and
// with it the handler reference.
constexpr const char* kScriptUpdateKey = "script update";

// setPosition(x, y) or setPosition({x=, y=}): the hottest call of all, kept tight.
int setPosition(lua_State* L) {
    // Index 1 is the node the method was called on, so the script's own arguments start at 2 in
    // this function and in the other methods below.
    Node* node = checkObject<Node>(L, 1);
    // lua_tonumber gives 0 for whatever it cannot convert, so the usual setPosition(x, y) call
    // pays for one conversion and no type test on x.
    lua_Number x = lua_tonumber(L, 2);
    // Only a 0 is ambiguous. In setPosition(0, 5) index 2 really is a number and the code goes on
    // to y; in setPosition({x=3, y=4}) the table also read as 0, fails lua_isnumber and is taken
    // as a point. A nonzero x skips this test altogether.
    if (x == 0 && !lua_isnumber(L, 2)) {
        if (!lua_istable(L, 2)) argError(L, 2, "number");
        node->setPosition(ValueOf<Vec2>::get(L, 2));
        return 0;
    }
    // The number form is settled by now, so y has no table fallback and goes through the strict
    // check: setPosition(5) is an argument error, not a move to y = 0.
    lua_Number y = checkNumber(L, 3);
    node->setPosition(static_cast<float>(x), static_cast<float>(y));
    return 0;
}

// setContentSize(width, height) or setContentSize({width=, height=}).
int setContentSize(lua_State* L) {
    // checkSizeArguments tells the two forms apart, starting at index 2.
    checkObject<Node>(L, 1)->setContentSize(checkSizeArguments(L, 2));
    return 0;
}

// A free function taking Node* can be bound with method<&...> just like a member, which spares
// reading the Lua stack by hand. It returns one half of getPosition, so it cannot disagree with
// it.
float getPositionX(Node* node) { return node->getPosition().x; }
float getPositionY(Node* node) { return node->getPosition().y; }

// addChild(child [, zOrder [, tag]])
int addChild(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    Node* child = checkObject<Node>(L, 2);
    // The optional arguments are tested from left to right and each case calls its own overload,
    // so the default z order and tag are left to Node and not repeated here. A nil zOrder ends the
    // search: addChild(child, nil, 7) lands here and the 7 is not passed on.
    if (lua_isnoneornil(L, 3)) {
        node->addChild(child);
    } else if (lua_isnoneornil(L, 4)) {
        // Lua numbers lose their fraction in the cast, so a zOrder of 2.7 becomes 2.
        node->addChild(child, static_cast<int>(checkNumber(L, 3)));
    } else {
        // Both numbers are checked before addChild runs, so a bad tag raises its error while the
        // child is still not added.
        int z = static_cast<int>(checkNumber(L, 3));
        node->addChild(child, z, static_cast<int>(checkNumber(L, 4)));
    }
    return 0;
}

// removeChild(child [, cleanup = true])
int removeChild(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    Node* child = checkObject<Node>(L, 2);
    // The flag matters to script handlers: a node's cleanup is what removes its script update
    // timer, so passing false leaves the child's per-frame function registered and referenced.
    node->removeChild(child, optional(L, 3, true));
    return 0;
}

// removeChildByTag(tag [, cleanup = true])
int removeChildByTag(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    // The tag is cut to an int as in addChild, so a child added with 3.9 is found again under 3.9
    // or 3.
    int tag = static_cast<int>(checkNumber(L, 2));
    node->removeChildByTag(tag, optional(L, 3, true));
    return 0;
}

// removeAllChildren([cleanup = true])
int removeAllChildren(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    // There is no child argument here, so the flag sits at index 2, not 3 as in removeChild.
    node->removeAllChildren(optional(L, 2, true));
    return 0;
}

// removeFromParent([cleanup = true])
int removeFromParent(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    node->removeFromParent(optional(L, 2, true));
    return 0;
}

// scheduleUpdate(function(dt) ... end): the function runs every frame while the node is on
// the stage (after the native updates); another call replaces it.
// scheduleUpdate() with no function schedules the node's own update.
int scheduleUpdate(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    // An explicit nil counts as no function. This branch leaves the timer under kScriptUpdateKey
    // alone, so scheduleUpdate(nil) does not remove an earlier script handler; unscheduleUpdate
    // does.
    if (lua_isnoneornil(L, 2)) {
        node->scheduleUpdate();
        return 0;
    }
    // Only real functions pass: a table with a __call metamethod is refused too. The check comes
    // before the handler is made, so a wrong argument leaves the current timer untouched.
    if (!lua_isfunction(L, 2)) argError(L, 2, "function");
    // The timer callback may be copied along with the lambda, so the handler is held by a
    // shared_ptr: the copies share one reference to the Lua function, and it goes when the last
    // copy does.
    auto handler = std::make_shared<ScriptHandler>(ScriptHandler::fromStack(L, 2));
    // A handler that tests false schedules nothing, and a timer already under the key stays.
    // Otherwise the fixed key makes a new call take the place of the old one, the interval 0 means
    // every frame, and call(0, dt) asks the function for no results.
    if (*handler)
        node->schedule(
            kScriptUpdateKey, [handler](float dt) { handler->call(0, dt); }, 0);
    return 0;
}

// unscheduleUpdate(): stops both kinds and drops the script handler.
int unscheduleUpdate(lua_State* L) {
    Node* node = checkObject<Node>(L, 1);
    // The node's own update and the script timer are scheduled separately, so each needs its own
    // stop. Without the second call the Lua function would keep running and stay referenced.
    node->unscheduleUpdate();
    node->unschedule(kScriptUpdateKey);
    return 0;
}

}  // namespace

// Members bound with method<&...> have their arguments converted from the C++ signature. The form
// with a name and a function takes the hand-written functions above, which read the stack
// themselves because they accept optional arguments or several forms, or make more than one call.
void openNodeBindings(lua_State* L) {
    Class<Node>(L, "Node")
        .staticFunction<&Node::create>("create")
        // transform
        .method("setPosition", setPosition)
        .method<&Node::getPosition>("getPosition")
        .method<&Node::setPositionX>("setPositionX")
        .method<&Node::setPositionY>("setPositionY")
        .method<&getPositionX>("getPositionX")
        .method<&getPositionY>("getPositionY")
        .method<&Node::setAnchorPoint>("setAnchorPoint")
        .method<&Node::getAnchorPoint>("getAnchorPoint")
        .method<&Node::getAnchorPointInPoints>("getAnchorPointInPoints")
        .method("setContentSize", setContentSize)
        .method<&Node::getContentSize>("getContentSize")
        .method<&Node::setRelativeSize>("setRelativeSize")
        .method<&Node::clearRelativeSize>("clearRelativeSize")
        .method<&Node::isRelativeSize>("isRelativeSize")
        .method<&Node::getRelativeSizeFractions>("getRelativeSizeFractions")
        .method<&Node::setDockPoint>("setDockPoint")
        .method<&Node::setDockOffset>("setDockOffset")
        .method<&Node::clearDock>("clearDock")
        .method<&Node::isDocked>("isDocked")
        .method<&Node::getDockPoint>("getDockPoint")
        .method<&Node::getDockOffset>("getDockOffset")
        .method<&Node::setScale>("setScale")
        .method<&Node::setScaleX>("setScaleX")
        .method<&Node::setScaleY>("setScaleY")
        .method<&Node::getScale>("getScale")
        .method<&Node::getScaleX>("getScaleX")
        .method<&Node::getScaleY>("getScaleY")
        .method<&Node::setRotation>("setRotation")
        .method<&Node::getRotation>("getRotation")
        .method<&Node::setSkewX>("setSkewX")
        .method<&Node::setSkewY>("setSkewY")
        .method<&Node::getSkewX>("getSkewX")
        .method<&Node::getSkewY>("getSkewY")
        .method<&Node::setVertexZ>("setVertexZ")
        .method<&Node::getVertexZ>("getVertexZ")
        .method<&Node::setVisible>("setVisible")
        .method<&Node::isVisible>("isVisible")
        .method<&Node::getZOrder>("getZOrder")
        .method<&Node::setTag>("setTag")
        .method<&Node::getTag>("getTag")
        // hierarchy
        .method("addChild", addChild)
        .method("removeChild", removeChild)
        .method("removeChildByTag", removeChildByTag)
        .method("removeAllChildren", removeAllChildren)
        .method("removeFromParent", removeFromParent)
        .method<&Node::reorderChild>("reorderChild")
        .method<&Node::getChildByTag>("getChildByTag")
        .method<&Node::getChildren>("getChildren")
        .method<&Node::getChildrenCount>("getChildrenCount")
        .method<&Node::getParent>("getParent")
        .method<&Node::isRunning>("isRunning")
        .method<&Node::cleanup>("cleanup")
        // scheduling and actions
        .method("scheduleUpdate", scheduleUpdate)
        .method("unscheduleUpdate", unscheduleUpdate)
        .method<&Node::runAction>("runAction")
        .method<&Node::stopAction>("stopAction")
        .method<&Node::stopActionByTag>("stopActionByTag")
        .method<&Node::stopAllActions>("stopAllActions")
        .method<&Node::getActionByTag>("getActionByTag")
        .method<&Node::numberOfRunningActions>("numberOfRunningActions")
        // spaces
        .method<&Node::convertToNodeSpace>("convertToNodeSpace")
        .method<&Node::convertToWorldSpace>("convertToWorldSpace")
        .method<&Node::convertToNodeSpaceAR>("convertToNodeSpaceAR")
        .method<&Node::convertToWorldSpaceAR>("convertToWorldSpaceAR")
        .method<&Node::boundingBox>("boundingBox")
        .constant("kNodeTagInvalid", kNodeTagInvalid);

    // Scene adds only its create. Node is named as its base and registered first, so the methods
    // above serve scenes as well.
    Class<Scene, Node>(L, "Scene").staticFunction<&Scene::create>("create");
}

}  // namespace ve::lua
