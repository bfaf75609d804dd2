#pragma once

// The touch layer's script face: the classes TouchNode, FocusTouchNode, VornTouchDispatcher,
// VornTouchProxy, DialogHelper and VornTouchHandler (the handler part of each of them), and
// the global kVornTouchProxySubjectTouched, opened in every script engine created after this
// call. It also points the touch layer's script hooks at the installed script engine
// (ScriptEngineManager), so script functions held by proxies and dialogs are called and
// dropped there. Called once at start-up; calling it again changes nothing.
void RegisterTouchBindings();
