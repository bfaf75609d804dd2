#pragma once
#include <map>
#include <string>

#include "engine/actions/action.h"
#include "engine/base/ref.h"
#include "engine/nodes/node.h"

// A node built from an animation file (an XML property list of layers, each a sprite with a
// start pose and key frames of eased tweens; docs/effect-formats.md). Nothing schedules it:
// the scripts call step(dt), so they decide the clock.
//
// A file that does not parse, or has no array, gives an empty node. A layer without a
// picture keeps its action under its name but nothing is stepped for it (it has no target).
class AniNode : public ve::Node {
public:
    static AniNode* create();
    static AniNode* aniNodeFromFile(const std::string& path);
    // Builds the layers of the file into this node; returns the node itself.
    AniNode* initAniNodeFromFile(const std::string& path);
    // Advances every stored action by dt, in ascending name order.
    void step(float dt);

    // The action stored under a layer name, or null.
    ve::Action* getActionByName(const std::string& name) const;
    size_t getActionCount() const { return m_actionsByName.size(); }
    // Stops and drops every action; the children stay.
    void clearActions() { m_actionsByName.clear(); }

protected:
    AniNode() = default;
    ~AniNode() override = default;

private:
    struct Track {
        ve::RefPtr<ve::Action> action;
        ve::RefPtr<ve::Node> target;  // the layer's sprite, or null
    };
    std::map<std::string, Track> m_actionsByName;
};
