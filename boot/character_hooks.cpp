#include "boot/character_hooks.h"

// The character and tile subsystems plug in here as they land.
void RemoveUnusedCharacterParts() {}
void RemoveAllCharacterAtlasTextures() {}
void RecreateAllCharacterAtlases() {}
void MarkAllTileBuffersDirty() {}
