#pragma once
#include <string>
#include <utility>
#include <vector>

#include "touch/vorn_touch_handler.h"
#include "vfx/effect_player.h"

// Plays effect files like VornVfx, and lets them animate nodes the scripts supply:
//   - a curve-only layer with a "servedNodeName" waits under that name; a node the scripts
//     add with that name follows the curve, re-based on its own position, scale and visibility;
//   - a layer with its own picture and a "servedNodeName" serves the node added with that
//     name: the picture takes over the node's docking, anchor, visibility and scale, and its
//     curve is re-based on the node's position.
// It is also a touch handler whose target is itself, passing touches on to its children.
// It never removes itself; a single run rests in its final state.
class VfxDelegate : public VornEffectPlayer, public VornTouchHandler {
public:
    // Loaded in mode 1 and stopped; null when the file does not load.
    static VfxDelegate* vfxDelegateWithFile(const std::string& path);
    // Loads a file into this delegate. Mode 1 empties it first, script nodes included; any
    // other mode keeps the script nodes as children and binds them again to the new file's
    // curves by their names. Never starts playing.
    bool initWithFile(const std::string& path, int mode);
    bool initWithDictionary(ve::DictObject* dictionary, int mode);

    using ve::Node::addChild;
    // Adds a node of the scripts; a non-empty name binds it to the curve or layer of that name
    // (and is remembered for reloads, even when nothing knows the name yet).
    void addChild(ve::Node* node, const std::string& name);
    void bindAction(ve::Node* node, const std::string& name, bool remember);
    // Re-bases a sequence built by buildKeyFrameTrack on a node: the first key frame's pose is
    // placed at `position` (replacing the file's), later key frames move by `position`, every
    // scale is multiplied, and an invisible node stays hidden.
    static void delegateProperty(ve::Sequence* sequence, const ve::Vec2& position, float scaleX, float scaleY,
                                 bool visible);

    // Removing a child forgets its binding and stops its animation.
    void removeChild(ve::Node* child, bool cleanup = true) override;
    void removeAllChildren(bool cleanup = true) override;
    void clear(int mode);

    // The parsed effect files of delegates (a cache of their own), by full path.
    static EffectFileCache& cachedDictionaries();

    size_t getWaitingCurveCount() const { return m_curveActions.size(); }
    size_t getBoundRequestCount() const { return m_boundRequests.size(); }

protected:
    VfxDelegate();
    ~VfxDelegate() override;

private:
    void loadLayerFromDictionary(const ve::DictObject* layer);

    std::vector<std::pair<std::string, ve::RefPtr<ve::Sequence>>> m_curveActions;
    std::vector<std::pair<std::string, ve::Node*>> m_boundRequests;  // children: not retained
};
