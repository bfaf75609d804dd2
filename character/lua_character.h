#pragma once

// The character system's script face: the classes VornCharacterSystem, VornCharacter (a kind
// of Node), and the opaque VornCharacterPart and MotionInfo, opened in every script engine
// created after this call. Called once at start-up; calling it again changes nothing.
void RegisterCharacterBindings();
