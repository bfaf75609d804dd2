#pragma once
#include "engine/script/binding.h"
#include "engine/script/lua.h"
#include "engine/script/script_engine.h"

// Each widget's binding lives beside its class; RegisterWidgetBindings opens them all.
void openScale9SpriteBindings(lua_State* L);       // widgets/lua_scale9_sprite.cpp: Scale9Sprite
void openStretchedSpriteBindings(lua_State* L);    // widgets/lua_stretched_sprite.cpp: StretchedSprite
void openGaugeBindings(lua_State* L);              // widgets/lua_gauge.cpp: Gauge, ActionGaugeTo, ActionGaugeFromTo
void openButtonBindings(lua_State* L);             // widgets/lua_button.cpp: Button
void openTileBindings(lua_State* L);               // widgets/lua_tile.cpp: Tile, TileBatchNode
void openSpriteWithHitTestBindings(lua_State* L);  // widgets/lua_sprite_with_hit_test.cpp: SpriteWithHitTest
void openStageFollowBindings(lua_State* L);        // widgets/lua_stage_follow.cpp: StageFollow
void openSensorBindings(lua_State* L);             // widgets/lua_vorn_sensors.cpp: VornAccel, VornKeypad
void openWebSpriteBindings(lua_State* L);          // widgets/lua_web_sprite.cpp: LazySprite, WebSprite
void openClipLayerBindings(lua_State* L);          // widgets/lua_clip_layer.cpp: ClipLayer
void openScrollLayerBindings(lua_State* L);        // widgets/lua_scroll_layer.cpp: ScrollLayer and its events
void openDraggableBindings(lua_State* L);          // widgets/lua_draggable.cpp: Draggable and its events
void openEditTextBindings(lua_State* L);           // widgets/lua_edit_text.cpp: EditText and its events
void openStylishLabelBindings(lua_State* L);       // widgets/lua_stylish_label.cpp: StylishLabelTTF

// obj:registerXHandler(function): the widget keeps the function until another call replaces it.
template <class T, void (T::*Register)(ve::ScriptHandler)>
int registerScriptFunction(lua_State* L) {
    T* widget = ve::lua::checkObject<T>(L, 1);
    if (!lua_isfunction(L, 2)) ve::lua::argError(L, 2, "function");
    (widget->*Register)(ve::ScriptHandler::fromStack(L, 2));
    return 0;
}
