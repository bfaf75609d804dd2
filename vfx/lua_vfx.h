#pragma once

// The visual effects' script face: VornVfx, VornVfxActionManager, VfxDelegate, AniNode,
// SetPropsAction, Glow and Mask, opened in every script engine created after this call.
// The touch layer's bindings (the delegate's handler part) are registered first. Called once
// at start-up; calling it again changes nothing.
void RegisterVfxBindings();
