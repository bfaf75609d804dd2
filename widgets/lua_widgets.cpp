/*
 * Gathers the widgets' separate binding functions into one opener and hands that to the script
 * engine. RegisterWidgetBindings passes only a function pointer; the classes are registered when
 * openWidgetBindings is called with a Lua state.
 */
#include "widgets/lua_widgets.h"

#include "engine/script/script_engine.h"
#include "touch/lua_touch.h"
#include "widgets/widget_bindings.h"

namespace {

void openWidgetBindings(lua_State* L) {
    openScale9SpriteBindings(L);
    openStretchedSpriteBindings(L);
    openGaugeBindings(L);
    openButtonBindings(L);
    openTileBindings(L);
    openSpriteWithHitTestBindings(L);
    openStageFollowBindings(L);
    openSensorBindings(L);
    openWebSpriteBindings(L);
    openClipLayerBindings(L);
    openScrollLayerBindings(L);
    openDraggableBindings(L);
    openEditTextBindings(L);
    openStylishLabelBindings(L);
}

}  // namespace

void RegisterWidgetBindings() {
    RegisterTouchBindings();  // TouchNode, the widgets' base, opens first
    ve::ScriptEngine::addBindings(&openWidgetBindings);
}
