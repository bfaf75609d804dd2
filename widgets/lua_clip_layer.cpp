// Lua face of ClipLayer.
#include "widgets/clip_layer.h"
#include "widgets/widget_bindings.h"

namespace {

// Calls through the object, so when a subclass overrides visit, its version is the one that runs.
void visit(ClipLayer* layer) { layer->visit(); }

}  // namespace

void openClipLayerBindings(lua_State* L) {
    ve::lua::Class<ClipLayer, TouchNode>(L, "ClipLayer")
        .staticFunction<&ClipLayer::node>("node")
        .method<&visit>("visit")
        .method<&ClipLayer::getOrigin>("getOrigin")
        .method<&ClipLayer::setOrigin>("setOrigin");
}
