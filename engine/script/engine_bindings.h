#pragma once
#include "engine/script/lua.h"

namespace ve::lua {

// The engine's classes, opened in every script engine (base classes first).
// Each binding lives beside its class, so whoever changes one sees the other.
void openEngineBindings(lua_State* L);

void openNodeBindings(lua_State* L);            // engine/nodes/lua_node.cpp: Node, Scene
void openTextureBindings(lua_State* L);         // engine/textures/lua_texture.cpp: Texture2D, TextureCache
void openSpriteBindings(lua_State* L);          // engine/nodes/lua_sprite.cpp: Sprite, SpriteBatchNode
void openLayerBindings(lua_State* L);           // engine/nodes/lua_layer_color.cpp: Layer, LayerColor
void openTextLabelBindings(lua_State* L);       // engine/nodes/lua_text_label.cpp: TextLabel, TextField
void openRenderTextureBindings(lua_State* L);   // engine/nodes/lua_render_texture.cpp: RenderTexture
void openActionBindings(lua_State* L);          // engine/actions/lua_action.cpp: Action, FiniteTimeAction
void openInstantActionBindings(lua_State* L);   // engine/actions/lua_action_instant.cpp: Show, Hide
void openIntervalActionBindings(lua_State* L);  // engine/actions/lua_action_interval.cpp: MoveTo ... RepeatForever
void openEaseActionBindings(lua_State* L);      // engine/actions/lua_action_ease.cpp: EaseIn, EaseOut
void openDirectorBindings(lua_State* L);        // engine/app/lua_director.cpp: Director and its constants
void openApplicationBindings(lua_State* L);     // engine/app/lua_application.cpp: Application
void openSchedulerBindings(lua_State* L);       // engine/app/lua_scheduler.cpp: Scheduler
void openFileUtilsBindings(lua_State* L);       // engine/files/lua_file_utils.cpp: FileUtils
void openUserSettingsBindings(lua_State* L);    // engine/files/lua_user_settings.cpp: UserSettings
void openAudioBindings(lua_State* L);           // engine/audio/lua_audio_engine.cpp: AudioEngine
void openProtocolBindings(lua_State* L);        // engine/nodes/lua_protocols.cpp: RGBAProtocol, BlendProtocol
void openInputBindings(lua_State* L);           // engine/input/lua_input.cpp: Touch

}  // namespace ve::lua
