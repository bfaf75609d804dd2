#pragma once
// What the application asks of the character and tile subsystems on context loss,
// background and memory warnings.
void RemoveUnusedCharacterParts();
void RemoveAllCharacterAtlasTextures();
void RecreateAllCharacterAtlases();
void MarkAllTileBuffersDirty();
