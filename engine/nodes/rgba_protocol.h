#pragma once
#include <cstdint>

#include "engine/base/geometry.h"

namespace ve {

// Nodes with a colour and an opacity (sprites, colour layers, labels). Fade and tint
// actions work on any node that also derives from this.
class RGBAProtocol {
public:
    virtual ~RGBAProtocol() = default;
    virtual void setColor(const Color3B& c) = 0;
    virtual const Color3B& getColor() const = 0;
    virtual void setOpacity(uint8_t opacity) = 0;
    virtual uint8_t getOpacity() const = 0;
    // With premultiplied textures the colour is scaled by the opacity when drawn.
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool isOpacityModifyRGB() const { return false; }
};

}  // namespace ve
