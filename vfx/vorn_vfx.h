#pragma once
#include <string>

#include "engine/base/geometry.h"
#include "vfx/effect_player.h"

// A scene node that plays an effect file: a property list of layers, each a picture or a
// particle system, each with key frames that place, scale, skew, rotate and fade it. The
// node steps the layers itself every frame, so the effect starts, loops and ends as one.
// See docs/effect-formats.md for the file format.
//
// Files outside the format have a plain outcome: a file that does not read as a property
// list with a dict at its root fails (vfxWithFile gives null); a missing "Layers" is an effect
// without layers, whose run ends at once; missing keys read as 0; key frames out of order
// jump (see key_frame_track.h).
class VornVfx : public VornEffectPlayer {
public:
    // Null when the file does not load.
    static VornVfx* vfxWithFile(const std::string& path, bool play, bool autoRemove);
    bool initWithFile(const std::string& path, bool play, bool autoRemove);
    // Empties the node, takes "FPS" when present and builds every layer of "Layers".
    bool initWithDictionary(ve::DictObject* dictionary);

    // Tints the layers: pictures take the colour; particle layers take their file's start and
    // end colours scaled by colour / 255 (from the file's values, so tints never add up).
    void setColor(const ve::Color3B& color);

    // Stops everything and removes every layer; FPS and the picture prefix stay.
    void clear();

    // The parsed effect files, by full path, for the life of the process.
    static EffectFileCache& cachedDictionaries();

protected:
    VornVfx() = default;
    ~VornVfx() override;

private:
    void loadLayerFromDictionary(const ve::DictObject* layer);
};
