// Lua face of Layer and LayerColor.
#include <memory>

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
    Size size;
    if (lua_type(L, 2) == LUA_TTABLE) {
        size = ValueOf<Size>::get(L, 2);
    } else {
        size.width = static_cast<float>(checkNumber(L, 2));
        size.height = static_cast<float>(checkNumber(L, 3));
    }
    pushObject(L, LayerColor::create(colour, size.width, size.height));
    return 1;
}

// registerTouchHandler(function(phase, x, y)): phase "began", "moved", "ended" or "cancelled",
// (x, y) the touch in world coordinates; true at "began" takes the touch. Enables touches;
// another call replaces the function.
int registerTouchHandler(lua_State* L) {
    Layer* layer = checkObject<Layer>(L, 1);
    if (!lua_isfunction(L, 2)) argError(L, 2, "function");
    auto handler = std::make_shared<ScriptHandler>(ScriptHandler::fromStack(L, 2));
    layer->setTouchCallback([handler](input::TouchPhase phase, Touch* touch) {
        const Vec2 p = touch->getLocation();
        ScriptResults r = handler->call(1, input::touchPhaseName(phase), p.x, p.y);
        return r.ok() && r.toBoolean(1);
    });
    return 0;
}

void unregisterTouchHandler(Layer* layer) { layer->setTouchCallback(nullptr); }

}  // namespace

void openLayerBindings(lua_State* L) {
    Class<Layer, Node>(L, "Layer")
        .staticFunction<&Layer::create>("create")
        .method("registerTouchHandler", registerTouchHandler)
        .method<&unregisterTouchHandler>("unregisterTouchHandler")
        .method<&Layer::setTouchEnabled>("setTouchEnabled")
        .method<&Layer::isTouchEnabled>("isTouchEnabled");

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
