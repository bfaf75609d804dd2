// Lua face of Draggable and its script events.
#include "widgets/draggable.h"
#include "widgets/widget_bindings.h"

// The constants let a script test its handler's first argument by name; only kDragMoved comes with
// a delta. A node made by draggable() ignores touches until the script calls setIsEnabled(true).
void openDraggableBindings(lua_State* L) {
    ve::lua::Class<Draggable, TouchNode>(L, "Draggable")
        .staticFunction<&Draggable::draggable>("draggable")
        .method("registerDragHandler", registerScriptFunction<Draggable, &Draggable::registerDragHandler>)
        .method<&Draggable::unregisterDragHandler>("unregisterDragHandler")
        .method<&Draggable::setIsEnabled>("setIsEnabled")
        .method<&Draggable::getIsEnabled>("getIsEnabled")
        .constant("kDragBegan", Draggable::kDragBegan)
        .constant("kDragMoved", Draggable::kDragMoved)
        .constant("kDragEnded", Draggable::kDragEnded);
}
