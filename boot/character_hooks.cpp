#include "boot/character_hooks.h"

#include "character/character_node.h"
#include "character/character_system.h"

void RemoveUnusedCharacterParts() { VornCharacterSystem::sharedSystem()->removeUnusedParts(); }
void RemoveAllCharacterAtlasTextures() { VornCharacter::removeAllAtlasTextures(); }
void RecreateAllCharacterAtlases() { VornCharacter::recreateAllAtlas(); }
// Tile batches arrive with the tile widgets.
void MarkAllTileBuffersDirty() {}
