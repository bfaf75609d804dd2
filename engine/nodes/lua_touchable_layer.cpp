// Lua face of TouchableLayer: touches reach a script function with their positions.
#include <memory>
#include <vector>

#include "engine/input/touch.h"
#include "engine/nodes/touchable_layer.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/script_engine.h"

namespace ve::lua {

namespace {

// One touch as the script gets it: {id =, view = {x, y}, world = {x, y}, node = {x, y}, touch =}.
struct TouchReport {
    Touch* touch;
    const Node* node;
};

void pushReport(lua_State* L, const TouchReport& r) {
    lua_checkstack(L, 4);
    lua_createtable(L, 0, 5);
    lua_pushnumber(L, r.touch->getId());
    lua_setfield(L, -2, "id");
    const Vec2 world = r.touch->getLocation();
    push(L, r.touch->getLocationInView());
    lua_setfield(L, -2, "view");
    push(L, world);
    lua_setfield(L, -2, "world");
    push(L, r.node->convertToNodeSpace(world));
    lua_setfield(L, -2, "node");
    pushObject(L, r.touch);
    lua_setfield(L, -2, "touch");
}

// The touches of one call: a table for one touch, an array of them for all at once.
struct TouchReports {
    std::vector<TouchReport> reports;
    bool asArray;
};

}  // namespace

template <>
struct Value<TouchReports> {
    static void push(lua_State* L, const TouchReports& r) {
        if (!r.asArray) {
            pushReport(L, r.reports.front());
            return;
        }
        lua_createtable(L, static_cast<int>(r.reports.size()), 0);
        for (size_t i = 0; i < r.reports.size(); ++i) {
            pushReport(L, r.reports[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
};

namespace {

// setTouchHandler(fn): fn(phase, touch) one by one (a true answer to "began" claims the touch),
// fn(phase, touches) all at once; phase is "began", "moved", "ended" or "cancelled".
int setTouchHandler(lua_State* L) {
    TouchableLayer* layer = checkObject<TouchableLayer>(L, 1);
    if (!lua_isfunction(L, 2)) argError(L, 2, "function");
    auto handler = std::make_shared<ScriptHandler>(ScriptHandler::fromStack(L, 2));
    layer->setListener([handler, layer](input::TouchPhase phase, const std::vector<Touch*>& touches) {
        TouchReports reports{{}, layer->getTouchMode() == TouchableLayer::Mode::kAllAtOnce};
        for (Touch* t : touches) reports.reports.push_back({t, layer});
        ScriptResults r = handler->call(1, input::touchPhaseName(phase), reports);
        return r.ok() && r.toBoolean(1);
    });
    return 0;
}

void removeTouchHandler(TouchableLayer* layer) { layer->setListener(nullptr); }

int getTouchMode(TouchableLayer* layer) { return static_cast<int>(layer->getTouchMode()); }

// setTouchMode(kTouchesOneByOne | kTouchesAllAtOnce)
int setTouchMode(lua_State* L) {
    TouchableLayer* layer = checkObject<TouchableLayer>(L, 1);
    const lua_Number mode = checkNumber(L, 2);
    if (mode != 0 && mode != 1) argError(L, 2, "kTouchesOneByOne or kTouchesAllAtOnce");
    layer->setTouchMode(mode == 0 ? TouchableLayer::Mode::kOneByOne : TouchableLayer::Mode::kAllAtOnce);
    return 0;
}

}  // namespace

void openTouchableLayerBindings(lua_State* L) {
    Class<TouchableLayer, Layer>(L, "TouchableLayer")
        .staticFunction<&TouchableLayer::create>("create")
        .method("setTouchHandler", setTouchHandler)
        .method<&removeTouchHandler>("removeTouchHandler")
        .method<&TouchableLayer::hasListener>("hasTouchHandler")
        .method("setTouchMode", setTouchMode)
        .method<&getTouchMode>("getTouchMode")
        .method<&TouchableLayer::setTouchPriority>("setTouchPriority")
        .method<&TouchableLayer::getTouchPriority>("getTouchPriority")
        .method<&TouchableLayer::setSwallowsTouches>("setSwallowsTouches")
        .method<&TouchableLayer::isSwallowsTouches>("isSwallowsTouches")
        .method<&TouchableLayer::setTouchEnabled>("setTouchEnabled")
        .method<&TouchableLayer::isTouchEnabled>("isTouchEnabled")
        .constant("kTouchesOneByOne", static_cast<int>(TouchableLayer::Mode::kOneByOne))
        .constant("kTouchesAllAtOnce", static_cast<int>(TouchableLayer::Mode::kAllAtOnce));
}

}  // namespace ve::lua
