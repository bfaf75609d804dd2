/*
 * Free functions that forward requests to the character system, the character class and the tile
 * batch class, keeping no state of their own.
 */
#include "boot/character_hooks.h"

#include "character/character_node.h"
#include "character/character_system.h"
#include "widgets/tile_batch_node.h"

void RemoveUnusedCharacterParts() { VornCharacterSystem::sharedSystem()->removeUnusedParts(); }
void RemoveAllCharacterAtlasTextures() { VornCharacter::removeAllAtlasTextures(); }
void RecreateAllCharacterAtlases() { VornCharacter::recreateAllAtlas(); }
void MarkAllTileBuffersDirty() { TileBatchNode::setAllVBODirty(); }
