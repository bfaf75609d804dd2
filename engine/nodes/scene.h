#pragma once
#include "engine/nodes/node.h"

namespace ve {

// The root of what the director shows; its content size is the window size.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

protected:
    Scene() = default;
};

}  // namespace ve
