#pragma once
#include <string>
#include <vector>

namespace vorn::host {

// One line of an input script: `FRAME EVENT ARGS...`. Frames count from 1, the first frame
// drawn; an event of frame F is delivered before frame F is drawn.
enum class EventKind { kTouch, kKey, kAccel, kText, kPause, kResume, kReachability, kNotification, kContextLoss };

struct InputEvent {
    int frame = 0;
    int line = 0;  // in the script, from 1
    EventKind kind = EventKind::kPause;
    int touchPhase = 0;  // as com.vornstudio.host.Renderer numbers them: began 0 .. cancelled 3
    int touchId = 0;
    float x = 0, y = 0, z = 0;  // touch: view pixels, y down; accel: g
    int keyCode = 0;            // android.view.KeyEvent codes
    std::string text;           // text and notification
};

// Parses a whole script. Blank lines and lines whose first non-blank character is '#' are
// skipped; after an event, a word that starts with '#' begins a comment to the line's end. Events come back ordered by frame, in file order within a frame. On a malformed
// line: false, the line's number in *errorLine and the reason in *error.
bool parseInputScript(const std::string& script, std::vector<InputEvent>* events, int* errorLine, std::string* error);

// Reads and parses a file; errors read "PATH:LINE: reason" (or "PATH: reason").
bool loadInputScript(const std::string& path, std::vector<InputEvent>* events, std::string* error);

}  // namespace vorn::host
