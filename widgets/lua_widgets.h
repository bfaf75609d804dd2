#pragma once

// The widgets' script face: Button, Scale9Sprite, StretchedSprite, Gauge, ActionGaugeTo,
// ActionGaugeFromTo, Tile, TileBatchNode, SpriteWithHitTest, StageFollow, VornAccel,
// VornKeypad, LazySprite, WebSprite, ClipLayer, ScrollLayer, Draggable, EditText and
// StylishLabelTTF with their constants, opened in every script engine created after this
// call. The touch layer's bindings (their bases) are registered first. Called once at
// start-up; calling it again changes nothing.
void RegisterWidgetBindings();
