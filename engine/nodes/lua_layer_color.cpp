// Lua face of Layer and LayerColor.
#include <memory>
#include <vector>

#include "engine/input/touch.h"
#include "engine/nodes/layer_color.h"
#include "engine/script/binding.h"
#include "engine/script/engine_bindings.h"
#include "engine/script/script_engine.h"

namespace ve::lua {

namespace {

// create() / create(colour) / create(colour, width, height) / create(colour, size).
// Without a size the layer is as large as the window; without a colour, transparent black.
int createLayerColor(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        pushObject(L, LayerColor::create());
        return 1;
    }
    Color4B colour = check<Color4B>(L, 1);
    if (lua_isnoneornil(L, 2)) {
        pushObject(L, LayerColor::create(colour));
        return 1;
    }
    const Size size = checkSizeArguments(L, 2);
    pushObject(L, LayerColor::create(colour, size.width, size.height));
    return 1;
}

// One touch as the script gets it: {id =, view = {x, y}, world = {x, y}, node = {x, y}, touch =}.
struct TouchReport {
    Touch* touch;
    const Layer* layer;
};

// The touches of an all-at-once call, as an array of those.
struct TouchReports {
    const std::vector<Touch*>& touches;
    const Layer* layer;
};

}  // namespace

template <>
struct Value<TouchReport> {
    static void push(lua_State* L, const TouchReport& r) {
        lua_checkstack(L, 4);
        lua_createtable(L, 0, 5);
        lua_pushnumber(L, r.touch->getId());
        lua_setfield(L, -2, "id");
        const Vec2 world = r.touch->getLocation();
        lua::push(L, r.touch->getLocationInView());
        lua_setfield(L, -2, "view");
        lua::push(L, world);
        lua_setfield(L, -2, "world");
        lua::push(L, r.layer->convertToNodeSpace(world));
        lua_setfield(L, -2, "node");
        pushObject(L, r.touch);
        lua_setfield(L, -2, "touch");
    }
};

template <>
struct Value<TouchReports> {
    static void push(lua_State* L, const TouchReports& r) {
        lua_createtable(L, static_cast<int>(r.touches.size()), 0);
        for (size_t i = 0; i < r.touches.size(); ++i) {
            Value<TouchReport>::push(L, TouchReport{r.touches[i], r.layer});
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
};

namespace {

// registerTouchHandler(fn): one by one fn(phase, x, y, touch), (x, y) the touch in world points;
// a true answer to "began" claims it. All at once fn(phase, touches). Phase "began", "moved",
// "ended" or "cancelled". Enables touches; another call replaces the function.
int registerTouchHandler(lua_State* L) {
    Layer* layer = checkObject<Layer>(L, 1);
    if (!lua_isfunction(L, 2)) argError(L, 2, "function");
    auto handler = std::make_shared<ScriptHandler>(ScriptHandler::fromStack(L, 2));
    layer->setTouchCallback([handler, layer](input::TouchPhase phase, const std::vector<Touch*>& touches) {
        const char* name = input::touchPhaseName(phase);
        if (layer->getTouchMode() == Layer::TouchMode::kAllAtOnce) {
            handler->call(0, name, TouchReports{touches, layer});
            return false;
        }
        const Vec2 world = touches.front()->getLocation();
        ScriptResults r = handler->call(1, name, world.x, world.y, TouchReport{touches.front(), layer});
        return r.ok() && r.toBoolean(1);
    });
    return 0;
}

void unregisterTouchHandler(Layer* layer) { layer->setTouchCallback(nullptr); }

int getTouchMode(Layer* layer) { return static_cast<int>(layer->getTouchMode()); }

// setTouchMode(kTouchesOneByOne | kTouchesAllAtOnce)
int setTouchMode(lua_State* L) {
    Layer* layer = checkObject<Layer>(L, 1);
    const lua_Number mode = checkNumber(L, 2);
    if (mode != 0 && mode != 1) argError(L, 2, "kTouchesOneByOne or kTouchesAllAtOnce");
    layer->setTouchMode(mode == 0 ? Layer::TouchMode::kOneByOne : Layer::TouchMode::kAllAtOnce);
    return 0;
}

}  // namespace

void openLayerBindings(lua_State* L) {
    Class<Layer, Node>(L, "Layer")
        .staticFunction<&Layer::create>("create")
        .method("registerTouchHandler", registerTouchHandler)
        .method<&unregisterTouchHandler>("unregisterTouchHandler")
        .method<&Layer::hasTouchCallback>("hasTouchHandler")
        .method<&Layer::setTouchEnabled>("setTouchEnabled")
        .method<&Layer::isTouchEnabled>("isTouchEnabled")
        .method("setTouchMode", setTouchMode)
        .method<&getTouchMode>("getTouchMode")
        .method<&Layer::setTouchPriority>("setTouchPriority")
        .method<&Layer::getTouchPriority>("getTouchPriority")
        .method<&Layer::setSwallowsTouches>("setSwallowsTouches")
        .method<&Layer::isSwallowsTouches>("isSwallowsTouches")
        .constant("kTouchesOneByOne", static_cast<int>(Layer::TouchMode::kOneByOne))
        .constant("kTouchesAllAtOnce", static_cast<int>(Layer::TouchMode::kAllAtOnce));

    Class<LayerColor, Layer>(L, "LayerColor")
        .staticFunction("create", createLayerColor)
        .method<&LayerColor::setColor>("setColor")
        .method<&LayerColor::getColor>("getColor")
        .method<&LayerColor::setOpacity>("setOpacity")
        .method<&LayerColor::getOpacity>("getOpacity")
        .method<&LayerColor::setBlendFunc>("setBlendFunc")
        .method<&LayerColor::getBlendFunc>("getBlendFunc")
        .method<&LayerColor::changeWidth>("changeWidth")
        .method<&LayerColor::changeHeight>("changeHeight");
}

}  // namespace ve::lua
