// Lua face of ScrollLayer and its script events.
#include "widgets/scroll_layer.h"
#include "widgets/widget_bindings.h"

// ClipLayer is named as the base class, so what is bound for it, such as setOrigin and getOrigin,
// serves scroll layers too. nodeWithScroll is called on the class and makes a layer, while
// initWithScroll is called on an existing one. The event constants are read from the C++ enum, so
// scripts that compare against these names keep working if the numbers change.
void openScrollLayerBindings(lua_State* L) {
    ve::lua::Class<ScrollLayer, ClipLayer>(L, "ScrollLayer")
        .staticFunction<&ScrollLayer::nodeWithScroll>("nodeWithScroll")
        .method<&ScrollLayer::initWithScroll>("initWithScroll")
        .method<&ScrollLayer::getContentsNode>("getContentsNode")
        .method<&ScrollLayer::setIsScrolling>("setIsScrolling")
        .method<&ScrollLayer::getIsScrolling>("getIsScrolling")
        .method<&ScrollLayer::setIsVertical>("setIsVertical")
        .method<&ScrollLayer::getIsVertical>("getIsVertical")
        .method("registerScrollHandler", registerScriptFunction<ScrollLayer, &ScrollLayer::registerScrollHandler>)
        .method<&ScrollLayer::unregisterScrollHandler>("unregisterScrollHandler")
        .method<&ScrollLayer::setScrollRect>("setScrollRect")
        .method<&ScrollLayer::setUpdateByInertia>("setUpdateByInertia")
        .constant("kScrollBegan", ScrollLayer::kScrollBegan)
        .constant("kScrollMoved", ScrollLayer::kScrollMoved)
        .constant("kScrollEnded", ScrollLayer::kScrollEnded)
        .constant("kScrollStopInertia", ScrollLayer::kScrollStopInertia)
        .constant("kTouchBegan", ScrollLayer::kTouchBegan)
        .constant("kTouchEnded", ScrollLayer::kTouchEnded);
}
