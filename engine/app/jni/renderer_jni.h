#pragma once
// The engine's Android glue: the native side of the Java renderer and activity
// (com.vornstudio.host.Renderer and GameActivity). Surface created and surface changed are
// the game's own entries: the glue forwards them to these two functions, which the game
// library defines.

#ifdef __cplusplus
extern "C" {
#endif

// A new GL surface (the first one, or one after the context was lost).
void vorn_on_surface_created(void);
// The surface's size in pixels (after creation, and after every resize).
void vorn_on_surface_changed(int width, int height);

#ifdef __cplusplus
}
#endif
