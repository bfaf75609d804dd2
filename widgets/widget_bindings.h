#pragma once
#include "engine/script/lua.h"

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
